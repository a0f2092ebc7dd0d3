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
    readonly property var device: cp ? cp.device : null
    readonly property bool running: commands.isRunning
    readonly property alias menu: menu

    signal nameTapped(string name)
    signal configureRequested(string name)

    ContainerMenu {
        id: commands
        name: row.name
        running: row.device ? row.device.running : []
        locked: row.device ? row.device.locked : []
        screens: row.device ? row.device.screensAvailable : []
    }

    // The menu is made when it opens, from the state of that moment.
    function openMenu() {
        commands.configurable = cp.hasDynamicConfiguration(name)
        commands.hasApiDocs = ApiDocs.names(cp, name).length > 0
        commands.rebuild()
        menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
    }
    function run(action, screen) {
        switch (action) {
        case ContainerMenu.Stop:
            cp.startOrStop([name], false)
            break
        case ContainerMenu.Start:
            cp.startOrStop([name], true)
            break
        case ContainerMenu.Remove:
            cp.removeContainers([name])
            break
        case ContainerMenu.Screen:
            cp.screenChange(name, screen)
            break
        case ContainerMenu.Configure:
            configureRequested(name)
            break
        case ContainerMenu.ViewApi:
            ApiDocs.open(name, ApiDocs.names(cp, name))
            break
        }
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
            text: commands.shortName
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
            FocusFrame {
                visible: nameButton.visualFocus
            }
            onClicked: row.nameTapped(row.name)
        }
        IconButton {
            id: menuButton
            objectName: "rowMenuButton"
            accessibleName: "Actions for " + row.name
            iconName: "more_vert"
            iconSize: 20
            iconColor: AppConfig.tertiaryBlack
            onClicked: row.openMenu()
        }
    }

    Menu {
        id: menu
        objectName: "rowMenu"
        Material.background: AppConfig.primaryWhite
        Material.foreground: AppConfig.tertiaryBlack
    }
    Instantiator {
        model: commands
        // Through the model object: MenuItem has text and action properties of its own.
        delegate: MenuItem {
            id: menuItem
            required property var model
            objectName: "menuItem_" + model.text
            text: model.text
            height: HomeLayout.touchHeight(row.uiScale)
            font.pixelSize: Math.round(14 * row.uiScale)
            onTriggered: row.run(menuItem.model.action, menuItem.model.screen)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
