import QtQuick
import QtQuick.Controls
import Orvale

// A pill button; `active` false draws it greyed and keeps taps from doing anything.
AbstractButton {
    id: pill
    property bool active: true
    property real uiScale: 1
    // A tap on the inactive pill shows its tooltip on touch screens.
    property bool pinned: false
    signal pressedActive()

    implicitWidth: implicitContentWidth + Math.round(36 * uiScale)
    implicitHeight: HomeLayout.touchHeight(uiScale)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    function activate() {
        if (active)
            pressedActive()
        else
            pinned = !pinned
    }
    onClicked: activate()
    onHoveredChanged: if (!hovered) pinned = false

    background: Rectangle {
        radius: height / 2
        color: pill.active ? (pill.hovered ? Qt.lighter(AppConfig.primaryBlue, 1.1) : AppConfig.primaryBlue)
                           : AppConfig.secondaryLight
    }
    FocusFrame {
        visible: pill.visualFocus
        radius: height / 2
    }
    contentItem: Label {
        objectName: "pillLabel"
        text: pill.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: pill.active ? AppConfig.primaryWhite : AppConfig.tertiaryBlack
        font.weight: Font.DemiBold
        font.pixelSize: Math.round(15 * pill.uiScale)
    }
}
