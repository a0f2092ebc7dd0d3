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
    property bool running: false
    // What the name button shows (long names keep their end).
    property string shortName: name
    property ContainerProvider cp: null
    property real uiScale: 1
    readonly property DeviceState device: cp ? cp.device : null
    // The open menu; made when it opens, from the state of that moment, and dropped when it closes.
    property Menu menu: null

    signal nameTapped(string name)
    signal configureRequested(string name)

    function openMenu() {
        if (menu)
            return
        const d = device
        menu = menuComponent.createObject(row, {
            name: name,
            running: d ? d.running : [],
            locked: d ? d.locked : [],
            screens: d ? d.screensAvailable : [],
            configurable: cp.hasDynamicConfiguration(name),
            hasApiDocs: ApiDocs.names(cp, name).length > 0
        })
        menu.popup(menuButton, menuButton.width - menu.width, menuButton.height)
    }
    function run(action, screen, target) {
        switch (action) {
        case ContainerMenu.Stop:
            cp.startOrStop([target], false)
            break
        case ContainerMenu.Start:
            cp.startOrStop([target], true)
            break
        case ContainerMenu.Remove:
            cp.removeContainers([target])
            break
        case ContainerMenu.Screen:
            cp.screenChange(target, screen)
            break
        case ContainerMenu.Configure:
            configureRequested(target)
            break
        case ContainerMenu.ViewApi:
            ApiDocs.open(target, ApiDocs.names(cp, target))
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
            text: row.shortName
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

    Component {
        id: menuComponent
        Menu {
            id: menu
            objectName: "rowMenu"
            // The container the menu was opened for, whatever the row shows by the time it acts.
            property string name
            property var running: []
            property var locked: []
            property var screens: []
            property bool configurable: false
            property bool hasApiDocs: false
            readonly property real maxWidth: Math.round(420 * row.uiScale)
            readonly property ContainerMenu commands: ContainerMenu {
                name: menu.name
                running: menu.running
                locked: menu.locked
                screens: menu.screens
                configurable: menu.configurable
                hasApiDocs: menu.hasApiDocs
                Component.onCompleted: rebuild()
            }
            readonly property Instantiator items: Instantiator {
                model: menu.commands
                // Through the model object: MenuItem has text and action properties of its own.
                delegate: MenuItem {
                    id: menuItem
                    required property var model
                    objectName: "menuItem_" + model.text
                    text: model.text
                    height: HomeLayout.touchHeight(row.uiScale)
                    font.pixelSize: Math.round(14 * row.uiScale)
                    onTriggered: row.run(menuItem.model.action, menuItem.model.screen, menu.name)
                }
                onObjectAdded: (index, object) => {
                    menu.insertItem(index, object)
                    // Wide enough for its longest item ("Select screen " and a screen's name).
                    menu.width = Math.max(menu.width, Math.min(object.implicitWidth, menu.maxWidth))
                }
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
            Material.background: AppConfig.primaryWhite
            Material.foreground: AppConfig.tertiaryBlack
            onClosed: {
                if (row.menu === menu)
                    row.menu = null
                menu.destroy()
            }
        }
    }
}
