pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A white button with an icon and bold black text.
AbstractButton {
    id: button
    property string iconName: ""
    property real uiScale: 1
    implicitWidth: implicitContentWidth + Math.round(28 * uiScale)
    implicitHeight: Math.max(HomeLayout.minTouchHeight, Math.round(42 * uiScale))
    hoverEnabled: true
    background: Rectangle {
        radius: 6
        color: button.hovered ? Qt.darker(AppConfig.primaryWhite, 1.08) : AppConfig.primaryWhite
    }

    // The ids live in an inline component, so that contentItem stays deferred.
    component CenteredRow: Item {
        implicitWidth: row.implicitWidth
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: Math.round(6 * button.uiScale)
            MaterialIcon {
                name: button.iconName
                size: Math.round(20 * button.uiScale)
                color: AppConfig.tertiaryBlack
            }
            Label {
                objectName: "buttonLabel"
                text: button.text
                color: AppConfig.tertiaryBlack
                font.bold: true
                font.pixelSize: Math.round(15 * button.uiScale)
            }
        }
    }
    contentItem: CenteredRow {}
}
