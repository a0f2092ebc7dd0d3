import QtQuick
import QtQuick.Controls
import Orvale

// A validation message: light text on the message colour, readable whatever the row's ground.
Rectangle {
    id: box
    property string text: ""
    property JsonSchemaFormElementStyles styles: JsonSchemaFormElementStyles {}
    property real uiScale: 1

    implicitHeight: label.implicitHeight + 2 * styles.fieldBoxMargin
    height: implicitHeight
    radius: 4
    color: styles.messageColor

    Label {
        id: label
        objectName: "message"
        x: box.styles.fieldBoxMargin
        y: box.styles.fieldBoxMargin
        width: box.width - 2 * box.styles.fieldBoxMargin
        text: box.text
        color: box.styles.messageTextColor
        font.pixelSize: Math.round(13 * box.uiScale)
        wrapMode: Text.Wrap
    }
}
