import QtQuick
import QtQuick.Controls
import Orvale

// The state of the device link; green once logged in.
Rectangle {
    id: strip
    objectName: "linkStrip"
    property bool connected: ContainerProvider.device.connected
    property bool authenticated: ContainerProvider.session.authenticated
    property string architecture: ContainerProvider.device.architecture
    property string version: ContainerProvider.device.version
    property real uiScale: 1
    readonly property string text: status.linkStripText

    HomeHeaderBackend {
        id: status
        connected: strip.connected
        authenticated: strip.authenticated
        architecture: strip.architecture
        version: strip.version
    }

    color: status.linkStripColor
    border.color: color
    border.width: 1
    radius: 4
    implicitHeight: label.implicitHeight + Math.round(10 * uiScale)

    Label {
        id: label
        objectName: "linkStripLabel"
        anchors.centerIn: parent
        width: parent.width - 16
        horizontalAlignment: Text.AlignHCenter
        text: strip.text
        color: AppConfig.tertiaryBlack
        font.weight: Font.Medium
        font.pixelSize: Math.round(15 * strip.uiScale)
        elide: Text.ElideRight
    }
}
