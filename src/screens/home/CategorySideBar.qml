pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Orvale

// Sections and subsections of the category tree, the "Showing N/M" entry and the wizard button.
Rectangle {
    id: side
    objectName: "categorySideBar"
    property real windowWidth: 1400
    property real uiScale: 1
    // The selected entry in menu order; it follows the section filter.
    property alias menuController: menu.selectedIndex
    property alias categories: menu.categories
    property int shownCount: ContainerProvider.shownContainers.count
    property int totalCount: ContainerProvider.containers.count
    property bool wizardShown: false
    readonly property alias menu: menu

    readonly property bool withTitles: HomeLayout.sideMenuWithTitles(windowWidth)
    readonly property string showingText: HomeRules.showingText(shownCount, totalCount)
    readonly property real entryHeight: HomeLayout.sideMenuEntryHeight

    signal sectionChosen(string section, string subsection, int index)
    signal wizardPressed()

    SideMenuModel {
        id: menu
        categories: ContainerProvider.catalog.categories
        filters: ContainerProvider.filters
        onChosen: (section, subsection, index) => side.sectionChosen(section, subsection, index)
    }

    implicitWidth: HomeLayout.sideMenuWidth(windowWidth)
    color: AppConfig.secondaryMedium

    // The ids live in an inline component, so that the entries' contentItem stays deferred.
    component EntryContent: Item {
        id: content
        required property int level
        required property var symbol
        required property string title
        required property bool expandable
        required property bool open
        Text {
            id: entryIcon
            x: side.withTitles ? Math.round((content.level === 0 ? 16 : 36) * side.uiScale)
                               : (parent.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            font.family: content.symbol ? content.symbol.family : ""
            font.pixelSize: content.level === 0 ? 24 : 20
            text: content.symbol ? content.symbol.glyph : ""
            color: AppConfig.primaryPink
            renderType: Text.QtRendering
        }
        Label {
            visible: side.withTitles
            anchors.left: entryIcon.right
            anchors.leftMargin: Math.round(12 * side.uiScale)
            anchors.right: arrow.visible ? arrow.left : parent.right
            anchors.rightMargin: Math.round(6 * side.uiScale)
            anchors.verticalCenter: parent.verticalCenter
            text: content.title
            color: AppConfig.tertiaryBlack
            font.bold: true
            font.pixelSize: Math.round((content.level === 0 ? 15 : 14) * side.uiScale)
            elide: Text.ElideRight
        }
        MaterialIcon {
            id: arrow
            visible: content.expandable
            anchors.right: parent.right
            anchors.rightMargin: side.withTitles ? Math.round(10 * side.uiScale) : 0
            anchors.verticalCenter: parent.verticalCenter
            name: content.open ? "expand_less" : "expand_more"
            size: side.withTitles ? 22 : 14
            color: AppConfig.tertiaryBlack
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        Column {
            id: column
            width: flick.width

            Item {
                visible: side.wizardShown
                width: parent.width
                height: visible ? wizardButton.height + Math.round(16 * side.uiScale) : 0
                AbstractButton {
                    id: wizardButton
                    objectName: "wizardButton"
                    x: Math.round(8 * side.uiScale)
                    y: Math.round(8 * side.uiScale)
                    width: parent.width - 2 * x
                    height: Math.round(46 * side.uiScale)
                    onClicked: side.wizardPressed()
                    Accessible.name: "Demo Wizard"
                    FocusFrame {
                        visible: wizardButton.visualFocus
                        border.color: AppConfig.primaryWhite
                    }
                    background: Rectangle { color: AppConfig.primaryPink; radius: 4 }
                    contentItem: Row {
                        spacing: Math.round(8 * side.uiScale)
                        leftPadding: side.withTitles ? Math.round(10 * side.uiScale) : (width - 30) / 2
                        MaterialIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "switch_access_shortcut_add"
                            size: 30
                            color: "white"
                        }
                        Label {
                            visible: side.withTitles
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Demo Wizard"
                            color: AppConfig.tertiaryBlack
                            font.bold: true
                            font.pixelSize: Math.round(15 * side.uiScale)
                        }
                    }
                    ToolTip.visible: hovered && !side.withTitles
                    ToolTip.text: "Demo Wizard"
                }
            }

            Repeater {
                model: menu
                delegate: ItemDelegate {
                    id: entry
                    required property int index
                    required property string title
                    required property var symbol
                    required property int level
                    required property bool expandable
                    required property bool open
                    required property bool shown
                    required property bool selected
                    objectName: "menuEntry_" + index
                    visible: shown
                    width: column.width
                    height: shown ? side.entryHeight : 0
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    padding: 0
                    onClicked: menu.tap(index)
                    Accessible.name: title
                    FocusFrame {
                        visible: entry.visualFocus
                    }
                    background: Rectangle {
                        color: entry.selected || entry.hovered ? AppConfig.secondaryLight : AppConfig.secondaryMedium
                        Rectangle {
                            visible: entry.selected
                            width: 4
                            height: parent.height
                            color: AppConfig.primaryPink
                        }
                    }
                    contentItem: EntryContent {
                        level: entry.level
                        symbol: entry.symbol
                        title: entry.title
                        expandable: entry.expandable
                        open: entry.open
                    }
                    ToolTip.visible: hovered && !side.withTitles
                    ToolTip.text: title
                    ToolTip.delay: 400
                }
            }

            Item {
                objectName: "countEntry"
                visible: side.showingText !== ""
                width: parent.width
                height: visible ? side.entryHeight : 0
                Label {
                    objectName: "countLabel"
                    anchors.fill: parent
                    leftPadding: side.withTitles ? Math.round(16 * side.uiScale) : 2
                    rightPadding: side.withTitles ? 0 : 2
                    horizontalAlignment: side.withTitles ? Text.AlignLeft : Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    text: side.showingText
                    color: AppConfig.secondaryDark
                    font.weight: Font.Normal
                    font.pixelSize: Math.round((side.withTitles ? 14 : 12) * side.uiScale)
                }
            }
        }
    }
}
