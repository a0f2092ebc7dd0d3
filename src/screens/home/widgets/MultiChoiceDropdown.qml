pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvale

// Multi-choice dropdown: ticks are confirmed with "Apply"; the field shows the confirmed values
// joined by ",". The clear mark empties the confirmed values.
Item {
    id: root
    property string hint: ""
    property var values: []
    property var confirmed: []
    property color colorBackground: AppConfig.secondaryLight
    property color colorDropdown: AppConfig.secondaryLight
    property color colorText: AppConfig.tertiaryBlack
    property color borderColor: "transparent"
    property color colorAccent: AppConfig.primaryPink
    property real uiScale: 1
    property real fontSize: Math.round(14 * uiScale)
    readonly property real rowHeight: HomeLayout.touchHeight(uiScale)
    readonly property alias popupOpen: popup.visible
    readonly property alias popup: popup

    // The ticks of the open list, confirmed or not.
    property var ticked: []

    signal applied(var values)
    signal cleared()

    function open() {
        ticked = confirmed.slice()
        popup.open()
    }
    function setTicked(value, on) {
        const next = ticked.filter(v => v !== value)
        if (on)
            next.push(value)
        // Keep the choices' own order.
        ticked = values.filter(v => next.indexOf(v) >= 0)
    }
    function apply() {
        confirmed = ticked.slice()
        popup.close()
        applied(confirmed)
    }
    function clear() {
        confirmed = []
        ticked = []
        cleared()
    }
    // Empties the control without telling the owner.
    function reset() {
        confirmed = []
        ticked = []
        popup.close()
    }

    implicitWidth: 200
    implicitHeight: rowHeight

    activeFocusOnTab: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: confirmed.length > 0 ? hint + ": " + confirmed.join(", ") : hint
    Accessible.onPressAction: open()
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()
    Keys.onDownPressed: open()

    Rectangle {
        id: field
        anchors.fill: parent
        radius: 4
        color: root.colorBackground
        border.color: root.borderColor

        Label {
            objectName: "fieldText"
            anchors.left: parent.left
            anchors.right: clearMark.visible ? clearMark.left : arrow.left
            anchors.verticalCenter: parent.verticalCenter
            leftPadding: Math.round(10 * root.uiScale)
            text: root.confirmed.length > 0 ? root.confirmed.join(",") : root.hint
            color: root.colorText
            opacity: root.confirmed.length > 0 ? 1 : 0.75
            font.pixelSize: root.fontSize
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: popup.visible ? popup.close() : root.open()
        }
        IconButton {
            id: clearMark
            objectName: "clearMark"
            visible: root.confirmed.length > 0
            anchors.right: arrow.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            iconSize: Math.round(16 * root.uiScale)
            iconColor: root.colorText
            implicitWidth: iconSize + 8
            implicitHeight: iconSize + 8
            onClicked: root.clear()
        }
        FocusFrame {
            visible: root.activeFocus
        }
        MaterialIcon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: Math.round(6 * root.uiScale)
            anchors.verticalCenter: parent.verticalCenter
            name: popup.visible ? "keyboard_arrow_up" : "keyboard_arrow_down"
            size: Math.round(22 * root.uiScale)
            color: root.colorText
        }
    }

    Popup {
        id: popup
        objectName: "choicesPopup"
        // Tab moves through the choices and "Apply" while the list is open.
        focus: true
        y: root.height
        width: root.width
        padding: 0
        // A press on the field itself is left to the field, which closes the list; closing on that
        // press would let its release open the list again.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        background: Rectangle {
            color: root.colorDropdown
            radius: 4
            border.color: Qt.darker(root.colorDropdown, 1.2)
        }
        // The list and its button are made at the first opening: the page starts without them.
        property Item choices: null
        contentItem: Item {
            implicitWidth: popup.choices ? popup.choices.implicitWidth : 0
            implicitHeight: popup.choices ? popup.choices.implicitHeight : 0
        }
        onAboutToShow: {
            if (!choices)
                choices = choicesComponent.createObject(contentItem)
        }
    }

    Component {
        id: choicesComponent
        ColumnLayout {
            width: parent ? parent.width : 0
            spacing: 0
            ListView {
                Layout.fillWidth: true
                // At most six choices before it scrolls.
                Layout.preferredHeight: Math.min(contentHeight, 6 * root.rowHeight)
                clip: true
                model: root.values
                ScrollBar.vertical: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                    implicitWidth: 6
                    contentItem: Rectangle { radius: 3; color: "white" }
                    background: Item {}
                }
                delegate: CheckDelegate {
                    required property string modelData
                    objectName: "choice_" + modelData
                    width: ListView.view.width
                    height: root.rowHeight
                    text: modelData
                    font.pixelSize: root.fontSize
                    checked: root.ticked.indexOf(modelData) >= 0
                    Material.accent: root.colorAccent
                    Material.foreground: root.colorText
                    onToggled: root.setTicked(modelData, checked)
                }
            }
            Button {
                objectName: "applyButton"
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: Math.round(8 * root.uiScale)
                Layout.bottomMargin: Math.round(4 * root.uiScale)
                text: "Apply"
                font.pixelSize: root.fontSize
                highlighted: true
                Material.accent: root.colorAccent
                onClicked: root.apply()
            }
        }
    }
}
