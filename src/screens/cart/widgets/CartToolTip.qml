pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Orvale

// A tooltip of "• " lines and optional dependency chips, below or above its owner.
ToolTip {
    id: tip
    property var lines: []
    property var chips: []
    property color ground: AppConfig.secondaryLight
    property color textColor: AppConfig.tertiaryBlack
    property bool above: false
    property real uiScale: 1
    readonly property real gap: Math.round(6 * uiScale)

    delay: 0
    timeout: -1
    padding: Math.round(10 * uiScale)
    y: above ? -implicitHeight - gap : (parent ? parent.height + gap : 0)
    x: parent ? Math.round((parent.width - implicitWidth) / 2) : 0

    background: Rectangle {
        color: tip.ground
        radius: 6
        border.color: Qt.darker(tip.ground, 1.3)
    }
    contentItem: Column {
        spacing: Math.round(6 * tip.uiScale)
        Repeater {
            model: tip.lines
            Label {
                objectName: "toolTipLine"
                required property string modelData
                text: modelData
                width: Math.min(implicitWidth, 420 * tip.uiScale)
                wrapMode: Text.Wrap
                color: tip.textColor
                font.pixelSize: Math.round(13 * tip.uiScale)
            }
        }
        Repeater {
            model: tip.chips
            DependencyChip {
                required property string modelData
                text: modelData
                uiScale: tip.uiScale
            }
        }
    }
}
