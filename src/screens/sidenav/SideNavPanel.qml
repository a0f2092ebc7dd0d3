pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// The full device panel: title, then the device controls (or, in the web page, how to get the app).
Rectangle {
    id: panel
    objectName: "fullSideNav"
    property ContainerProvider cp: null
    property SideNavBackend backend: null
    property bool isLocal: false
    property bool isWebPage: false
    property real uiScale: 1
    property var openUrl: function(url) { Qt.openUrlExternally(url) }
    readonly property real pad: Math.round(12 * uiScale)
    readonly property DeviceState device: cp ? cp.device : null
    readonly property bool connected: device ? device.connected : false
    readonly property alias connectBox: connectBox

    signal nameTapped(string name)
    signal configureRequested(string name)

    color: AppConfig.secondaryMedium

    // Taps on the panel stay on it (inside the drawer they must not reach the shade).
    MouseArea {
        anchors.fill: parent
        onWheel: (wheel) => wheel.accepted = false
    }

    Label {
        id: title
        objectName: "sideNavTitle"
        x: panel.pad
        y: panel.pad
        width: panel.width - 2 * panel.pad
        text: "Device Information"
        color: AppConfig.tertiaryBlack
        font.bold: true
        font.pixelSize: Math.round(18 * panel.uiScale)
        elide: Text.ElideRight
    }

    Flickable {
        id: area
        objectName: "deviceArea"
        anchors.top: title.bottom
        anchors.topMargin: Math.round(8 * panel.uiScale)
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + panel.pad
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: content
            x: panel.pad
            width: area.width - 2 * panel.pad
            spacing: Math.round(6 * panel.uiScale)

            // Web page: download instructions instead of the device controls.
            Repeater {
                model: panel.isWebPage && panel.backend ? panel.backend.webInstructions : []
                delegate: SideNavSection {
                    id: webSection
                    required property var modelData
                    objectName: "webSection_" + modelData.title
                    Layout.fillWidth: true
                    title: modelData.title
                    closedColor: AppConfig.secondaryLight
                    uiScale: panel.uiScale
                    Repeater {
                        model: webSection.modelData.lines
                        delegate: Row {
                            id: line
                            required property var modelData
                            Layout.leftMargin: Math.round(8 * panel.uiScale)
                            Label {
                                text: line.modelData.text
                                color: AppConfig.tertiaryBlack
                                font.pixelSize: Math.round(14 * panel.uiScale)
                            }
                            Label {
                                id: link
                                objectName: "link"
                                visible: line.modelData.link !== ""
                                text: "[click here]"
                                color: AppConfig.tertiaryBlack
                                font.underline: true
                                font.pixelSize: Math.round(14 * panel.uiScale)
                                property string url: line.modelData.link
                                Accessible.role: Accessible.Link
                                Accessible.name: line.modelData.text + " " + text
                                Accessible.onPressAction: {
                                    const open = panel.openUrl
                                    open(link.url)
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: {
                                        // Through a local: a var property is not known to be a function.
                                        const open = panel.openUrl
                                        open(link.url)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            SideNavSection {
                objectName: "connectSection"
                Layout.fillWidth: true
                visible: !panel.isWebPage
                title: "Connect to device"
                expanded: true
                uiScale: panel.uiScale
                ConnectSection {
                    id: connectBox
                    Layout.fillWidth: true
                    cp: panel.cp
                    backend: panel.backend
                    isLocal: panel.isLocal
                    uiScale: panel.uiScale
                }
            }

            SideNavSection {
                objectName: "bootMediumSection"
                Layout.fillWidth: true
                visible: !panel.isWebPage && panel.connected
                title: "Boot medium"
                uiScale: panel.uiScale
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: Math.max(Math.round(36 * panel.uiScale), bootMedium.implicitHeight + 12)
                    radius: 6
                    color: AppConfig.secondaryLight
                    Label {
                        id: bootMedium
                        objectName: "bootMediumText"
                        anchors.verticalCenter: parent.verticalCenter
                        x: Math.round(10 * panel.uiScale)
                        width: parent.width - 2 * x
                        text: panel.device ? panel.device.replicationSource : ""
                        color: AppConfig.tertiaryBlack
                        font.weight: Font.DemiBold
                        font.pixelSize: Math.round(14 * panel.uiScale)
                        wrapMode: Text.Wrap
                    }
                }
            }

            SideNavSection {
                objectName: "networkSection"
                Layout.fillWidth: true
                visible: !panel.isWebPage && panel.connected
                title: "Network Interfaces"
                uiScale: panel.uiScale
                Label {
                    objectName: "noAddresses"
                    Layout.fillWidth: true
                    visible: addressRows.count === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: "IP addresses can't be fetched."
                    color: AppConfig.tertiaryBlack
                    font.pixelSize: Math.round(14 * panel.uiScale)
                }
                PanelRows {
                    id: addressRows
                    objectName: "addressList"
                    Layout.fillWidth: true
                    flickable: area
                    scrolled: content
                    rowHeight: Math.round(34 * panel.uiScale)
                    spacing: Math.round(6 * panel.uiScale)
                    model: panel.device ? panel.device.ipAddressModel : null
                    delegate: Rectangle {
                        id: addressRow
                        required property string name
                        required property string value
                        objectName: "addressRow_" + name
                        width: addressRows.width
                        height: addressRows.rowHeight
                        radius: 4
                        color: AppConfig.secondaryLight
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            x: Math.round(10 * panel.uiScale)
                            width: parent.width - 2 * x
                            spacing: Math.round(8 * panel.uiScale)
                            Label {
                                id: bullet
                                anchors.verticalCenter: parent.verticalCenter
                                text: "\u2022"
                                color: AppConfig.primaryPinkShade
                                font.pixelSize: Math.round(16 * panel.uiScale)
                            }
                            // One line in a row of fixed height: a long address shrinks a little,
                            // then is cut, and the whole of it shows on hover.
                            Label {
                                id: addressLine
                                objectName: "addressText"
                                width: parent.width - bullet.width - parent.spacing
                                height: addressRow.height
                                verticalAlignment: Text.AlignVCenter
                                text: addressRow.name + " : " + addressRow.value
                                color: AppConfig.tertiaryBlack
                                font.weight: Font.Medium
                                font.pixelSize: Math.round(14 * panel.uiScale)
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: Math.round(11 * panel.uiScale)
                                elide: Text.ElideRight
                                ToolTip.visible: addressLine.truncated && addressHover.hovered
                                ToolTip.text: addressLine.text
                                HoverHandler {
                                    id: addressHover
                                }
                            }
                        }
                    }
                }
                TunnelButton {
                    objectName: "createTunnelButton"
                    Layout.fillWidth: true
                    tunnel: panel.cp ? panel.cp.tunnel : null
                    backend: panel.backend
                    uiScale: panel.uiScale
                }
            }

            SideNavSection {
                objectName: "containersSection"
                Layout.fillWidth: true
                visible: !panel.isWebPage && panel.connected
                title: "Device Containers"
                expanded: true
                uiScale: panel.uiScale
                Label {
                    objectName: "noContainers"
                    Layout.fillWidth: true
                    visible: containerRows.count === 0
                    horizontalAlignment: Text.AlignHCenter
                    text: "No installed containers found."
                    color: AppConfig.tertiaryBlack
                    font.pixelSize: Math.round(14 * panel.uiScale)
                }
                PanelRows {
                    id: containerRows
                    objectName: "installedList"
                    Layout.fillWidth: true
                    flickable: area
                    scrolled: content
                    rowHeight: Math.round(44 * panel.uiScale)
                    spacing: Math.round(6 * panel.uiScale)
                    model: panel.device ? panel.device.installedModel : null
                    delegate: DeviceContainerRow {
                        required shortName
                        required running
                        width: containerRows.width
                        height: containerRows.rowHeight
                        cp: panel.cp
                        uiScale: panel.uiScale
                        onNameTapped: (name) => panel.nameTapped(name)
                        onConfigureRequested: (name) => panel.configureRequested(name)
                    }
                }
            }
        }
    }
}
