pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// The additional licence terms of an installation; only "Accept" answers true.
Dialog {
    id: dialog
    objectName: "additionalLicenseDialog"
    property real uiScale: 1
    // [{title, url}] in table order.
    property var terms: []
    property bool answer: false
    property var answerCallback: null

    // Opens over the window and calls `done(answer)` once it is closed.
    function additionalLicenseAlert(table, done) {
        if (opened || visible)
            finish()
        const previous = Array.from(termStates)
        termStates = table.map(t => termStateComponent.createObject(dialog, { url: t.url }))
        for (const state of previous)
            state.destroy()
        terms = table
        answer = false
        answerCallback = done
        open()
    }
    function acceptTerms() {
        answer = true
        close()
    }
    function dismissTerms() { close() }
    function finish() {
        const done = answerCallback
        answerCallback = null
        if (done)
            done(answer)
    }

    modal: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: CartLayout.termsDialogWidth(parent ? parent.width : 800)
    height: (parent ? parent.height : 600) * 0.8
    padding: Math.round(16 * uiScale)
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: finish()

    Overlay.modal: Rectangle { color: Qt.rgba(1, 1, 1, 0.1) }
    background: Rectangle {
        color: AppConfig.secondaryDark
        radius: 10
    }

    // One text and folding state per term for as long as the table is shown: the list's rows come
    // and go with scrolling. Made before the rows, so that every row finds its own.
    property list<QtObject> termStates
    Component {
        id: termStateComponent
        LicenseContent {
            property bool expanded: false
        }
    }

    // The ids live in an inline component, so that contentItem stays deferred.
    component Confirmation: Rectangle {
        implicitHeight: confirmLabel.implicitHeight + Math.round(16 * dialog.uiScale)
        color: AppConfig.secondaryDark
        Label {
            id: confirmLabel
            objectName: "termsConfirmation"
            anchors.centerIn: parent
            width: parent.width * 0.9
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "By clicking \"Accept\", you confirm that you read and understood all of the above terms and conditions"
            color: AppConfig.primaryWhite
            font.weight: Font.Medium
            font.pixelSize: Math.round(14 * dialog.uiScale)
        }
    }

    contentItem: ColumnLayout {
        spacing: Math.round(12 * dialog.uiScale)

        Label {
            objectName: "termsDialogTitle"
            text: "Additional License Terms"
            color: AppConfig.primaryWhite
            font.weight: Font.Bold
            font.pixelSize: Math.round(22 * dialog.uiScale)
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: -dialog.padding
            Layout.rightMargin: -dialog.padding
            height: 2
            color: AppConfig.secondaryLight
        }
        ListView {
            objectName: "termsList"
            highlightFollowsCurrentItem: false
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Math.round(8 * dialog.uiScale)
            model: dialog.terms
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: ExpandableTerms {
                required property var modelData
                required property int index
                width: ListView.view.width
                title: modelData.title
                licence: index < dialog.termStates.length ? dialog.termStates[index] : null
                uiScale: dialog.uiScale
            }
        }
        Confirmation {
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Math.round(12 * dialog.uiScale)
            CartPill {
                objectName: "dismissButton"
                text: "Dismiss"
                uiScale: dialog.uiScale
                onPressedActive: dialog.dismissTerms()
            }
            CartPill {
                objectName: "acceptButton"
                text: "Accept"
                uiScale: dialog.uiScale
                onPressedActive: dialog.acceptTerms()
            }
        }
    }
}
