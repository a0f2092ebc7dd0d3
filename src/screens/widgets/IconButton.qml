import QtQuick
import QtQuick.Controls
import Orvale

// A round, flat button that shows one Material icon, with an optional tooltip.
AbstractButton {
    id: root
    property string iconName: ""
    property real iconSize: 24
    property color iconColor: AppConfig.primaryWhite
    property string toolTipText: ""
    // What a screen reader says; icon-only buttons have no text of their own.
    property string accessibleName: toolTipText

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    // Never smaller than a fingertip.
    implicitWidth: Math.max(HomeLayout.minTouchHeight, iconSize + 16)
    implicitHeight: Math.max(HomeLayout.minTouchHeight, iconSize + 16)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    contentItem: MaterialIcon {
        name: root.iconName
        size: root.iconSize
        color: root.iconColor
    }
    background: Rectangle {
        radius: width / 2
        color: root.iconColor
        opacity: root.pressed ? 0.22 : root.hovered ? 0.12 : 0
    }

    FocusFrame {
        visible: root.visualFocus
        radius: width / 2
    }

    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 500
}
