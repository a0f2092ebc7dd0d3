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
    ToolTip {
        id: tip
        objectName: "descriptionTip"
        parent: info
        visible: info.hovered || info.pressed
        delay: 300
        text: info.description
        // A long description wraps in a column that stays readable instead of spanning the window.
        width: Math.min(implicitWidth, Math.round(420 * info.uiScale))
        // Over the mark, from the width it has rather than the width of the unwrapped text.
        x: Math.round((info.width - width) / 2)
        y: -height - 4
    }
}
