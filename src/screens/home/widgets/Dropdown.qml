pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Orvale

// Single-choice dropdown: shows the chosen value or the hint; choosing calls `changed`.
// The chosen value lasts until the owner calls rerender(), after which `selectedValue` applies again.
ComboBox {
    id: root
    property string hint: ""
    property var values: []
    property color colorBackground: "transparent"
    property color colorDropdown: AppConfig.secondaryLight
    property color colorText: AppConfig.tertiaryBlack
    property color borderColor: "transparent"
    property bool reverseOrder: false
    property string selectedValue: ""
    // Shows a clear mark while a value is chosen; clearing calls `cleared`.
    property bool clearable: false
    property real uiScale: 1
    property real fontSize: Math.round(14 * uiScale)

    property string chosenValue: selectedValue
    readonly property var shownValues: reverseOrder ? values.slice().reverse() : values

    signal changed(string value)
    signal cleared()

    function rerender() { chosenValue = selectedValue }
    function choose(value) {
        chosenValue = value
        changed(value)
    }
    function clear() {
        chosenValue = ""
        cleared()
    }

    onSelectedValueChanged: chosenValue = selectedValue

    width: 135
    implicitHeight: HomeLayout.touchHeight(uiScale)
    topInset: 0
    bottomInset: 0
    model: shownValues
    currentIndex: -1
    displayText: chosenValue !== "" ? chosenValue : hint
    font.pixelSize: fontSize
    hoverEnabled: true
    onActivated: (index) => {
        currentIndex = -1
        choose(shownValues[index])
    }

    background: Rectangle {
        color: root.colorBackground
        border.color: root.borderColor
        radius: 4
        FocusFrame {
            visible: root.visualFocus
        }
    }

    contentItem: Label {
        leftPadding: Math.round(10 * root.uiScale)
        rightPadding: root.indicator.width + (clearMark.visible ? clearMark.width : 0) + 4
        text: root.displayText
        color: root.colorText
        font: root.font
        opacity: root.chosenValue !== "" ? 1 : 0.75
        elide: Text.ElideRight
        maximumLineCount: 1
        verticalAlignment: Text.AlignVCenter
    }

    indicator: MaterialIcon {
        x: root.width - width - Math.round(6 * root.uiScale)
        anchors.verticalCenter: parent.verticalCenter
        name: "keyboard_arrow_down"
        size: Math.round(22 * root.uiScale)
        color: root.colorText
    }

    IconButton {
        id: clearMark
        objectName: "clearMark"
        visible: root.clearable && root.chosenValue !== ""
        anchors.verticalCenter: parent.verticalCenter
        x: root.indicator.x - width
        iconName: "close"
        iconSize: Math.round(16 * root.uiScale)
        iconColor: root.colorText
        implicitWidth: iconSize + 8
        implicitHeight: iconSize + 8
        onClicked: root.clear()
    }

    delegate: ItemDelegate {
        id: option
        required property int index
        required property string modelData
        objectName: "option_" + modelData
        width: ListView.view ? ListView.view.width : root.width
        height: HomeLayout.touchHeight(root.uiScale)
        highlighted: root.highlightedIndex === index
        background: Rectangle {
            color: option.highlighted || option.hovered ? Qt.darker(root.colorDropdown, 1.12) : root.colorDropdown
        }
        contentItem: Label {
            text: option.modelData
            color: root.colorText
            font: root.font
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
        }
    }

    popup: Popup {
        y: root.height
        width: root.width
        // At most six choices before it scrolls.
        height: Math.min(contentItem.implicitHeight, 6 * HomeLayout.touchHeight(root.uiScale)) + topPadding + bottomPadding
        padding: 0
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
                implicitWidth: 6
                contentItem: Rectangle { radius: 3; color: "white" }
                background: Item {}
            }
        }
        background: Rectangle {
            color: root.colorDropdown
            radius: 4
            border.color: Qt.darker(root.colorDropdown, 1.2)
        }
    }
}
