import QtQuick
import Orvale

// An action of the detail screen's button row: an icon and a text on a coloured box.
Rectangle {
    id: button
    property string text: ""
    property string icon: ""
    property real unit: 1
    property color textColor: AppConfig.primaryWhite
    property bool active: true
    signal clicked()

    implicitWidth: row.implicitWidth + 28 * unit
    // Never under a fingertip, also when the screen scales the row down.
    implicitHeight: Math.max(HomeLayout.minTouchHeight, 42 * unit)
    width: implicitWidth
    height: implicitHeight
    radius: 4 * unit
    color: AppConfig.primaryBlue
    activeFocusOnTab: active
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (active) clicked()
    Keys.onReturnPressed: if (active) clicked()
    Keys.onEnterPressed: if (active) clicked()
    Keys.onSpacePressed: if (active) clicked()
    FocusFrame {
        visible: button.activeFocus
    }
    // A lighter box under the pointer.
    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "white"
        opacity: button.active && mouse.containsMouse ? 0.12 : 0
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8 * button.unit
        MaterialIcon {
            visible: button.icon !== ""
            name: button.icon
            size: 20 * button.unit
            color: button.textColor
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.text
            color: button.textColor
            font.pixelSize: 15 * button.unit
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.active) button.clicked()
    }
}
