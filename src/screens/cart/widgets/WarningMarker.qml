import QtQuick
import Orvale

// Why an entry cannot be installed as it is; the round form for the wide list, plain for cards.
CartMarker {
    objectName: "warningMarker"
    property bool round: true
    property var lines: []
    iconName: "warning"
    iconSize: Math.round(20 * uiScale)
    iconColor: round ? AppConfig.tertiaryYellow : "white"
    roundColor: round ? AppConfig.tertiaryBlack : "transparent"
    toolTip.lines: lines
    toolTip.ground: AppConfig.secondaryLight
}
