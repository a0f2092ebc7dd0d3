import QtQuick
import Orvale

// A label chip: secondaryLight box, tertiaryBlack text.
Rectangle {
    property alias text: label.text
    property real unit: 1
    implicitWidth: label.implicitWidth + 20 * unit
    implicitHeight: label.implicitHeight + 10 * unit
    radius: height / 2
    color: AppConfig.secondaryLight
    Text {
        id: label
        anchors.centerIn: parent
        color: AppConfig.tertiaryBlack
        font.pixelSize: 13 * parent.unit
    }
}
