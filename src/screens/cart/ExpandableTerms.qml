import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// One licence term: its heading, and its text unfolded by the arrow. The text is downloaded
// when the element is first shown.
Column {
    id: term
    objectName: "expandableTerms"
    property string title: ""
    property string url: ""
    property bool expanded: false
    readonly property alias content: licence.content
    // The download ended, with or without a text.
    readonly property alias loaded: licence.finished
    readonly property alias arrow: arrow
    property real uiScale: 1

    function fetchLicenseContent() { licence.fetchLicenseContent() }

    LicenseContent {
        id: licence
        url: term.url
    }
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
                iconName: "arrow_drop_down"
                iconSize: Math.round(28 * term.uiScale)
                iconColor: AppConfig.tertiaryBlack
                onClicked: term.expanded = !term.expanded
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
        text: licence.content
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppConfig.primaryWhite
        font.pixelSize: Math.round(13 * term.uiScale)
    }
}
