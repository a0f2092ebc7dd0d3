import QtQuick
import QtQuick.Controls
import Orvale

// A dependency's name on a blue pill.
Rectangle {
    id: chip
    objectName: "dependencyChip"
    property alias text: label.text
    property real uiScale: 1
    implicitWidth: label.implicitWidth + Math.round(16 * uiScale)
    implicitHeight: label.implicitHeight + Math.round(6 * uiScale)
    radius: height / 2
    color: AppConfig.primaryBlue
    Label {
        id: label
        anchors.centerIn: parent
        color: AppConfig.primaryWhite
        font.weight: Font.Medium
        font.pixelSize: Math.round(12 * chip.uiScale)
    }
}
