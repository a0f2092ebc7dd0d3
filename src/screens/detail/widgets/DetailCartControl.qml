import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvale

// The cart control of the detail screen's button row; the view decides text, colour and action.
Rectangle {
    id: control
    property DetailView view
    property real unit: 1
    readonly property bool busy: view && view.cartControlState === "beingInstalled"
    readonly property bool active: view && (view.cartControlState === "add" || view.cartControlState === "inCart")
    readonly property string text: view ? view.cartText : ""

    implicitWidth: content.implicitWidth + 28 * unit
    implicitHeight: Math.max(HomeLayout.minTouchHeight, 42 * unit)
    width: implicitWidth
    height: implicitHeight
    radius: 4 * unit
    color: view ? view.cartColor : "grey"
    activeFocusOnTab: active
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (active) view.tapCart()
    Keys.onReturnPressed: if (active) view.tapCart()
    Keys.onEnterPressed: if (active) view.tapCart()
    Keys.onSpacePressed: if (active) view.tapCart()
    FocusFrame {
        visible: control.activeFocus
        z: 1
    }

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "white"
        opacity: control.active && mouse.containsMouse ? 0.12 : 0
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 10 * control.unit
        BusyIndicator {
            visible: control.busy
            running: control.busy
            width: 24 * control.unit
            height: width
            padding: 0
            Material.accent: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            color: AppConfig.primaryWhite
            font.pixelSize: 15 * control.unit
            font.weight: Font.Medium
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: control.active ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: control.view.tapCart()
    }
}
