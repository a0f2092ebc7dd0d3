import QtQuick
import QtQuick.Controls
import Orvale

// An icon whose tooltip opens on hover, and on a tap for touch screens.
AbstractButton {
    id: marker
    property string iconName: "info"
    property real iconSize: 20
    property color iconColor: AppConfig.primaryWhite
    property color roundColor: "transparent"
    property real uiScale: 1
    property alias toolTip: tip
    property bool pinned: false

    implicitWidth: iconSize + Math.round(12 * uiScale)
    implicitHeight: implicitWidth
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: tip.lines.concat(tip.chips).join(", ")
    onClicked: pinned = !pinned
    onHoveredChanged: if (!hovered) pinned = false

    background: Rectangle {
        radius: width / 2
        color: marker.roundColor
    }
    contentItem: MaterialIcon {
        name: marker.iconName
        size: marker.iconSize
        color: marker.iconColor
    }

    CartToolTip {
        id: tip
        objectName: "markerToolTip"
        uiScale: marker.uiScale
        visible: marker.hovered || marker.pinned
    }
}
