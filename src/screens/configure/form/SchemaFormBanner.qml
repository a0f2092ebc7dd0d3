import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// Shown after a refused save: what is wrong and where, with "Ok" to go on editing.
Rectangle {
    id: banner
    property JsonSchemaFormStyle formStyle: JsonSchemaFormStyle {}
    property string path: ""
    property string message: ""
    property real uiScale: 1
    signal ok()

    function takeFocus() {
        okButton.forceActiveFocus(Qt.TabFocusReason)
    }

    implicitHeight: layout.implicitHeight + 2 * layout.y
    radius: 4
    color: formStyle.elementStyles.messageColor

    // Its width from the banner, its height its own: filling the banner both ways made the
    // wrapped texts and the banner's height chase each other.
    RowLayout {
        id: layout
        x: Math.round(8 * banner.uiScale)
        y: Math.round(8 * banner.uiScale)
        width: banner.width - 2 * x
        spacing: Math.round(10 * banner.uiScale)
        MaterialIcon {
            name: "error"
            size: Math.round(26 * banner.uiScale)
            color: AppConfig.primaryWhite
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "bannerText"
                Layout.fillWidth: true
                text: "The current configuration contains errors, cannot proceed"
                color: AppConfig.primaryWhite
                font.bold: true
                font.pixelSize: Math.round(15 * banner.uiScale)
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "bannerField"
                visible: banner.path !== ""
                Layout.fillWidth: true
                text: banner.path + ": " + banner.message
                color: AppConfig.primaryWhite
                font.pixelSize: Math.round(14 * banner.uiScale)
                wrapMode: Text.Wrap
            }
        }
        SchemaFormButton {
            id: okButton
            objectName: "okButton"
            text: "Ok"
            buttonStyle: banner.formStyle.buttonStyle
            uiScale: banner.uiScale
            onClicked: banner.ok()
        }
    }
}
