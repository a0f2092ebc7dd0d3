import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvale

// Covers the card area while the catalog loads, so nobody acts on a stale or empty list, and says
// why a load failed, with a way to try again.
Rectangle {
    id: status
    objectName: "catalogLoadStatus"
    property real uiScale: 1
    readonly property bool loading: ContainerProvider.catalog.loading === true
    readonly property string error: ContainerProvider.catalog.loadError ?? ""

    visible: loading || error !== ""
    color: AppConfig.secondaryDark

    Accessible.role: Accessible.StatusBar
    Accessible.name: loading ? "Loading containers..." : error

    // Taps and wheel turns stop here instead of reaching the list below.
    MouseArea {
        anchors.fill: parent
        onWheel: (wheel) => wheel.accepted = true
    }

    Column {
        anchors.centerIn: parent
        width: parent.width * 0.8
        spacing: Math.round(14 * status.uiScale)

        BusyIndicator {
            objectName: "catalogBusy"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: status.loading
            running: status.loading
            Material.accent: AppConfig.primaryPink
        }
        Label {
            objectName: "catalogLoadText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: status.loading ? "Loading containers..." : status.error
            color: AppConfig.primaryWhite
            font.pixelSize: Math.round(16 * status.uiScale)
        }
        // Made once a load failed: the start, which always begins with a load, does without it.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            height: HomeLayout.touchHeight(status.uiScale)
            visible: active
            active: !status.loading && status.error !== ""
            sourceComponent: Button {
                objectName: "catalogRetryButton"
                text: "Try again"
                font.capitalization: Font.MixedCase
                Material.background: AppConfig.primaryBlue
                Material.foreground: AppConfig.primaryWhite
                onClicked: ContainerProvider.getContainers()
            }
        }
    }
}
