pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvale

// The "View API" control: a button that opens the API viewer and a small arrow menu that chooses
// what it shows, "all" first and then each API alone. Choosing only sets the choice.
Rectangle {
    id: control
    property string name: ""
    property string icon: "api"
    // The container's API names in document order.
    property var names: []
    property real unit: 1
    readonly property var items: ApiDocs.choices(names)
    property int selectedIndex: 0
    readonly property string selected: items[selectedIndex] ?? ""
    readonly property alias menu: menu
    signal viewRequested(var selection)

    function choose(index) {
        if (index >= 0 && index < items.length)
            selectedIndex = index
    }
    function view() {
        viewRequested(ApiDocs.selectionFor(names, selectedIndex))
    }

    // Another container or other APIs: the choice starts over.
    property string namesKey: JSON.stringify(names)
    onNamesKeyChanged: selectedIndex = 0

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(HomeLayout.minTouchHeight, 42 * unit)
    width: implicitWidth
    height: implicitHeight
    radius: 4 * unit
    color: AppConfig.primaryBlue

    Row {
        id: row
        height: parent.height

        AbstractButton {
            id: viewButton
            objectName: "viewApiButton"
            Accessible.name: "View API"
            height: parent.height
            hoverEnabled: true
            contentItem: Row {
                leftPadding: 14 * control.unit
                rightPadding: 10 * control.unit
                spacing: 8 * control.unit
                MaterialIcon {
                    name: control.icon
                    size: 20 * control.unit
                    color: AppConfig.primaryWhite
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "View API"
                    color: AppConfig.primaryWhite
                    font.pixelSize: 15 * control.unit
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: control.radius
                color: "white"
                opacity: viewButton.hovered ? 0.12 : 0
            }
            onClicked: control.view()
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
        Rectangle {
            width: 1
            height: parent.height * 0.6
            anchors.verticalCenter: parent.verticalCenter
            color: AppConfig.primaryWhite
            opacity: 0.5
        }
        AbstractButton {
            id: arrowButton
            objectName: "viewApiMenuButton"
            Accessible.name: "Choose the APIs to view"
            height: parent.height
            width: Math.max(HomeLayout.minTouchHeight, 34 * control.unit)
            hoverEnabled: true
            contentItem: MaterialIcon {
                name: "arrow_drop_down"
                size: 24 * control.unit
                color: AppConfig.primaryWhite
            }
            background: Rectangle {
                radius: control.radius
                color: "white"
                opacity: arrowButton.hovered ? 0.12 : 0
            }
            onClicked: menu.popup(arrowButton, 0, arrowButton.height)
            HoverHandler { cursorShape: Qt.PointingHandCursor }
        }
    }

    Menu {
        id: menu
        objectName: "viewApiMenu"
        Material.background: AppConfig.primaryWhite
        Material.foreground: AppConfig.tertiaryBlack
    }
    Instantiator {
        model: control.items
        delegate: MenuItem {
            id: choice
            required property int index
            required property string modelData
            objectName: "viewApiChoice_" + index
            text: modelData
            checkable: true
            checked: index === control.selectedIndex
            height: 40 * control.unit
            font.pixelSize: 14 * control.unit
            onTriggered: {
                control.choose(choice.index)
                checked = Qt.binding(() => choice.index === control.selectedIndex)
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
