import QtQuick
import QtQuick.Controls
import Orvale

// The green notice that slides in at the bottom over the device panel; a vertical swipe dismisses it.
Item {
    id: floating
    objectName: "floatingNotice"
    property NoticeQueue queue: Notices.floating
    property real uiScale: 1
    // The area it floats over; the whole host when none.
    property rect area: Qt.rect(0, 0, parent ? parent.width : 0, parent ? parent.height : 0)
    // The null notice (no text) while there is no queue.
    readonly property notice notice: queue ? queue.current : Notices.none
    readonly property bool shown: queue !== null && queue.showing
    readonly property string text: notice.text
    readonly property real margin: Math.round(12 * uiScale)

    x: area.x + margin
    width: Math.max(0, area.width - 2 * margin)
    height: box.height
    y: shown && !drag.active ? area.y + area.height - height - margin : area.y + area.height + margin
    visible: text !== "" && y < area.y + area.height + margin
    Behavior on y {
        enabled: !drag.active
        NumberAnimation { duration: Notices.floatingSlideMs; easing.type: Easing.InOutCubic }
    }

    Rectangle {
        id: box
        width: parent.width
        height: label.implicitHeight + Math.round(24 * floating.uiScale)
        radius: 6
        color: floating.notice.background
        Accessible.role: Accessible.AlertMessage
        Accessible.name: floating.text
        Accessible.ignored: !floating.visible

        Label {
            id: label
            objectName: "floatingLabel"
            anchors.centerIn: parent
            width: parent.width - Math.round(32 * floating.uiScale)
            text: floating.text
            textFormat: Text.PlainText
            color: floating.notice.foreground
            font.weight: Font.Medium
            font.pixelSize: Math.round(15 * floating.uiScale)
            wrapMode: Text.Wrap
        }
    }

    DragHandler {
        id: drag
        target: null
        yAxis.enabled: true
        xAxis.enabled: false
        onActiveChanged: {
            if (!active && Math.abs(translation.y) > floating.height / 3)
                floating.queue.dismiss()
        }
    }
    transform: Translate { y: drag.active ? drag.translation.y : 0 }
}
