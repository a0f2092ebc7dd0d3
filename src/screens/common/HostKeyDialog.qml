pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A device showed another SSH host key than the one remembered. Open while the prompt is pending;
// closing it any other way than by "Forget the old key" cancels.
Dialog {
    id: dialog
    objectName: "hostKeyDialog"
    property real uiScale: 1
    // A HostKeyPrompt (untyped, so that tests can hand in a stand-in).
    property var prompt: ContainerProvider.hostKeyPrompt
    readonly property bool pending: dialog.prompt ? dialog.prompt.pending : false
    readonly property string address: dialog.prompt ? dialog.prompt.address : ""
    readonly property string fingerprint: dialog.prompt ? dialog.prompt.fingerprint : ""

    function forgetOldKey() { dialog.prompt.forgetHostKey() }
    function cancel() { dialog.prompt.dismissHostKey() }

    onPendingChanged: dialog.pending ? dialog.open() : dialog.close()
    Component.onCompleted: if (dialog.pending) dialog.open()
    onClosed: if (dialog.pending) dialog.cancel()

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(Math.round(560 * uiScale), (parent ? parent.width : 800) * 0.9)
    padding: Math.round(20 * uiScale)
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: AppConfig.secondaryDark
        radius: 10
    }

    contentItem: ColumnLayout {
        spacing: Math.round(12 * dialog.uiScale)

        Label {
            Layout.fillWidth: true
            text: "The device's host key has changed"
            color: AppConfig.primaryWhite
            font.weight: Font.Bold
            font.pixelSize: Math.round(20 * dialog.uiScale)
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "hostKeyAddress"
            Layout.fillWidth: true
            text: "The device at " + dialog.address + " presented an SSH host key different from the one "
                  + "remembered for it. The operation was stopped. If the device was not reinstalled, "
                  + "someone may be intercepting the connection."
            color: AppConfig.primaryWhite
            font.pixelSize: Math.round(14 * dialog.uiScale)
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            text: "Fingerprint of the new key:"
            color: AppConfig.primaryWhite
            font.pixelSize: Math.round(14 * dialog.uiScale)
        }
        Label {
            objectName: "hostKeyFingerprint"
            Layout.fillWidth: true
            text: dialog.fingerprint
            color: AppConfig.primaryWhite
            font.family: "monospace"
            font.pixelSize: Math.round(14 * dialog.uiScale)
            wrapMode: Text.WrapAnywhere
        }
        Label {
            objectName: "hostKeyAdvice"
            Layout.fillWidth: true
            text: "\u201cForget the old key\u201d trusts exactly this key from now on; then try again."
            color: AppConfig.primaryWhite
            font.pixelSize: Math.round(14 * dialog.uiScale)
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Math.round(12 * dialog.uiScale)
            Button {
                objectName: "cancelHostKeyButton"
                text: "Cancel"
                onClicked: dialog.cancel()
            }
            Button {
                objectName: "forgetHostKeyButton"
                text: "Forget the old key"
                onClicked: dialog.forgetOldKey()
            }
        }
    }
}
