import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Orvale

// User name, token, device address or a found device, and the button that logs in.
Rectangle {
    id: box
    objectName: "connectBox"
    property var cp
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
    readonly property var device: cp ? cp.device : null
    readonly property var session: cp ? cp.session : null
    readonly property bool connecting: device ? device.connecting : false
    readonly property bool privateNetworkShown: backend ? backend.showPrivateNetwork : false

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

        RowLayout {
            Layout.fillWidth: true
            spacing: box.gap
            SideNavInput {
                id: userName
                objectName: "userNameInput"
                Layout.preferredWidth: (column.width - box.gap) / 2
                hint: "Enter user name"
                uiScale: box.uiScale
                text: box.backend ? box.backend.userName : ""
                onEdited: (value) => { if (box.backend) box.backend.userName = value }
            }
            SideNavInput {
                id: token
                objectName: "tokenInput"
                Layout.preferredWidth: (column.width - box.gap) / 2
                hint: "Enter PAT"
                obscured: true
                uiScale: box.uiScale
                text: box.backend ? box.backend.token : ""
                onEdited: (value) => { if (box.backend) box.backend.token = value }
            }
        }

        // The address and the found devices share the row evenly while both show their texts whole,
        // else the address takes a row of its own; neither's own text width (the dropdown's hint,
        // say) may push the other narrower than its least width.
        GridLayout {
            id: addressRow
            objectName: "addressRow"
            readonly property bool oneLine: ipAddress.field.implicitWidth + foundDevices.implicitWidth
                                            + refreshButton.implicitWidth + 2 * box.gap <= column.width
            Layout.fillWidth: true
            visible: !box.isLocal
            columns: oneLine ? 3 : 2
            columnSpacing: box.gap
            rowSpacing: box.gap
            SideNavInput {
                id: ipAddress
                objectName: "ipAddressInput"
                Layout.columnSpan: addressRow.oneLine ? 1 : 2
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.minimumWidth: box.leastFieldWidth
                hint: "Enter IP Address"
                uiScale: box.uiScale
                text: box.backend ? box.backend.address : ""
                onEdited: (value) => { if (box.backend) box.backend.address = value }
            }
            Dropdown {
                id: foundDevices
                objectName: "foundDeviceDropdown"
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
                accessibleName: "Look for devices again"
                iconName: "refresh"
                iconSize: 20
                iconColor: "white"
                onClicked: DeviceDiscovery.serviceDiscovery()
            }
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: HomeLayout.touchHeight(box.uiScale)

            // Made while a connection is under way only: it is not on the first frame, and it would cost
            // the start a control type of its own.
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                active: box.connecting
                sourceComponent: ProgressBar {
                    objectName: "connectProgress"
                    indeterminate: true
                    Material.accent: AppConfig.primaryPink
                }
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
