import QtQuick
import QtQuick.Controls
import Orvale

// The transient bar at the bottom of the window, drawing the current notice of its queue.
Item {
    id: bar
    objectName: "noticeBar"
    property NoticeQueue queue: Notices.bars
    property real uiScale: 1
    // The null notice (no text) while there is no queue.
    readonly property notice notice: queue ? queue.current : Notices.none
    readonly property bool shown: queue !== null && queue.showing
    readonly property string text: notice.text
    readonly property color background: notice.background
    readonly property color foreground: notice.foreground
    readonly property bool centered: notice.centered
    readonly property string url: notice.url

    anchors.left: parent.left
    anchors.right: parent.right
    height: box.height
    y: shown ? parent.height - height : parent.height
    visible: text !== "" && y < parent.height
    Behavior on y { NumberAnimation { duration: bar.queue ? bar.queue.exitMs : 250; easing.type: Easing.OutCubic } }

    Rectangle {
        id: box
        width: parent.width
        height: label.implicitHeight + Math.round(28 * bar.uiScale)
        color: bar.background
        // Announced by screen readers as it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: bar.text
        Accessible.ignored: !bar.visible

        Label {
            id: label
            objectName: "noticeLabel"
            anchors.verticalCenter: parent.verticalCenter
            x: Math.round(24 * bar.uiScale)
            width: parent.width - 2 * x
            text: bar.text
            textFormat: Text.PlainText
            color: bar.foreground
            font.weight: Font.Medium
            font.pixelSize: Math.round(15 * bar.uiScale)
            wrapMode: Text.Wrap
            lineHeight: 1.15
            horizontalAlignment: bar.centered ? Text.AlignHCenter : Text.AlignLeft
        }
        // A notice with a link opens it; the notice stays until its time runs out.
        MouseArea {
            anchors.fill: parent
            enabled: bar.url !== ""
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: Qt.openUrlExternally(bar.url)
        }
    }
}
