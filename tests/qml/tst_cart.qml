import QtQuick
import QtQuick.Controls
import QtTest
import Orvale
import OrvaleTest

// The cart screen over a real provider whose device link only records what it would publish.
TestCase {
    id: tc
    name: "CartScreen"
    when: windowShown
    visible: true
    width: 1400
    height: 800

    Component {
        id: fixtureComponent
        CartFixture {}
    }
    Component {
        id: cartComponent
        CartScreen {}
    }
    Component {
        id: stackComponent
        StackView {}
    }

    // A catalog entry: public on arm64 with versions 1.0 to 3.0, unless `extra` says otherwise.
    function entry(name, extra) {
        return Object.assign({ name: name, isPublic: true, versions: ["1.0", "2.0", "3.0"] }, extra || {})
    }
    // A device on arm64 with version 3.0 and `capabilities`, these entries in the cart, then `installed`.
    function makeState(entries, options) {
        const o = Object.assign({ cart: entries.map(e => e.name), installed: [], capabilities: ["serial"],
                                  authenticated: false }, options || {})
        const f = createTemporaryObject(fixtureComponent, tc)
        f.deliver("/orvale/_arch", "arm64")
        f.deliver("/orvale/_version", "3.0")
        f.deliver("/orvale/_capabilities", JSON.stringify(o.capabilities))
        f.deliver("/orvale/_authenticate", JSON.stringify({ authenticated: o.authenticated }))
        f.load(entries)
        for (const name of o.cart)
            f.provider.addToCart(name)
        f.deliver("/orvale/_installed", JSON.stringify(o.installed))
        return f
    }
    function makeCart(entries, w, options) {
        const f = makeState(entries, options)
        const screen = createTemporaryObject(cartComponent, tc, { cp: f.provider, width: w || 1000, height: 700 })
        verify(screen)
        waitForRendering(screen)
        return { screen: screen, cp: f.provider, fixture: f }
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
        const t = makeCart([entry("a"), entry("b")], data.w)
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

    function installs(fixture) {
        return fixture.published().filter(p => p.startsWith("/orvale/install "))
    }

    function test_empty_cart_data() {
        return [ { tag: "narrow", w: 649 }, { tag: "wide", w: 1200 } ]
    }
    function test_empty_cart(data) {
        const t = makeCart([entry("a")], data.w, { cart: [], authenticated: true })
        const empty = visibleChild(t.screen, "emptyCart")
        verify(empty)
        compare(empty.text, "Nothing found in cart!")
        verify(!t.screen.installButton.active)
        mouseClick(t.screen.installButton)
        compare(installs(t.fixture), [])
    }

    function test_installed_entry_shows_marker_not_selector() {
        const t = makeCart([entry("done"), entry("b", { conflicts: ["x"] }), entry("x")], 1000,
                           { cart: ["done", "b"], installed: ["done", "x"] })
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
        const fresh = makeCart([entry("c")], 1000)
        verify(!visibleChild(visibleChild(fresh.screen, "cartRow_c"), "warningMarker"))
    }

    function test_narrow_card_controls_data() {
        return [
            { tag: "511: row details", w: 511, row: true },
            { tag: "510: stacked details", w: 510, row: false },
        ]
    }
    function test_narrow_card_controls(data) {
        const t = makeCart([entry("a", { dependencies: ["dep"] }), entry("x", { capabilities: ["gpu"] })], data.w)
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
        compare(marker.lines[0], "• Some of the capabilities aren't support by the device(Capabilities [serial]) as required by this container(Capabilities [gpu]).")
    }

    function test_version_choice_data() {
        return [ { tag: "wide", w: 1000, item: "cartRow_a" }, { tag: "narrow", w: 600, item: "cartCard_a" } ]
    }
    function test_version_choice(data) {
        const t = makeCart([entry("a")], data.w)
        let selector = visibleChild(visibleChild(t.screen, data.item), "versionSelector")
        compare(selector.displayText, "3.0")
        compare(selector.shownValues, ["3.0", "2.0", "1.0"])
        mouseClick(selector)
        tryCompare(selector.popup, "opened", true)
        let option = null
        tryVerify(() => (option = findChild(selector.popup.contentItem, "option_1.0")) !== null)
        mouseClick(option)
        compare(t.cp.cart.get(0).selectedVersion, "1.0")
        // Drawn again from the state: the chosen version stays on show.
        selector = visibleChild(visibleChild(t.screen, data.item), "versionSelector")
        compare(selector.displayText, "1.0")
    }

    function test_deleting_the_last_entry() {
        const t = makeCart([entry("a")], 1000)
        mouseClick(visibleChild(visibleChild(t.screen, "cartRow_a"), "deleteControl"))
        compare(t.cp.cart.count, 0)
        tryVerify(() => visibleChild(t.screen, "emptyCart") !== null)
        verify(!visibleChild(t.screen, "cartRow_a"))
    }

    function test_row_turning_problematic_redraws_and_disables_install() {
        const t = makeCart([entry("a", { isPublic: false, conflicts: ["x"] }), entry("x")], 1000, { cart: ["a"] })
        verify(t.screen.installButton.active)
        verify(!visibleChild(visibleChild(t.screen, "cartRow_a"), "warningMarker"))
        t.fixture.deliver("/orvale/_installed", JSON.stringify(["x"]))
        verify(!t.screen.installButton.active)
        const marker = visibleChild(visibleChild(t.screen, "cartRow_a"), "warningMarker")
        verify(marker)
        compare(marker.lines, ["• a conflicts with installed package x"])
        mouseMove(t.screen.installButton)
        const tip = findChild(t.screen.installButton, "installToolTip")
        tryVerify(() => tip.visible)
        compare(tip.lines, ["• The device isn't authenticated to install containers.",
                            "• a conflicts with installed package x"])
    }

    function test_install_and_go_back() {
        const stack = createTemporaryObject(stackComponent, tc, { width: 1000, height: 700 })
        stack.push(Qt.createComponent("qrc:/Orvale/screens/home/widgets/Dropdown.qml"))
        const f = makeState([entry("a")])
        const screen = stack.push(cartComponent, { cp: f.provider }, StackView.Immediate)
        waitForRendering(screen)
        verify(screen.installButton.active)
        mouseClick(screen.installButton)
        compare(installs(f), ['/orvale/install ["a:3.0"]'])
        compare(stack.depth, 2)
        mouseClick(screen.goBackButton)
        tryCompare(stack, "depth", 1)
        compare(installs(f).length, 1)
    }
}
