import QtQuick
import QtQuick.Controls
import QtTest
import Orvale
import OrvaleTest

// The device panel drawn from the application state over a fake device link: the device's values come
// as its messages, and what the panel asked shows in what went out through the link.
TestCase {
    id: tc
    name: "SideNav"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: fixtureComponent
        CartFixture {}
    }
    Component {
        id: sideNavComponent
        SideNav {
            width: 360
            height: 700
            isLocal: false
            isWebPage: false
        }
    }
    Component {
        id: homeComponent
        HomeScreen { startDownloads: false }
    }

    function makeNav(props) {
        const fixture = createTemporaryObject(fixtureComponent, tc)
        fixture.setLinkUp(false)
        const p = Object.assign({ cp: fixture.provider }, props || {})
        const nav = createTemporaryObject(sideNavComponent, tc, p)
        waitForRendering(nav)
        return { nav: nav, cp: fixture.provider, fixture: fixture }
    }
    // A retained value of the device, as its broker delivers it: JSON, or a text as it is.
    function report(t, topic, value) {
        t.fixture.deliver("/orvale/_" + topic, typeof value === "string" ? value : JSON.stringify(value))
    }
    // What the panel asked of the device, "topic payload" each.
    function sent(t) {
        return t.fixture.published()
    }
    function login(user, token, ip) {
        return "/orvale/authenticate " + JSON.stringify({ user: user, pwd: Qt.btoa(token), ip: ip })
    }
    // The login goes out once the link has come up again; the panel then shows the new connection.
    function waitForSent(t, count) {
        tryVerify(() => sent(t).length === count)
        waitForRendering(t.nav)
    }
    function shown(root, objectName) {
        const item = findChild(root, objectName)
        if (!item)
            return false
        for (let i = item; i; i = i.parent)
            if (!i.visible)
                return false
        return true
    }
    function field(root, objectName) {
        return findChild(findChild(root, objectName), "inputField")
    }
    function typeInto(root, objectName, text) {
        const f = field(root, objectName)
        mouseClick(f)
        tryVerify(() => f.activeFocus)
        for (const ch of text)
            keyClick(ch)
        return f
    }

    function test_home_gives_full_panel_from_1000_units_data() {
        return [{ tag: "999", w: 999, compact: true }, { tag: "1000", w: 1000, compact: false }]
    }
    function test_home_gives_full_panel_from_1000_units(data) {
        const home = createTemporaryObject(homeComponent, tc, { width: data.w, height: 700 })
        waitForRendering(home)
        const nav = findChild(home, "sideNav")
        verify(nav)
        compare(nav.compact, data.compact)
        compare(shown(nav, "compactStrip"), data.compact)
        compare(shown(nav, "fullSideNav"), !data.compact)
        compare(nav.fullPanelShown, !data.compact)
        if (data.compact) {
            compare(findChild(nav, "stripLabel").text, "Device Information (click to open)")
            compare(findChild(nav, "stripLabel").rotation, -90)
        } else {
            compare(findChild(nav, "sideNavTitle").text, "Device Information")
            verify(nav.noticeArea === findChild(nav, "fullSideNav"))
        }
    }

    function test_drawer_slides_in_and_closes_only_on_the_shade() {
        const t = makeNav({ compact: true, width: 48 })
        const nav = t.nav
        verify(!nav.drawerOpen)
        mouseClick(findChild(nav, "drawerMenuButton"))
        verify(nav.drawerOpen)
        verify(nav.fullPanelShown)
        const layer = nav.drawer
        compare(layer.width, tc.width)
        compare(layer.height, tc.height)
        const shade = findChild(layer, "drawerShade")
        compare(shade.opacity, 0.75)
        compare(shade.color, AppConfig.secondaryDark)
        const panel = layer.panel
        verify(nav.noticeArea === panel)
        verify(panel.x > tc.width - panel.width, "starts off to the right")
        tryCompare(panel, "x", tc.width - panel.width, 15000)
        // A tap on the panel keeps it; a tap on the shade removes the layer.
        mouseClick(panel, panel.width / 2, panel.height - 10)
        verify(nav.drawerOpen)
        mouseClick(shade, 10, 10)
        verify(!nav.drawerOpen)
        verify(!nav.fullPanelShown)
        // Escape closes it too.
        mouseClick(findChild(nav, "drawerMenuButton"))
        verify(nav.drawerOpen)
        keyClick(Qt.Key_Escape)
        verify(!nav.drawerOpen)

        // The full panel in place ends the drawer.
        mouseClick(findChild(nav, "drawerMenuButton"))
        verify(nav.drawerOpen)
        nav.compact = false
        verify(!nav.drawerOpen)
        verify(nav.noticeArea === findChild(nav, "fullSideNav"))
    }

    function test_typed_login_survives_the_drawer_and_the_layout_switch() {
        const t = makeNav({ compact: true, width: 48 })
        const nav = t.nav
        mouseClick(findChild(nav, "drawerMenuButton"))
        tryCompare(nav.drawer.panel, "x", tc.width - nav.drawer.panel.width, 15000)
        typeInto(nav.drawer, "userNameInput", "admin")
        typeInto(nav.drawer, "tokenInput", "s3cret")
        typeInto(nav.drawer, "ipAddressInput", "10.0.0.9")
        nav.closeDrawer()
        mouseClick(findChild(nav, "drawerMenuButton"))
        verify(nav.drawerOpen)
        compare(field(nav.drawer, "userNameInput").text, "admin")
        compare(field(nav.drawer, "tokenInput").text, "s3cret")
        compare(field(nav.drawer, "ipAddressInput").text, "10.0.0.9")
        // Across the 1000-unit switch to the panel in place and back.
        nav.width = 400
        nav.compact = false
        compare(field(nav.inlinePanel, "userNameInput").text, "admin")
        compare(field(nav.inlinePanel, "tokenInput").text, "s3cret")
        tryVerify(() => field(nav.inlinePanel, "userNameInput").width > 0)
        typeInto(nav.inlinePanel, "userNameInput", "2")
        nav.compact = true
        nav.width = 48
        mouseClick(findChild(nav, "drawerMenuButton"))
        compare(field(nav.drawer, "userNameInput").text, "admin2")
        mouseClick(findChild(nav.drawer, "mainButton"))
        waitForSent(t, 1)
        compare(sent(t), [login("admin2", "s3cret", "10.0.0.9")])
    }

    function test_local_mode_data() {
        return [
            { tag: "desktop", isLocal: false, label: "Connect", addressRow: true },
            { tag: "local", isLocal: true, label: "Authenticate", addressRow: false },
        ]
    }
    function test_local_mode(data) {
        const t = makeNav({ isLocal: data.isLocal })
        compare(findChild(t.nav, "mainButton").text, data.label)
        compare(shown(t.nav, "addressRow"), data.addressRow)
        compare(shown(t.nav, "refreshButton"), data.addressRow)
        // The address is passed also where its field is hidden.
        t.fixture.setLoginAddress("10.1.2.3")
        t.cp.changed()
        tryCompare(field(t.nav, "ipAddressInput"), "text", "10.1.2.3")
        mouseClick(findChild(t.nav, "mainButton"))
        waitForSent(t, 1)
        compare(sent(t), [login("", "", "10.1.2.3")])
    }

    function test_connect_passes_typed_texts_and_token_is_obscured() {
        const t = makeNav()
        mouseClick(findChild(t.nav, "mainButton"))
        waitForSent(t, 1)
        compare(sent(t), [login("", "", "")])
        typeInto(t.nav, "userNameInput", "admin")
        const token = typeInto(t.nav, "tokenInput", "pa-t\"x")
        compare(token.echoMode, TextInput.Password)
        compare(token.displayText, "\u2022\u2022\u2022\u2022\u2022\u2022")
        typeInto(t.nav, "ipAddressInput", "127.0.0.1")
        mouseClick(findChild(t.nav, "mainButton"))
        waitForSent(t, 2)
        compare(sent(t)[1], login("admin", "pa-t\"x", "127.0.0.1"))
    }

    function test_progress_bar_stands_in_for_the_buttons_while_connecting() {
        const t = makeNav()
        verify(shown(t.nav, "mainButton"))
        verify(!shown(t.nav, "connectProgress"))
        t.fixture.setConnecting(true)
        verify(!shown(t.nav, "mainButton"))
        verify(shown(t.nav, "connectProgress"))
        verify(findChild(t.nav, "connectProgress").indeterminate)
        t.fixture.setConnecting(false)
        verify(shown(t.nav, "mainButton"))
    }

    function test_address_field_follows_the_state_but_keeps_what_was_typed() {
        const t = makeNav()
        const ip = typeInto(t.nav, "ipAddressInput", "192.168.0.9")
        compare(ip.text, "192.168.0.9")
        // A notification that leaves the state's address as it was keeps the typed text.
        t.cp.changed()
        wait(50)
        compare(ip.text, "192.168.0.9")
        // A new address in the state (a login) replaces it.
        t.fixture.setLoginAddress("10.0.0.5")
        t.cp.changed()
        tryCompare(ip, "text", "10.0.0.5")
        ip.clear()
        typeInto(t.nav, "ipAddressInput", "10.0.0.7")
        t.cp.changed()
        wait(50)
        compare(ip.text, "10.0.0.7")
    }

    function test_found_devices_fill_the_address_and_show_the_hint_again() {
        const t = makeNav()
        const dropdown = findChild(t.nav, "foundDeviceDropdown")
        compare(dropdown.count, 0)
        compare(dropdown.displayText, "Select found device")

        t.fixture.addFoundDevice("dev-b", "10.0.0.2")
        t.fixture.addFoundDevice("dev-a", "10.0.0.1")
        compare(dropdown.count, 2)
        mouseClick(dropdown)
        tryVerify(() => dropdown.popup.opened)
        tryVerify(() => findChild(dropdown.popup.contentItem, "option_dev-a") !== null)
        mouseClick(findChild(dropdown.popup.contentItem, "option_dev-a"))
        compare(field(t.nav, "ipAddressInput").text, "10.0.0.1")
        compare(dropdown.displayText, "dev-a")
        t.cp.changed()
        tryCompare(dropdown, "displayText", "Select found device")
    }

    function test_device_sections_follow_the_connection() {
        const t = makeNav()
        const sections = ["bootMediumSection", "networkSection", "containersSection"]
        verify(shown(t.nav, "connectSection"))
        for (const s of sections)
            verify(!shown(t.nav, s), s)
        report(t, "installed", ["alpha"])
        t.fixture.setLinkUp(true)
        for (const s of sections)
            verify(shown(t.nav, s), s)
        // Open at start: the connect and containers sections only.
        verify(findChild(t.nav, "connectSection").expanded)
        verify(findChild(t.nav, "containersSection").expanded)
        verify(!findChild(t.nav, "bootMediumSection").expanded)
        verify(!findChild(t.nav, "networkSection").expanded)
        tryVerify(() => shown(t.nav, "containerRow_alpha"))
        t.fixture.setLinkUp(false)
        for (const s of sections)
            verify(!shown(t.nav, s), s)
        verify(shown(t.nav, "connectSection"))
    }

    function test_network_and_boot_medium() {
        const t = makeNav()
        t.fixture.setLinkUp(true)
        waitForRendering(t.nav)
        mouseClick(findChild(findChild(t.nav, "networkSection"), "sectionHeader"))
        mouseClick(findChild(findChild(t.nav, "bootMediumSection"), "sectionHeader"))
        verify(shown(t.nav, "noAddresses"))
        compare(findChild(t.nav, "noAddresses").text, "IP addresses can't be fetched.")
        compare(findChild(t.nav, "bootMediumText").text, "")
        report(t, "ip", { eth0: "192.168.1.42", wlan0: "10.0.0.17" })
        t.fixture.deliver("/orvale/_replication_source", "sd-card")
        waitForRendering(t.nav)
        verify(!shown(t.nav, "noAddresses"))
        compare(findChild(findChild(t.nav, "addressRow_eth0"), "addressText").text, "eth0 : 192.168.1.42")
        verify(findChild(t.nav, "addressRow_wlan0").y > findChild(t.nav, "addressRow_eth0").y)
        compare(findChild(t.nav, "bootMediumText").text, "sd-card")
    }

    function menuTexts(row) {
        const m = row.menu
        const out = []
        for (let i = 0; i < m.count; ++i)
            out.push(m.itemAt(i).text)
        return out
    }

    function test_container_rows_and_their_menus() {
        const t = makeNav()
        const longName = "a-very-long-container-name-that-is-45-chars-x"
        compare(longName.length, 45)
        report(t, "installed", ["alpha", "beta", longName])
        report(t, "running", ["alpha"])
        report(t, "locked", ["beta"])
        report(t, "screens_available", ["A", "B"])
        t.fixture.setLinkUp(true)
        waitForRendering(t.nav)
        const alpha = findChild(t.nav, "containerRow_alpha")
        const beta = findChild(t.nav, "containerRow_beta")
        verify(beta.y > alpha.y)
        compare(findChild(alpha, "runningMark").name, "radio_button_checked")
        compare(findChild(beta, "runningMark").name, "radio_button_unchecked")
        compare(findChild(findChild(t.nav, "containerRow_" + longName), "containerName").text, "..." + longName.slice(-30))

        mouseClick(findChild(alpha, "rowMenuButton"))
        tryVerify(() => alpha.menu && alpha.menu.opened)
        compare(menuTexts(alpha), ["Stop", "Remove", "Auto select screen", "Select screen A", "Select screen B"])
        mouseClick(findChild(alpha.menu.contentItem, "menuItem_Select screen B"))
        compare(sent(t), ["/orvale/screens {\"alpha\":\"B\"}"])
        tryVerify(() => !alpha.menu)

        // Made when it opens: a single screen and a locked, stopped container.
        report(t, "screens_available", ["A"])
        mouseClick(findChild(beta, "rowMenuButton"))
        tryVerify(() => beta.menu && beta.menu.opened)
        compare(menuTexts(beta), ["Start"])
        mouseClick(findChild(beta.menu.contentItem, "menuItem_Start"))
        compare(sent(t)[1], "/orvale/start [\"beta\"]")
        tryVerify(() => !beta.menu)

        // The running mark follows the state.
        report(t, "running", ["beta"])
        compare(findChild(alpha, "runningMark").name, "radio_button_unchecked")
        compare(findChild(beta, "runningMark").name, "radio_button_checked")
        mouseClick(findChild(alpha, "rowMenuButton"))
        tryVerify(() => alpha.menu && alpha.menu.opened)
        compare(menuTexts(alpha), ["Start", "Remove"])
        mouseClick(findChild(alpha.menu.contentItem, "menuItem_Remove"))
        compare(sent(t)[2], "/orvale/remove [\"alpha\"]")
    }

    function test_empty_installed_list_and_inert_unknown_name() {
        const t = makeNav()
        const spy = createTemporaryObject(spyComponent, tc, { target: t.nav, signalName: "detailsRequested" })
        t.fixture.setLinkUp(true)
        verify(shown(t.nav, "noContainers"))
        compare(findChild(t.nav, "noContainers").text, "No installed containers found.")
        report(t, "installed", ["not-in-catalog"])
        verify(!shown(t.nav, "noContainers"))
        tryVerify(() => shown(t.nav, "containerRow_not-in-catalog"))
        mouseClick(findChild(findChild(t.nav, "containerRow_not-in-catalog"), "containerName"))
        compare(spy.count, 0)
    }
    Component { id: spyComponent; SignalSpy {} }

    function test_configure_item_only_for_a_running_configurable_container() {
        const t = makeNav()
        const spy = createTemporaryObject(spyComponent, tc, { target: t.nav, signalName: "configureRequested" })
        report(t, "installed", ["alpha"])
        report(t, "configuration/alpha/configuration", { level: 1 })
        t.fixture.setLinkUp(true)
        waitForRendering(t.nav)
        const alpha = findChild(t.nav, "containerRow_alpha")
        mouseClick(findChild(alpha, "rowMenuButton"))
        tryVerify(() => alpha.menu && alpha.menu.opened)
        compare(menuTexts(alpha), ["Start", "Remove"])
        alpha.menu.close()
        tryVerify(() => !alpha.menu)

        report(t, "running", ["alpha"])
        mouseClick(findChild(alpha, "rowMenuButton"))
        tryVerify(() => alpha.menu && alpha.menu.opened)
        compare(menuTexts(alpha), ["Stop", "Remove", "Configure"])
        mouseClick(findChild(alpha.menu.contentItem, "menuItem_Configure"))
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0], "alpha")
        compare(sent(t), [])
    }

    function test_web_page_shows_download_instructions() {
        const opened = []
        const t = makeNav({ isWebPage: true, openUrl: (url) => opened.push(url) })
        t.fixture.setLinkUp(true)
        verify(!shown(t.nav, "connectSection"))
        verify(!shown(t.nav, "containersSection"))
        const windows = findChild(t.nav, "webSection_From Windows")
        const linux = findChild(t.nav, "webSection_From Linux")
        verify(windows && linux)
        verify(linux.y > windows.y)
        verify(!windows.expanded && !linux.expanded)
        compare(findChild(windows, "sectionHeader").color, AppConfig.secondaryLight)
        mouseClick(findChild(linux, "sectionHeader"))
        verify(linux.expanded)
        const link = findChild(linux, "link")
        compare(link.text, "[click here]")
        verify(link.font.underline)
        mouseClick(link)
        compare(opened, [AppConfig.downloadLinuxUrl])
    }
}
