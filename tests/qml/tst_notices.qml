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

    // When each queue's notice last appeared, and for how long each notice that left was shown.
    // Durations are measured from the moment a notice appeared, so a slow machine that stretches the
    // checks in between cannot make a notice look too short.
    property real barShownAt: 0
    property var barLasted: []
    property real floatingShownAt: 0
    property var floatingLasted: []
    // Generous limit for what only has to happen eventually (animations, timers) under load.
    readonly property int eventually: 15000

    Connections {
        target: Notices.bars
        function onShowingChanged() {
            if (Notices.bars.showing)
                tc.barShownAt = Date.now()
            else if (tc.barShownAt > 0)
                tc.barLasted = tc.barLasted.concat([Date.now() - tc.barShownAt])
        }
    }
    Connections {
        target: Notices.floating
        function onShowingChanged() {
            if (Notices.floating.showing)
                tc.floatingShownAt = Date.now()
            else if (tc.floatingShownAt > 0)
                tc.floatingLasted = tc.floatingLasted.concat([Date.now() - tc.floatingShownAt])
        }
    }

    function init() {
        Notices.bars.clear()
        Notices.floating.clear()
        Notices.sidePanelShown = true
        host.floatingArea = panel
        barShownAt = floatingShownAt = 0
        barLasted = []
        floatingLasted = []
    }

    // A notice that left was shown at least `ms`. Qt's default timers may fire up to 5 % early, and
    // Date.now() counts whole milliseconds.
    function verifyLasted(lasted, ms) {
        verify(lasted !== undefined, "the notice left")
        verify(lasted >= ms * 0.95 - 1, "shown for " + lasted + " ms, expected " + ms)
    }

    function test_device_errors_bar() {
        ContainerProvider.displayErrors(["Disk full", "No route to registry"])
        verify(Notices.bars.showing)
        compare(Notices.bars.current.durationMs, 4000)
        const bar = host.bar
        tryCompare(bar, "y", host.height - bar.height, eventually)
        verify(bar.visible)
        compare(findChild(bar, "noticeLabel").text, "• Disk full\n• No route to registry")
        verify(Qt.colorEqual(bar.background, AppConfig.tertiaryYellow))
        verify(Qt.colorEqual(findChild(bar, "noticeLabel").color, AppConfig.tertiaryBlack))
        compare(findChild(bar, "noticeLabel").lineCount, 2)
        // Four seconds from the moment it appeared, then it leaves.
        tryCompare(Notices.bars, "showing", false, eventually)
        compare(barLasted.length, 1)
        verifyLasted(barLasted[0], 4000)
        tryCompare(bar, "visible", false, eventually)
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
        // Past the default four seconds it is still there. Load may stretch the wait; what counts is
        // how long the notice stayed from the moment it appeared.
        wait(4500)
        if (Notices.bars.showing)
            verify(Date.now() - barShownAt >= 4500)
        else
            verifyLasted(barLasted[0], 10000)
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
        tryCompare(findChild(host.bar, "noticeLabel"), "text", "two", eventually)
        verifyLasted(barLasted[0], 300)
    }

    // WCAG 2 contrast of two opaque colours.
    function contrast(a, b) {
        const channel = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        const lum = c => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
        const la = lum(a), lb = lum(b)
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
    }

    function test_floating_notice_over_the_panel() {
        ContainerProvider.showSidNavMsg("orvale-ntp-server was started")
        compare(Notices.floating.current.durationMs, 2000)
        const f = host.floating
        verify(Qt.colorEqual(findChild(f, "floatingLabel").parent.color, Notices.floatingGreen))
        verify(Qt.colorEqual(findChild(f, "floatingLabel").color, "white"))
        verify(contrast(findChild(f, "floatingLabel").color, findChild(f, "floatingLabel").parent.color) >= 4.5)
        // Slides in over one second, inside the panel's column.
        compare(Notices.floatingSlideMs, 1000)
        tryCompare(f, "y", panel.height - f.height - f.margin, eventually)
        verify(f.x >= panel.x && f.x + f.width <= panel.x + panel.width)
        tryCompare(Notices.floating, "showing", false, eventually)
        verifyLasted(floatingLasted[0], 2000)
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
        tryCompare(dialog, "visible", false, eventually)
    }
}
