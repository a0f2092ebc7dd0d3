pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Orvale

// Shown when a connected device never reported its architecture; closes itself after 10 seconds.
Dialog {
    id: dialog
    objectName: "unsupportedDeviceDialog"
    property real uiScale: 1
    property int closeAfterMs: ContainerProvider.unsupportedDeviceCloseMs

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    padding: Math.round(16 * uiScale)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: closeTimer.restart()
    onClosed: closeTimer.stop()

    Timer {
        id: closeTimer
        interval: dialog.closeAfterMs
        onTriggered: dialog.close()
    }

    background: Rectangle {
        color: "black"
        radius: 8
    }

    // The ids live in an inline component, so that contentItem stays deferred.
    component Card: Rectangle {
        readonly property real margin: Math.round(28 * dialog.uiScale)
        implicitWidth: Math.min(Math.max(titleLabel.implicitWidth, linkLabel.implicitWidth),
                                (dialog.parent ? dialog.parent.width : 800) * 0.8 - 2 * margin) + 2 * margin
        implicitHeight: content.implicitHeight + 2 * margin
        radius: 18
        color: "#D32F2F"

        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 2 * parent.margin
            spacing: Math.round(14 * dialog.uiScale)

            MaterialIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "error"
                size: Math.round(72 * dialog.uiScale)
                color: "white"
            }
            Label {
                id: titleLabel
                objectName: "unsupportedText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: ContainerProvider.unsupportedDeviceText
                color: AppConfig.tertiaryBlack
                font.bold: true
                font.pixelSize: Math.round(24 * dialog.uiScale)
            }
            Label {
                id: linkLabel
                objectName: "unsupportedLink"
                anchors.horizontalCenter: parent.horizontalCenter
                text: ContainerProvider.unsupportedDeviceLinkText
                color: AppConfig.primaryWhite
                font.italic: true
                font.pixelSize: Math.round(13 * dialog.uiScale)
                activeFocusOnTab: true
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.onPressAction: ContainerProvider.openDocumentation()
                Keys.onReturnPressed: ContainerProvider.openDocumentation()
                MouseArea {
                    anchors.fill: parent
                    cursorShape: AppConfig.isLocal ? Qt.ArrowCursor : Qt.PointingHandCursor
                    onClicked: ContainerProvider.openDocumentation()
                }
            }
        }
    }

    contentItem: Card {}
}
