import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// One licence term: its heading, and its text unfolded by the arrow. The text and the folding
// belong to `licence`, which the dialog keeps while it is open, so that a row scrolled away and
// back neither folds again nor downloads again. The text is downloaded when first shown.
Column {
    id: term
    objectName: "expandableTerms"
    property string title: ""
    // A LicenseContent with an `expanded` property.
    property var licence: null
    readonly property bool expanded: licence ? licence.expanded : false
    readonly property string content: licence ? licence.content : ""
    // The download ended, with or without a text.
    readonly property bool loaded: licence ? licence.finished : false
    readonly property alias arrow: arrow
    property real uiScale: 1

    function fetchLicenseContent() {
        if (licence)
            licence.fetchLicenseContent()
    }
    onLicenceChanged: fetchLicenseContent()
    Component.onCompleted: fetchLicenseContent()

    Rectangle {
        width: term.width
        implicitHeight: Math.max(titleLabel.implicitHeight, arrow.implicitHeight) + Math.round(12 * term.uiScale)
        height: implicitHeight
        color: Qt.rgba(1, 1, 1, 0.2)
        radius: 4
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Math.round(10 * term.uiScale)
            anchors.rightMargin: Math.round(4 * term.uiScale)
            Label {
                id: titleLabel
                objectName: "termTitle"
                Layout.fillWidth: true
                text: term.title
                wrapMode: Text.Wrap
                color: AppConfig.tertiaryBlack
                font.weight: Font.Medium
                font.pixelSize: Math.round(15 * term.uiScale)
            }
            IconButton {
                id: arrow
                objectName: "termArrow"
                accessibleName: (term.expanded ? "Hide " : "Show ") + term.title
                iconName: "arrow_drop_down"
                iconSize: Math.round(28 * term.uiScale)
                iconColor: AppConfig.tertiaryBlack
                onClicked: {
                    if (term.licence)
                        term.licence.expanded = !term.licence.expanded
                }
            }
        }
    }
    Label {
        objectName: "termContent"
        visible: term.expanded
        width: term.width
        topPadding: Math.round(8 * term.uiScale)
        bottomPadding: Math.round(8 * term.uiScale)
        leftPadding: Math.round(10 * term.uiScale)
        rightPadding: leftPadding
        text: term.content
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppConfig.primaryWhite
        font.pixelSize: Math.round(13 * term.uiScale)
    }
}
