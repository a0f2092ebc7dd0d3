import QtQuick
import QtQuick.Controls
import QtTest
import Orvale

// The cart screen over a stand-in for the application state with its cart rows and operations.
TestCase {
    id: tc
    name: "CartScreen"
    when: windowShown
    visible: true
    width: 1400
    height: 800

    Component {
        id: stateComponent
        QtObject {
            id: fake
            signal changed()
            property var rows: []
            property var architectureFilter: ["arm64"]
            property bool authenticated: false
            property var capabilities: ["serial"]
            property var calls: []
            property int statusRuns: 0
            property QtObject filters: QtObject { readonly property var architectureFilter: fake.architectureFilter }
            property QtObject session: QtObject { readonly property bool authenticated: fake.authenticated }
            property QtObject device: QtObject { readonly property var capabilities: fake.capabilities }
            property QtObject cart: QtObject {
                readonly property int count: fake.rows.length
                function get(i) { return fake.rows[i] }
            }
            function record(call) { calls = calls.concat([call]) }
            function updateContainerStatus() { statusRuns++ }
            function onInstall() { record(["onInstall"]) }
            function setCartVersion(name, version) {
                record(["setCartVersion", name, version])
                rows = rows.map(r => r.name === name ? Object.assign({}, r, { selectedVersion: version }) : r)
                changed()
            }
            function removeFromCartByName(name) {
                record(["remove", name])
                rows = rows.filter(r => r.name !== name)
                changed()
            }
        }
    }
    Component {
        id: cartComponent
        CartScreen {}
    }
    Component {
        id: stackComponent
        StackView {}
    }

    function row(name, extra) {
        return Object.assign({ name: name, inCart: true, installed: false, installable: true, problems: [],
                               capabilities: [], versions: ["1.0", "2.0", "3.0"], selectedVersion: "3.0",
                               isPublic: true, dependenciesMandatory: [], hasPicture: false, picture: "" },
                             extra || {})
    }
    function makeCart(rows, w, props) {
        const cp = createTemporaryObject(stateComponent, tc, Object.assign({ rows: rows }, props || {}))
        const screen = createTemporaryObject(cartComponent, tc, { cp: cp, width: w || 1000, height: 700 })
        verify(screen)
        waitForRendering(screen)
        return { screen: screen, cp: cp }
    }
    function shown(item) {
        for (let i = item; i; i = i.parent)
            if (!i.visible)
                return false
        return true
    }
    function visibleChild(root, objectName) {
        const item = findChild(root, objectName)
        return item && shown(item) ? item : null
    }

    function test_layout_data() {
        return [
            { tag: "649: grid of cards", w: 649, wide: false },
            { tag: "650: list of rows", w: 650, wide: true },
        ]
    }
    function test_layout(data) {
        const t = makeCart([row("a"), row("b")], data.w)
        compare(shown(findChild(t.screen, "cartList")), data.wide)
        compare(shown(findChild(t.screen, "cartGrid")), !data.wide)
        verify(!shown(findChild(t.screen, "emptyCart")))
        const item = visibleChild(t.screen, (data.wide ? "cartRow_" : "cartCard_") + "b")
        verify(item, "entry b drawn")
        if (!data.wide) {
            const grid = findChild(t.screen, "cartGrid")
            fuzzyCompare(grid.cellWidth / grid.cellHeight, 1.2, 0.0001)
        }
        fuzzyCompare(findChild(t.screen, "cartPanel").width, data.w * 0.9, 0.0001)
    }

    function test_empty_cart_data() {
        return [ { tag: "narrow", w: 649 }, { tag: "wide", w: 1200 } ]
    }
    function test_empty_cart(data) {
        const t = makeCart([], data.w, { authenticated: true })
        const empty = visibleChild(t.screen, "emptyCart")
        verify(empty)
        compare(empty.text, "Nothing found in cart!")
        verify(!t.screen.installButton.active)
        mouseClick(t.screen.installButton)
        compare(t.cp.calls, [])
    }

    function test_installed_entry_shows_marker_not_selector() {
        const t = makeCart([row("done", { installed: true }), row("b", { problems: ["b conflicts with installed package x"] })], 1000)
        const done = visibleChild(t.screen, "cartRow_done")
        verify(!visibleChild(done, "versionSelector"))
        const marker = visibleChild(done, "warningMarker")
        verify(marker)
        compare(marker.lines, ["• This container is already installed on the device.",
                               "• b conflicts with installed package x"])
        mouseMove(marker)
        tryVerify(() => marker.toolTip.visible)
        // Other rows: selector shown, and the marker only with problems.
        const b = visibleChild(t.screen, "cartRow_b")
        verify(visibleChild(b, "versionSelector"))
        verify(visibleChild(b, "warningMarker"))
        const fresh = makeCart([row("c")], 1000)
        verify(!visibleChild(visibleChild(fresh.screen, "cartRow_c"), "warningMarker"))
    }

    function test_narrow_card_controls_data() {
        return [
            { tag: "511: row details", w: 511, row: true },
            { tag: "510: stacked details", w: 510, row: false },
        ]
    }
    function test_narrow_card_controls(data) {
        const t = makeCart([row("a", { dependenciesMandatory: ["dep"] }), row("x", { installable: false, problems: ["p"] })], data.w)
        const a = visibleChild(t.screen, "cartCard_a")
        const selector = visibleChild(a, "versionSelector")
        const deps = visibleChild(a, "dependencyMarker")
        verify(selector && deps && visibleChild(a, "deleteControl"))
        const s = selector.mapToItem(a, 0, 0)
        const d = deps.mapToItem(a, 0, 0)
        if (data.row)
            verify(d.x >= s.x + selector.width && Math.abs(d.y + deps.height / 2 - (s.y + selector.height / 2)) < 2)
        else
            verify(d.y >= s.y + selector.height)
        compare(deps.toolTip.lines, ["This container will require installation of following containers."])
        compare(deps.toolTip.chips, ["dep"])
        // Not installable: warning marker and delete only.
        const x = visibleChild(t.screen, "cartCard_x")
        verify(!visibleChild(x, "versionSelector"))
        const marker = visibleChild(x, "warningMarker")
        verify(marker && !marker.round)
        compare(marker.lines[0], "• Some of the capabilities aren't support by the device(Capabilities [serial]) as required by this container(Capabilities []).")
    }

    function test_version_choice_data() {
        return [ { tag: "wide", w: 1000, item: "cartRow_a" }, { tag: "narrow", w: 600, item: "cartCard_a" } ]
    }
    function test_version_choice(data) {
        const t = makeCart([row("a")], data.w)
        let selector = visibleChild(visibleChild(t.screen, data.item), "versionSelector")
        compare(selector.displayText, "3.0")
        compare(selector.shownValues, ["3.0", "2.0", "1.0"])
        mouseClick(selector)
        tryCompare(selector.popup, "opened", true)
        let option = null
        tryVerify(() => (option = findChild(selector.popup.contentItem, "option_1.0")) !== null)
        mouseClick(option)
        compare(t.cp.calls, [["setCartVersion", "a", "1.0"]])
        // Drawn again from the state: the chosen version stays on show.
        selector = visibleChild(visibleChild(t.screen, data.item), "versionSelector")
        compare(selector.displayText, "1.0")
    }

    function test_deleting_the_last_entry() {
        const t = makeCart([row("a")], 1000)
        mouseClick(visibleChild(visibleChild(t.screen, "cartRow_a"), "deleteControl"))
        compare(t.cp.calls, [["remove", "a"]])
        tryVerify(() => visibleChild(t.screen, "emptyCart") !== null)
        verify(!visibleChild(t.screen, "cartRow_a"))
    }

    function test_status_runs_on_open_and_on_every_notification() {
        const t = makeCart([row("a")], 1000)
        compare(t.cp.statusRuns, 1)
        t.cp.changed()
        compare(t.cp.statusRuns, 2)
        // A row that turned problematic redraws and disables the button.
        t.cp.rows = [row("a", { problems: ["a conflicts with selected package b"], isPublic: false })]
        verify(t.screen.installButton.active)
        t.cp.changed()
        verify(!t.screen.installButton.active)
        mouseMove(t.screen.installButton)
        const tip = findChild(t.screen.installButton, "installToolTip")
        tryVerify(() => tip.visible)
        compare(tip.lines, ["• The device isn't authenticated to install containers.",
                            "• a conflicts with selected package b"])
    }

    function test_install_and_go_back() {
        const stack = createTemporaryObject(stackComponent, tc, { width: 1000, height: 700 })
        stack.push(Qt.createComponent("qrc:/Orvale/screens/home/widgets/Dropdown.qml"))
        const cp = createTemporaryObject(stateComponent, tc, { rows: [row("a")] })
        const screen = stack.push(cartComponent, { cp: cp }, StackView.Immediate)
        waitForRendering(screen)
        verify(screen.installButton.active)
        mouseClick(screen.installButton)
        compare(cp.calls, [["onInstall"]])
        compare(stack.depth, 2)
        mouseClick(screen.goBackButton)
        tryCompare(stack, "depth", 1)
        compare(cp.calls, [["onInstall"]])
    }
}
