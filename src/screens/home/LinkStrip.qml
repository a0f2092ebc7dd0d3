import QtQuick
import QtQuick.Controls
import Orvale

// The state of the device link; green once logged in.
Rectangle {
    id: strip
    objectName: "linkStrip"
    property bool connected: ContainerProvider.connected
    property bool authenticated: ContainerProvider.authenticated
    property string architecture: ContainerProvider.architecture
    property string version: ContainerProvider.version
    property real uiScale: 1
    readonly property string text: HomeRules.linkStripText(connected, authenticated, architecture, version)

    color: HomeRules.linkStripColor(authenticated)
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
