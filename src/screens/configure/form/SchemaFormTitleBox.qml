import QtQuick
import QtQuick.Controls
import Orvale

// A member's title in the title box.
Rectangle {
    id: box
    property string text: ""
    property JsonSchemaFormElementStyles styles: JsonSchemaFormElementStyles {}
    property real uiScale: 1

    implicitWidth: Math.min(label.implicitWidth + 2 * styles.titleBoxSpacing, styles.titleBoxMaxWidth)
    implicitHeight: label.implicitHeight + styles.titleBoxSpacing
    radius: 4
    color: styles.titleBoxColor

    Label {
        id: label
        objectName: "titleText"
        anchors.fill: parent
        anchors.leftMargin: box.styles.titleBoxSpacing
        anchors.rightMargin: box.styles.titleBoxSpacing
        verticalAlignment: Text.AlignVCenter
        text: box.text
        color: box.styles.titleTextColor
        font.bold: box.styles.titleTextBold
        font.pixelSize: Math.round(15 * box.uiScale)
        wrapMode: Text.Wrap
    }
}
