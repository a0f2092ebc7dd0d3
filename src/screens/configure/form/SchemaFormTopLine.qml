import QtQuick
import QtQuick.Layouts
import Orvale

// The save button at the left and the back button at the right.
RowLayout {
    id: line
    property JsonSchemaFormStyle formStyle: JsonSchemaFormStyle {}
    property real uiScale: 1
    signal saveClicked()
    signal backClicked()

    // Forward from the last row lands on "Save", backward from the first on "Go Back".
    function takeFocus(forward) {
        (forward ? saveButton : backButton).forceActiveFocus(Qt.TabFocusReason)
    }

    SchemaFormButton {
        id: saveButton
        objectName: "saveButton"
        text: line.formStyle.saveText
        iconName: "save"
        buttonStyle: line.formStyle.buttonStyle
        uiScale: line.uiScale
        onClicked: line.saveClicked()
    }
    Item { Layout.fillWidth: true }
    SchemaFormButton {
        id: backButton
        objectName: "backButton"
        text: line.formStyle.backText
        iconName: "undo"
        buttonStyle: line.formStyle.buttonStyle
        uiScale: line.uiScale
        onClicked: line.backClicked()
    }
}
