import QtQuick
import Orvale

// The mandatory dependencies of an entry, in a tooltip on a black ground.
CartMarker {
    objectName: "dependencyMarker"
    property string tipText
    property var dependencies: []
    iconName: "info"
    iconSize: Math.round(20 * uiScale)
    iconColor: "white"
    toolTip.lines: [tipText]
    toolTip.chips: dependencies
    toolTip.ground: "black"
    toolTip.textColor: "white"
}
