import QtQuick
import QtTest
import Orvale

TestCase {
    id: tc
    name: "Notices"
    when: windowShown
    visible: true
    width: 1200
    height: 700

    NoticeHost {
        id: host
        anchors.fill: parent
    }
    Item {
        id: panel
        x: 900
        width: 300
        height: parent.height
    }

    Component { id: dialogComponent; UnsupportedDeviceDialog { } }

    function init() {
        Notices.bars.clear()
        Notices.floating.clear()
        Notices.sidePanelShown = true
        host.floatingArea = panel
    }

    function test_device_errors_bar() {
        ContainerProvider.displayErrors(["Disk full", "No route to registry"])
        const bar = host.bar
        tryCompare(bar, "y", host.height - bar.height)
        verify(bar.visible)
        compare(findChild(bar, "noticeLabel").text, "• Disk full\n• No route to registry")
        verify(Qt.colorEqual(bar.background, AppConfig.tertiaryYellow))
        verify(Qt.colorEqual(findChild(bar, "noticeLabel").color, AppConfig.tertiaryBlack))
        compare(findChild(bar, "noticeLabel").lineCount, 2)
        // Four seconds, then it leaves.
        wait(3500)
        verify(Notices.bars.showing)
        tryCompare(Notices.bars, "showing", false, 1500)
        tryCompare(bar, "visible", false, 1000)
    }

    function test_update_notice_is_blue_centred_and_ten_seconds() {
        Notices.post(HomeRules.updateNotice())
        const bar = host.bar
        compare(Notices.bars.current.durationMs, 10000)
        verify(Qt.colorEqual(bar.background, AppConfig.primaryBlue))
        const label = findChild(bar, "noticeLabel")
        compare(label.text, "A new version is available - Click here to download.")
        verify(Qt.colorEqual(label.color, AppConfig.primaryWhite))
        compare(label.horizontalAlignment, Text.AlignHCenter)
        wait(4500)
        verify(Notices.bars.showing)
    }

    // A blue bar with the given text and time.
    function shortNotice(text) {
        let n = HomeRules.updateNotice()
        n.text = text
        n.durationMs = 300
        return n
    }

    function test_notices_queue_behind_each_other() {
        Notices.post(shortNotice("one"))
        Notices.post(shortNotice("two"))
        compare(findChild(host.bar, "noticeLabel").text, "one")
        tryCompare(findChild(host.bar, "noticeLabel"), "text", "two", 2000)
    }

    function test_floating_notice_over_the_panel() {
        ContainerProvider.showSidNavMsg("orvale-ntp-server was started")
        compare(Notices.floating.current.durationMs, 2000)
        const f = host.floating
        verify(Qt.colorEqual(findChild(f, "floatingLabel").parent.color, Notices.floatingGreen))
        verify(Qt.colorEqual(findChild(f, "floatingLabel").color, "white"))
        // Slides in over one second, inside the panel's column.
        tryCompare(f, "y", panel.height - f.height - f.margin, 1500)
        verify(f.x >= panel.x && f.x + f.width <= panel.x + panel.width)
        tryCompare(Notices.floating, "showing", false, 2500)
    }

    function test_floating_notice_dropped_without_panel() {
        Notices.sidePanelShown = false
        ContainerProvider.showSidNavMsg("x was stopped.")
        compare(Notices.floating.pending, 0)
        verify(!host.floating.visible)
    }

    function test_unsupported_device_dialog_closes_itself() {
        const dialog = createTemporaryObject(dialogComponent, tc, { closeAfterMs: 400 })
        compare(createTemporaryObject(dialogComponent, tc).closeAfterMs, 10000)
        dialog.open()
        tryCompare(dialog, "opened", true)
        compare(findChild(dialog.contentItem, "unsupportedText").text, "The base image doesn't support Orvale launcher.")
        compare(findChild(dialog.contentItem, "unsupportedLink").text, "Click here to learn how to update the base image")
        verify(findChild(dialog.contentItem, "unsupportedLink").font.italic)
        tryCompare(dialog, "visible", false, 1500)
    }
}
