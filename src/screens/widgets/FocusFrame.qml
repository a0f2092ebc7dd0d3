import QtQuick
import Orvale

// The keyboard focus outline drawn over a control that has no focus look of its own.
Rectangle {
    anchors.fill: parent
    anchors.margins: 1
    color: "transparent"
    radius: 4
    border.width: 2
    border.color: AppConfig.primaryPink
}
