import QtQuick
import QtQuick.Controls
import Orvale

// An info mark whose tooltip is the member's description; pressing it does nothing else.
IconButton {
    id: info
    property string description: ""
    property real uiScale: 1

    accessibleName: description !== "" ? description : "Information"
    iconName: "info_outlined"
    iconSize: Math.round(20 * uiScale)
    iconColor: AppConfig.primaryWhite
    ToolTip.visible: hovered || pressed
    ToolTip.text: description
    ToolTip.delay: 300
}
