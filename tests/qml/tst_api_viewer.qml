import QtQuick
import QtQuick.Controls
import QtTest
import Orvale
import OrvaleTest

// The "View API" control of the detail screen and the API viewer over a real provider whose device
// link is fake: documents arrive as the device would publish them.
TestCase {
    id: tc
    name: "ApiViewer"
    when: windowShown
    visible: true
    width: 1300
    height: 900

    readonly property string redPng: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAADwAAAAeAQMAAABKVu8MAAAAA1BMVEX/AAAZ4gk3AAAADUlEQVQY02NgGAUIAAABDgABNjLyiwAAAABJRU5ErkJggg=="

    Component {
        id: fixtureComponent
        CartFixture {}
    }
    Component {
        id: blockComponent
        Item {
            id: holder
            property var cp
            property var selection: null
            readonly property alias block: block
            width: 1200
            height: 300
            DetailView {
                id: detail
                provider: holder.cp
            }
            DetailNameBlock {
                id: block
                width: parent.width
                view: detail
                buttonRowWidth: parent.width
                onViewApi: (selection) => holder.selection = selection
            }
        }
    }
    Component {
        id: stackComponent
        StackView {
            width: tc.width
            height: tc.height
        }
    }
    Component {
        id: viewerComponent
        ApiViewer {}
    }
    Component {
        id: rowComponent
        DeviceContainerRow {
            width: 360
        }
    }
    SignalSpy {
        id: openSpy
        target: ApiDocs
        signalName: "openRequested"
    }

    function fixtureWith(docs) {
        const f = createTemporaryObject(fixtureComponent, tc)
        f.load([{ name: "bridge" }])
        f.deliver("/orvale/_apidocs/bridge", docs)
        return f
    }
    function makeBlock(f) {
        f.provider.catalog.selectedContainer = "bridge"
        const holder = createTemporaryObject(blockComponent, tc, { cp: f.provider })
        verify(holder)
        waitForRendering(holder)
        return holder
    }
    // The viewer on a page stack, as the detail screen opens it.
    function makeViewer(f, selection, extra) {
        const stack = createTemporaryObject(stackComponent, tc)
        stack.push(viewerComponent, Object.assign({ provider: f.provider, name: "bridge", selection: selection }, extra || {}),
                   StackView.Immediate)
        const viewer = stack.currentItem
        verify(viewer)
        waitForRendering(viewer)
        return { stack: stack, viewer: viewer }
    }
    function panels(viewer) {
        const out = []
        const repeater = findChild(viewer, "apiPanels")
        for (let i = 0; i < repeater.count; ++i)
            out.push(repeater.itemAt(i))
        return out
    }
    function bodyHeights(viewer) {
        return panels(viewer).map(p => findChild(p, "apiPanelBody").height)
    }
    // Waits for the 200 ms animation and checks which bodies are open.
    function expectOpen(viewer, open) {
        tryVerify(() => {
            const h = bodyHeights(viewer)
            return h.length === open.length && h.every((height, i) => open[i] ? height > 20 : height === 0)
        }, 2000, "open panels " + JSON.stringify(open) + ", body heights " + JSON.stringify(bodyHeights(viewer)))
        compare(panels(viewer).map(p => p.open), open)
    }
    function linkPoint(text, href) {
        for (let y = 2; y < text.height; y += 3)
            for (let x = 2; x < text.width; x += 3)
                if (text.linkAt(x, y) === href)
                    return Qt.point(x, y)
        return null
    }

    function test_control_data() {
        return [
            { tag: "empty documentation object", docs: "{}", shown: false },
            { tag: "emptied by an empty payload", docs: "", shown: false },
            { tag: "not an object", docs: "[\"REST\"]", shown: false },
            { tag: "two APIs", docs: JSON.stringify({ REST: "a", MQTT: "b" }), shown: true },
        ]
    }
    function test_control(data) {
        const holder = makeBlock(fixtureWith(data.docs))
        const control = findChild(holder.block, "viewApiControl")
        verify(control)
        compare(control.visible, data.shown)
        if (data.shown)
            compare(control.items, ["all", "REST", "MQTT"])
    }

    function test_control_follows_the_device() {
        const f = fixtureWith("{}")
        const control = findChild(makeBlock(f).block, "viewApiControl")
        verify(!control.visible)
        f.deliver("/orvale/_apidocs/bridge", JSON.stringify({ REST: "a" }))
        verify(control.visible)
        f.deliver("/orvale/_apidocs/bridge", "")
        verify(!control.visible)
    }

    function test_choosing_only_sets_the_choice_and_view_opens_it() {
        const holder = makeBlock(fixtureWith(JSON.stringify({ REST: "a", MQTT: "b" })))
        const control = findChild(holder.block, "viewApiControl")
        compare(control.selected, "all")
        mouseClick(findChild(control, "viewApiMenuButton"))
        const menu = control.menu
        tryVerify(() => menu.opened)
        compare(menu.count, 3)
        verify(menu.itemAt(0).checked, "the first choice is marked")
        mouseClick(menu.itemAt(2))
        tryVerify(() => !menu.visible)
        compare(control.selected, "MQTT")
        compare(holder.selection, null) // nothing opened
        mouseClick(findChild(control, "viewApiButton"))
        compare(holder.selection, ["MQTT"])
        control.choose(0)
        mouseClick(findChild(control, "viewApiButton"))
        compare(holder.selection, ["REST", "MQTT"])
    }

    function test_device_panel_menu_data() {
        return [
            { tag: "documented", docs: JSON.stringify({ REST: "a", MQTT: "b" }), listed: true },
            { tag: "emptied", docs: "", listed: false },
        ]
    }
    function test_device_panel_menu(data) {
        const f = fixtureWith(data.docs)
        f.deliver("/orvale/_installed", JSON.stringify(["bridge"]))
        const row = createTemporaryObject(rowComponent, tc, { name: "bridge", cp: f.provider })
        verify(row)
        row.openMenu()
        tryVerify(() => row.menu.opened)
        let item = null
        for (let i = 0; i < row.menu.count; ++i)
            if (row.menu.itemAt(i).text === "View API")
                item = row.menu.itemAt(i)
        compare(item !== null, data.listed)
        if (!item) {
            row.menu.close()
            return
        }
        openSpy.clear()
        mouseClick(item)
        compare(openSpy.count, 1)
        compare(openSpy.signalArguments[0][0], "bridge")
        compare(openSpy.signalArguments[0][1], ["REST", "MQTT"])
    }

    function test_all_shows_two_panels_with_the_first_open() {
        const v = makeViewer(fixtureWith(JSON.stringify({ REST: "# REST", MQTT: "topics" })), ["REST", "MQTT"])
        compare(panels(v.viewer).map(p => p.apiName), ["REST", "MQTT"])
        expectOpen(v.viewer, [true, false])
    }

    function test_second_api_alone_is_shown_open() {
        const v = makeViewer(fixtureWith(JSON.stringify({ REST: "# REST", MQTT: "topics" })), ["MQTT"])
        compare(panels(v.viewer).map(p => p.apiName), ["MQTT"])
        expectOpen(v.viewer, [true])
    }

    function test_opening_the_second_panel_closes_the_first() {
        const v = makeViewer(fixtureWith(JSON.stringify({ REST: "# REST", MQTT: "topics" })), ["REST", "MQTT"])
        expectOpen(v.viewer, [true, false])
        mouseClick(findChild(panels(v.viewer)[1], "apiPanelHeader"))
        expectOpen(v.viewer, [false, true])
        // Tapping the open one leaves it open.
        mouseClick(findChild(panels(v.viewer)[1], "apiPanelHeader"))
        expectOpen(v.viewer, [false, true])
        mouseClick(findChild(panels(v.viewer)[0], "apiPanelHeader"))
        expectOpen(v.viewer, [true, false])
    }

    function test_long_document_scrolls_inside_at_most_80_percent_high() {
        const longDoc = Array.from({ length: 120 }, (_, i) => "Line " + i).join("\n\n")
        const v = makeViewer(fixtureWith(JSON.stringify({ REST: longDoc })), ["REST"])
        expectOpen(v.viewer, [true])
        const box = findChild(panels(v.viewer)[0], "apiDocBox")
        fuzzyCompare(box.height, v.viewer.height * 0.8, 0.5)
        verify(findChild(panels(v.viewer)[0], "apiDocFlickable").interactive)
        compare(box.border.width, 2)
        compare(box.border.color, AppConfig.tertiaryBlack)
    }

    function test_follows_the_device_while_open() {
        const f = fixtureWith(JSON.stringify({ REST: "old", MQTT: "topics" }))
        const v = makeViewer(f, ["REST", "MQTT"])
        f.deliver("/orvale/_apidocs/bridge", JSON.stringify({ REST: "brand new", MQTT: "topics" }))
        verify(panels(v.viewer)[0].html.indexOf("brand new") >= 0)
        f.deliver("/orvale/_apidocs/bridge", "")
        compare(panels(v.viewer).length, 0)
        verify(findChild(v.viewer, "apiBackButton").visible)
    }

    function test_back_closes_the_viewer() {
        const f = fixtureWith(JSON.stringify({ REST: "a" }))
        const stack = createTemporaryObject(stackComponent, tc)
        stack.push(Qt.createQmlObject("import QtQuick; Item {}", stack), {}, StackView.Immediate)
        stack.push(viewerComponent, { provider: f.provider, name: "bridge", selection: ["REST"] }, StackView.Immediate)
        compare(stack.depth, 2)
        waitForRendering(stack.currentItem)
        mouseClick(findChild(stack.currentItem, "apiBackButton"))
        tryCompare(stack, "depth", 1)
    }

    function test_links_data() {
        return [
            { tag: "desktop", isLocal: false, underline: true },
            { tag: "local mode", isLocal: true, underline: false },
        ]
    }
    function test_links(data) {
        const f = fixtureWith(JSON.stringify({ REST: "See <a href=\"https://docs.example/api\">the docs</a> now." }))
        f.provider.catalog.selectedContainer = "bridge"
        const v = makeViewer(f, ["REST"], { isLocal: data.isLocal })
        const panel = panels(v.viewer)[0]
        compare(panel.html.indexOf("text-decoration:underline") >= 0, data.underline)
        compare(panel.html.indexOf("text-decoration:none") >= 0, !data.underline)
        expectOpen(v.viewer, [true])
        const p = linkPoint(panel.text, "https://docs.example/api")
        verify(p !== null, "the link is drawn")
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: \"linkActivated\" }", tc)
        spy.target = panel.text
        mouseClick(panel.text, p.x, p.y)
        compare(spy.count, 1)
        if (data.isLocal) {
            // Nothing happens: no page opens and the selection stays.
            compare(v.stack.depth, 1)
            compare(f.provider.catalog.selectedContainer, "bridge")
        }
    }

    function test_launcher_link_opens_the_named_container() {
        const f = fixtureWith(JSON.stringify({ REST: "Needs <a href=\"launcher://orvale-broker\">the broker</a>." }))
        const v = makeViewer(f, ["REST"])
        expectOpen(v.viewer, [true])
        const text = panels(v.viewer)[0].text
        const p = linkPoint(text, "launcher://orvale-broker")
        verify(p !== null)
        mouseClick(text, p.x, p.y)
        compare(f.provider.catalog.selectedContainer, "orvale-broker")
        tryCompare(v.stack, "depth", 2)
    }

    function test_html_rendering_data() {
        return [
            { tag: "strong word", doc: "Use <b>only</b> this", has: ["Use ", "<b>only</b>", " this"], lacks: [] },
            { tag: "link", doc: "<a href=\"https://x.example/\">docs</a>", has: ["<a href=\"https://x.example/\""], lacks: [] },
            { tag: "unclosed bracket", doc: "a < b and 3<4", has: ["a &lt; b and 3&lt;4"], lacks: ["<b and"] },
            { tag: "script", doc: "before<script>alert('x')</script>after", has: ["beforeafter"], lacks: ["script", "alert"] },
            { tag: "local file image", doc: "<img src=\"file:///etc/passwd\" alt=\"secret\">", has: ["secret"], lacks: ["file:", "<img"] },
            { tag: "non-text document", docValue: { port: 9000, tls: true }, has: ["&quot;port&quot;: 9000"], lacks: [] },
        ]
    }
    function test_html_rendering(data) {
        const value = data.docValue !== undefined ? data.docValue : data.doc
        const v = makeViewer(fixtureWith(JSON.stringify({ REST: value })), ["REST"])
        const panel = panels(v.viewer)[0]
        for (const part of data.has)
            verify(panel.html.indexOf(part) >= 0, part + " in " + panel.html)
        for (const part of data.lacks)
            verify(panel.html.indexOf(part) < 0, part + " not in " + panel.html)
        if (data.tag === "link")
            verify(linkPoint(panel.text, "https://x.example/") !== null)
    }

    function test_image_renders_with_the_text_around_it() {
        const f = fixtureWith(JSON.stringify({ REST: "Wiring <img src=\"" + tc.redPng + "\" alt=\"diagram\"> below" }))
        const v = makeViewer(f, ["REST"])
        const panel = panels(v.viewer)[0]
        tryVerify(() => panel.html.indexOf("image://apidoc/") >= 0, 5000, panel.html)
        verify(panel.html.indexOf("Wiring ") >= 0 && panel.html.indexOf(" below") >= 0)
        expectOpen(v.viewer, [true])
        tryVerify(() => panel.text.implicitHeight >= 30)
        waitForRendering(v.viewer)
        // Where the text is drawn in the window, red pixels from the picture.
        const shot = grabImage(v.viewer)
        const at = panel.text.mapToItem(v.viewer, 0, 0)
        let red = 0
        for (let y = Math.max(0, at.y); y < Math.min(shot.height, at.y + panel.text.height); y += 2)
            for (let x = Math.max(0, at.x); x < Math.min(shot.width, at.x + panel.text.width); x += 2)
                if (Qt.colorEqual(shot.pixel(x, y), "#ff0000"))
                    ++red
        verify(red > 50, "the picture is drawn: " + red)
    }

    function test_only_the_open_panel_holds_its_text() {
        const v = makeViewer(fixtureWith(JSON.stringify({ REST: "rest text", MQTT: "mqtt text" })), ["REST", "MQTT"])
        expectOpen(v.viewer, [true, false])
        const texts = panels(v.viewer).map(p => p.text)
        verify(texts[0].text.indexOf("rest text") >= 0)
        compare(texts[1].text, "")
        mouseClick(findChild(panels(v.viewer)[1], "apiPanelHeader"))
        expectOpen(v.viewer, [false, true])
        verify(texts[1].text.indexOf("mqtt text") >= 0)
        compare(texts[0].text, "")
    }

    function test_hostile_links_are_text_in_the_window() {
        const doc = "<a href=\"file:///etc/passwd\">f</a> <a href=\"javascript:alert(1)\">j</a> " +
                    "[s](smb://127.0.0.1/share) <a href=\"mailto:x@example.org?attach=/etc/passwd\">m</a> " +
                    "<a href=\"https://ok.example/\">ok</a> <img src=\"file:///etc/hostname\" alt=\"pic\">"
        const v = makeViewer(fixtureWith(JSON.stringify({ REST: doc })), ["REST"])
        expectOpen(v.viewer, [true])
        const text = panels(v.viewer)[0].text
        const links = {}
        for (let y = 1; y < text.height; y += 2)
            for (let x = 1; x < text.width; x += 2) {
                const link = text.linkAt(x, y)
                if (link !== "")
                    links[link] = true
            }
        compare(Object.keys(links), ["https://ok.example/"])
        verify(text.text.indexOf("<img") < 0)
    }
}
