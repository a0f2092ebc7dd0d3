import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// Shown instead of the form when the schema or the document cannot be used.
ColumnLayout {
    id: page
    property JsonSchemaFormStyle formStyle: JsonSchemaFormStyle {}
    property string reason: ""
    property real uiScale: 1
    signal back()

    spacing: Math.round(12 * uiScale)

    Label {
        objectName: "unusableText"
        Layout.fillWidth: true
        text: "This configuration cannot be edited here."
        color: AppConfig.primaryWhite
        font.bold: true
        font.pixelSize: Math.round(18 * page.uiScale)
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "unusableReason"
        Layout.fillWidth: true
        text: page.reason
        color: AppConfig.primaryWhite
        font.pixelSize: Math.round(15 * page.uiScale)
        wrapMode: Text.Wrap
    }
    SchemaFormButton {
        objectName: "unusableBack"
        text: page.formStyle.backText
        iconName: "undo"
        buttonStyle: page.formStyle.buttonStyle
        uiScale: page.uiScale
        onClicked: page.back()
    }
    Item { Layout.fillHeight: true }
}
