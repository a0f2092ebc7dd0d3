import QtQuick
import Orvale

// The mandatory dependencies of an entry, in a tooltip on a black ground.
CartMarker {
    objectName: "dependencyMarker"
    property var entry: ({})
    iconName: "info"
    iconSize: Math.round(20 * uiScale)
    iconColor: "white"
    toolTip.lines: [CartRules.dependencyToolTipText(entry)]
    toolTip.chips: entry.dependenciesMandatory || []
    toolTip.ground: "black"
    toolTip.textColor: "white"
}
