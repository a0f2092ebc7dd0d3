pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A list control whose entries are an icon and a text ([{icon, description}]).
ComboBox {
    id: box
    property var entries: []
    property int chosen: -1
    property string hint: ""
    property color iconColor: AppConfig.tertiaryBlack
    property color ground: AppConfig.secondaryMedium
    property real uiScale: 1
    signal picked(int index)

    model: entries
    currentIndex: chosen
    implicitHeight: Math.max(HomeLayout.minTouchHeight, Math.round(48 * uiScale))
    Accessible.name: chosen >= 0 ? entries[chosen].description : hint
    font.pixelSize: Math.round(15 * uiScale)
    onActivated: (index) => picked(index)

    background: Rectangle {
        color: box.ground
        radius: 6
    }
    contentItem: RowLayout {
        spacing: Math.round(8 * box.uiScale)
        Item { Layout.preferredWidth: Math.round(4 * box.uiScale) }
        MaterialIcon {
            visible: box.chosen >= 0
            name: box.chosen >= 0 ? box.entries[box.chosen].icon : ""
            size: Math.round(24 * box.uiScale)
            color: box.iconColor
        }
        Label {
            objectName: "chosenText"
            Layout.fillWidth: true
            text: box.chosen >= 0 ? box.entries[box.chosen].description : box.hint
            opacity: box.chosen >= 0 ? 1 : 0.75
            color: AppConfig.tertiaryBlack
            font: box.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
    }
    indicator: MaterialIcon {
        x: box.width - width - Math.round(8 * box.uiScale)
        anchors.verticalCenter: parent.verticalCenter
        name: "arrow_drop_down"
        size: Math.round(26 * box.uiScale)
        color: AppConfig.tertiaryBlack
    }
    delegate: ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        objectName: "entry_" + modelData.description
        width: ListView.view ? ListView.view.width : box.width
        height: HomeLayout.touchHeight(box.uiScale)
        highlighted: box.highlightedIndex === index
        background: Rectangle {
            color: entry.highlighted || entry.hovered ? Qt.darker(box.ground, 1.12) : box.ground
        }
        contentItem: RowLayout {
            spacing: Math.round(8 * box.uiScale)
            MaterialIcon {
                name: entry.modelData.icon
                size: Math.round(22 * box.uiScale)
                color: box.iconColor
            }
            Label {
                Layout.fillWidth: true
                text: entry.modelData.description
                color: AppConfig.tertiaryBlack
                font: box.font
                elide: Text.ElideRight
            }
        }
    }
    popup.background: Rectangle {
        color: box.ground
        radius: 6
        border.color: Qt.darker(box.ground, 1.2)
    }
}
