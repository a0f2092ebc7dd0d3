import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvale

// User name, token, device address or a found device, and the button that logs in.
Rectangle {
    id: box
    objectName: "connectBox"
    property ContainerProvider cp: null
    property SideNavBackend backend: null
    property bool isLocal: false
    property real uiScale: 1
    readonly property real pad: Math.round(10 * uiScale)
    readonly property real gap: Math.round(8 * uiScale)
    readonly property real leastFieldWidth: Math.round(80 * uiScale)
    readonly property alias userNameInput: userName
    readonly property alias tokenInput: token
    readonly property alias ipAddressInput: ipAddress
    readonly property alias foundDevices: foundDevices
    readonly property DeviceState device: cp ? cp.device : null
    readonly property SessionState session: cp ? cp.session : null
    readonly property bool connecting: device ? device.connecting : false
    readonly property bool privateNetworkShown: backend ? backend.showPrivateNetwork : false
    // Whether the hints fit whole beside each other, measured in the fields' own fonts.
    readonly property real fieldPadding: Math.round(16 * uiScale) + 4
    readonly property bool loginFits: (column.width - gap) / 2
                                      >= Math.max(userHint.advanceWidth, tokenHint.advanceWidth) + fieldPadding
    readonly property bool addressFits: column.width >= addressHint.advanceWidth + fieldPadding + foundHint.advanceWidth
                                        + Math.round(64 * uiScale) + HomeLayout.minTouchHeight + 2 * gap

    TextMetrics {
        id: userHint
        text: "Enter user name"
        font.pixelSize: Math.round(14 * box.uiScale)
        font.weight: Font.DemiBold
    }
    TextMetrics {
        id: tokenHint
        text: "Enter PAT"
        font: userHint.font
    }
    TextMetrics {
        id: addressHint
        text: "Enter IP Address"
        font: userHint.font
    }
    TextMetrics {
        id: foundHint
        text: "Select found device"
        font.pixelSize: Math.round(13 * box.uiScale)
    }

    // After each rendering the found-device list shows its hint again.
    function afterRender() {
        foundDevices.rerender()
    }
    function authenticate() {
        cp.authentication(userName.text, token.text, ipAddress.text)
    }
    // Through a local: qmllint 6.4 types Qt.callLater as a plain QJSValue property, not a method.
    function afterRenderLater() {
        const callLater = Qt.callLater
        callLater(box.afterRender)
    }

    Component.onCompleted: afterRenderLater()
    Connections {
        target: box.cp
        ignoreUnknownSignals: true
        function onChanged() { box.afterRenderLater() }
    }

    color: AppConfig.secondaryDark
    radius: 6
    implicitHeight: column.implicitHeight + 2 * pad

    ColumnLayout {
        id: column
        x: box.pad
        y: box.pad
        width: box.width - 2 * box.pad
        spacing: box.gap

        // Side by side where both hints fit, else one above the other: a hint cut short tells nothing.
        GridLayout {
            objectName: "loginRow"
            Layout.fillWidth: true
            columns: box.loginFits ? 2 : 1
            columnSpacing: box.gap
            rowSpacing: box.gap
            SideNavInput {
                id: userName
                objectName: "userNameInput"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                hint: "Enter user name"
                uiScale: box.uiScale
                text: box.backend ? box.backend.userName : ""
                onEdited: (value) => { if (box.backend) box.backend.userName = value }
                onAccepted: box.authenticate()
            }
            SideNavInput {
                id: token
                objectName: "tokenInput"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                hint: "Enter PAT"
                obscured: true
                uiScale: box.uiScale
                text: box.backend ? box.backend.token : ""
                onEdited: (value) => { if (box.backend) box.backend.token = value }
                onAccepted: box.authenticate()
            }
        }

        // The address and the found devices share the row evenly where both hints fit; else the
        // found devices take a row of their own under the address and the refresh button.
        GridLayout {
            objectName: "addressRow"
            Layout.fillWidth: true
            visible: !box.isLocal
            columnSpacing: box.gap
            rowSpacing: box.gap
            SideNavInput {
                id: ipAddress
                objectName: "ipAddressInput"
                Layout.row: 0
                Layout.column: 0
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: box.leastFieldWidth
                hint: "Enter IP Address"
                uiScale: box.uiScale
                text: box.backend ? box.backend.address : ""
                onEdited: (value) => { if (box.backend) box.backend.address = value }
                onAccepted: box.authenticate()
            }
            Dropdown {
                id: foundDevices
                objectName: "foundDeviceDropdown"
                Layout.row: box.addressFits ? 0 : 1
                Layout.column: box.addressFits ? 1 : 0
                Layout.columnSpan: box.addressFits ? 1 : 2
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: box.leastFieldWidth
                Layout.preferredHeight: HomeLayout.touchHeight(box.uiScale)
                uiScale: box.uiScale
                fontSize: Math.round(13 * box.uiScale)
                hint: "Select found device"
                values: box.session ? box.session.discoveredDeviceNames : []
                colorBackground: AppConfig.secondaryLight
                colorDropdown: AppConfig.secondaryLight
                colorText: AppConfig.tertiaryBlack
                onChanged: (value) => {
                    const address = box.session.discoveredDevices[value]
                    if (box.backend)
                        box.backend.address = address !== undefined ? address : ""
                }
            }
            IconButton {
                id: refreshButton
                objectName: "refreshButton"
                Layout.row: 0
                Layout.column: box.addressFits ? 2 : 1
                accessibleName: DeviceDiscovery.running ? "Looking for devices" : "Look for devices again"
                iconName: "refresh"
                iconSize: 20
                iconColor: "white"
                // Turns while a look-up runs; it takes 5 s and would otherwise show nothing at all.
                RotationAnimation on rotation {
                    running: DeviceDiscovery.running
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    onStopped: refreshButton.rotation = 0
                }
                onClicked: DeviceDiscovery.serviceDiscovery()
            }
        }
        Text {
            objectName: "noDeviceFound"
            Layout.fillWidth: true
            visible: !box.isLocal && DeviceDiscovery.foundNothing && !DeviceDiscovery.running
                     && (!box.session || box.session.discoveredDeviceNames.length === 0)
            text: "No device found on the local network."
            color: AppConfig.primaryWhite
            font.pixelSize: Math.round(13 * box.uiScale)
            wrapMode: Text.Wrap
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: HomeLayout.touchHeight(box.uiScale)

            // Made while a connection is under way only: it is not on the first frame, and it would cost
            // the start a control type of its own.
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: cancelButton.left
                anchors.rightMargin: box.gap
                active: box.connecting
                sourceComponent: ProgressBar {
                    objectName: "connectProgress"
                    indeterminate: true
                    Material.accent: AppConfig.primaryPink
                }
            }
            // A connection that does not come up can be given up without waiting for its deadline.
            FlatButton {
                id: cancelButton
                objectName: "cancelConnectButton"
                anchors.right: parent.right
                height: parent.height
                visible: box.connecting
                topInset: 0
                bottomInset: 0
                text: "Cancel"
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                font.pixelSize: Math.round(14 * box.uiScale)
                Material.background: AppConfig.primaryBlue
                Material.foreground: AppConfig.primaryWhite
                onClicked: box.cp.cancelConnection()
            }
            Row {
                objectName: "connectButtons"
                anchors.fill: parent
                visible: !box.connecting
                spacing: box.gap
                FlatButton {
                    id: mainButton
                    objectName: "mainButton"
                    width: parent.width
                    height: parent.height
                    topInset: 0
                    bottomInset: 0
                    text: box.isLocal ? "Authenticate" : "Connect"
                    font.weight: Font.DemiBold
                    font.capitalization: Font.MixedCase
                    font.pixelSize: Math.round(14 * box.uiScale)
                    Material.background: AppConfig.primaryBlue
                    Material.foreground: AppConfig.primaryWhite
                    onClicked: box.authenticate()
                }
            }
        }

        // On a row of its own: beside "Connect" the label would be cut off in the narrow panel. Made
        // while it is offered only.
        Loader {
            id: privateNetwork
            Layout.fillWidth: true
            Layout.preferredHeight: HomeLayout.touchHeight(box.uiScale)
            visible: active
            active: box.privateNetworkShown && !box.connecting
            sourceComponent: FlatButton {
                objectName: "privateNetworkButton"
                topInset: 0
                bottomInset: 0
                text: "Private network"
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                Material.background: AppConfig.primaryBlue
                Material.foreground: AppConfig.primaryWhite
            }
        }
        Binding {
            target: privateNetwork.item
            property: "font.pixelSize"
            value: Math.round(14 * box.uiScale)
        }
        Connections {
            target: privateNetwork.item
            function onClicked() { box.cp.createReverseTunnel() }
        }
    }
}
