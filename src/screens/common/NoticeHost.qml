import QtQuick
import Orvale

// Draws every notice of the window: the bars at the bottom and the floating side-panel notices.
Item {
    id: host
    objectName: "noticeHost"
    property real uiScale: 1
    // Where floating notices appear (the device panel); the right part of the window when none.
    property Item floatingArea: null
    readonly property alias bar: bar
    readonly property alias floating: floating

    function floatingRect() {
        if (!floatingArea || floatingArea.width <= 0)
            return Qt.rect(width * 0.7, 0, width * 0.3, height)
        const p = floatingArea.mapToItem(host, 0, 0)
        return Qt.rect(p.x, p.y, floatingArea.width, floatingArea.height)
    }

    z: 1000

    NoticeBar {
        id: bar
        uiScale: host.uiScale
    }

    FloatingNotice {
        id: floating
        uiScale: host.uiScale
        Connections {
            target: Notices.floating
            function onCurrentChanged() { floating.area = host.floatingRect() }
        }
    }
}
