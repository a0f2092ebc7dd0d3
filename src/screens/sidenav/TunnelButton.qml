import QtQuick
import QtQuick.Controls
import Orvale

// "Create tunnel": the reverse tunnel made by hand; inactive while it is being made and while it is up.
Rectangle {
    id: button
    property TunnelState tunnel: null
    property SideNavBackend backend: null
    property real uiScale: 1
    readonly property bool creating: tunnel ? tunnel.creatingTunnel : false
    readonly property bool shown: backend ? backend.showCreateTunnel : false

    function tap() {
        if (!creating && tunnel)
            tunnel.createTunnelByHand()
    }

    visible: shown
    activeFocusOnTab: shown
    Accessible.role: Accessible.Button
    Accessible.name: "Create tunnel"
    Accessible.onPressAction: tap()
    Keys.onReturnPressed: tap()
    Keys.onSpacePressed: tap()
    border.width: activeFocus ? 2 : 0
    border.color: AppConfig.primaryWhite
    implicitHeight: HomeLayout.touchHeight(uiScale)
    radius: 6
    color: creating ? AppConfig.secondaryDark : AppConfig.primaryBlue

    Label {
        objectName: "createTunnelText"
        anchors.centerIn: parent
        text: "Create tunnel"
        color: AppConfig.primaryWhite
        font.weight: Font.DemiBold
        font.pixelSize: Math.round(14 * button.uiScale)
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: button.creating ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: button.tap()
    }
}
