pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvale

// One installed container: running mark, name (opens the detail screen) and its command menu.
Rectangle {
    id: row
    required property string name
    property var cp
    property real uiScale: 1
    readonly property bool running: cp ? cp.running.indexOf(name) >= 0 : false
    readonly property alias menu: menu

    signal nameTapped(string name)
    signal configureRequested(string name)

    // The menu is made when it opens, from the state of that moment.
    function openMenu() {
        menu.items = SideNavRules.menuItems(name, cp.running, cp.locked, cp.screensAvailable,
                                            cp.hasDynamicConfiguration(name))
        menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
    }
    function run(item) {
        if (item.action === "stop")
            cp.startOrStop([name], false)
        else if (item.action === "start")
            cp.startOrStop([name], true)
        else if (item.action === "remove")
            cp.removeContainers([name])
        else if (item.action === "configure")
            configureRequested(name)
        else if (item.action === "screen")
            cp.screenChange(name, item.screen)
    }

    objectName: "containerRow_" + name
    implicitHeight: Math.round(44 * uiScale)
    radius: 10
    color: AppConfig.secondaryLight

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Math.round(8 * row.uiScale)
        anchors.rightMargin: Math.round(2 * row.uiScale)
        spacing: Math.round(4 * row.uiScale)

        MaterialIcon {
            objectName: "runningMark"
            name: row.running ? "radio_button_checked" : "radio_button_unchecked"
            size: Math.round(20 * row.uiScale)
            color: AppConfig.primaryBlue
        }
        AbstractButton {
            id: nameButton
            objectName: "containerName"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: SideNavRules.shortName(row.name)
            hoverEnabled: true
            contentItem: Label {
                text: nameButton.text
                color: AppConfig.tertiaryBlack
                font.pixelSize: Math.round(13 * row.uiScale)
                font.weight: Font.Medium
                elide: Text.ElideMiddle
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
            }
            background: Rectangle {
                radius: 6
                color: AppConfig.tertiaryBlack
                opacity: nameButton.pressed ? 0.12 : nameButton.hovered ? 0.06 : 0
            }
            onClicked: row.nameTapped(row.name)
        }
        IconButton {
            id: menuButton
            objectName: "rowMenuButton"
            iconName: "more_vert"
            iconSize: 20
            iconColor: AppConfig.tertiaryBlack
            onClicked: row.openMenu()
        }
    }

    Menu {
        id: menu
        objectName: "rowMenu"
        property var items: []
        Material.background: AppConfig.primaryWhite
        Material.foreground: AppConfig.tertiaryBlack
    }
    Instantiator {
        model: menu.items
        delegate: MenuItem {
            required property var modelData
            objectName: "menuItem_" + modelData.text
            text: modelData.text
            height: Math.round(40 * row.uiScale)
            font.pixelSize: Math.round(14 * row.uiScale)
            onTriggered: row.run(modelData)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
