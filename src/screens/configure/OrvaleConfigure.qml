import QtQuick
import QtQuick.Controls
import Orvale

// The configuration screen of one container, opened on the page stack with `containerName`. The
// documents are those of the moment it opened; saving publishes and closes, "Go Back" only closes.
Rectangle {
    id: screen
    objectName: "orvaleConfigure"
    color: AppConfig.secondaryDark

    property string containerName: ""
    readonly property alias backend: backend
    readonly property real uiScale: Math.max(0.75, Math.min(1.25, width / 1280, height / 800))

    ConfigureBackend {
        id: backend
    }
    Component.onCompleted: backend.open(containerName)

    function close() {
        const stack = StackView.view
        if (stack && stack.currentItem === screen)
            stack.pop()
    }

    JsonSchemaFormStyle {
        id: formStyle
        saveText: "Save Configuration"
        backText: "Go Back"
        buttonStyle: JsonSchemaFormButtonStyle {
            background: AppConfig.primaryBlue
            foreground: AppConfig.primaryWhite
            bold: true
        }
        elementStyles: JsonSchemaFormElementStyles {
            outerBoxColor: AppConfig.secondaryMedium
            outerBoxMaxWidth: screen.width * 0.95
            titleBoxColor: AppConfig.primaryBlue
            titleTextColor: AppConfig.primaryWhite
            titleTextBold: true
            fieldBoxColor: AppConfig.secondaryLight
            fieldBoxMaxWidth: 500
            fieldTextColor: AppConfig.tertiaryBlack
            arrayHeaderColor: AppConfig.tertiaryBlack
            arrayHeaderBold: true
            arrayHeaderItalic: true
            addIcon: "add"
            removeIcon: "delete"
        }
    }

    // Which container the form edits.
    Text {
        id: heading
        objectName: "configureHeading"
        anchors { top: parent.top; horizontalCenter: parent.horizontalCenter }
        anchors.topMargin: Math.round(16 * screen.uiScale)
        width: screen.width * 0.95
        text: screen.containerName
        color: AppConfig.primaryWhite
        font.bold: true
        font.pixelSize: Math.round(24 * screen.uiScale)
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    JsonSchemaForm {
        id: form
        objectName: "configureForm"
        visible: backend.mode === ConfigureBackend.Form
        anchors { top: heading.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        anchors.topMargin: Math.round(12 * screen.uiScale)
        width: screen.width * 0.95
        config: backend.configText
        schema: backend.schemaText
        style: formStyle
        uiScale: screen.uiScale
        onSave: (document) => {
            if (backend.save(document))
                screen.close()
        }
        onBack: screen.close()
    }

    Column {
        objectName: "missingSchema"
        visible: backend.mode === ConfigureBackend.MissingSchema
        anchors.centerIn: parent
        width: Math.min(screen.width * 0.95, 640 * screen.uiScale)
        spacing: Math.round(16 * screen.uiScale)
        Label {
            objectName: "missingSchemaText"
            width: parent.width
            text: backend.missingSchemaText
            color: AppConfig.primaryWhite
            font.bold: true
            font.pixelSize: Math.round(18 * screen.uiScale)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        SchemaFormButton {
            objectName: "missingSchemaBack"
            anchors.horizontalCenter: parent.horizontalCenter
            text: formStyle.backText
            iconName: "undo"
            buttonStyle: formStyle.buttonStyle
            uiScale: screen.uiScale
            onClicked: screen.close()
        }
    }
}
