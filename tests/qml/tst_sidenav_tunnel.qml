import QtQuick
import QtQuick.Controls
import QtTest
import Orvale
import OrvaleTest

// The device panel's two tunnel buttons: "Private network" (automatic way) and "Create tunnel" (by hand).
TestCase {
    id: tc
    name: "SideNavTunnel"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: fixtureComponent
        CartFixture {}
    }
    function catalog(helper) {
        const entries = [{ name: "orvale-ntp-server", isRunning: true }]
        if (helper !== null)
            entries.push({ name: "orvale-dhcp-helper", isRunning: helper })
        return entries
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

    // The application state over a fake device link: a catalog with the helper running, the link up
    // and the device offline unless `device` says otherwise.
    function makeNav(props, device) {
        const d = Object.assign({ connected: true, online: false, ipAddresses: {} }, device || {})
        const fixture = createTemporaryObject(fixtureComponent, tc)
        fixture.load(catalog(true))
        report(fixture, "online", { online: d.online })
        report(fixture, "ip", d.ipAddresses)
        fixture.setLinkUp(d.connected)
        const nav = createTemporaryObject(sideNavComponent, tc, Object.assign({ cp: fixture.provider }, props || {}))
        waitForRendering(nav)
        mouseClick(findChild(findChild(nav, "networkSection"), "sectionHeader"))
        return { nav: nav, cp: fixture.provider, fixture: fixture }
    }
    // A retained value of the device, as its broker delivers it.
    function report(fixture, topic, value) {
        fixture.deliver("/orvale/_" + topic, JSON.stringify(value))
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

    function test_private_network_shown_data() {
        return [
            { tag: "connected, offline", connected: true, online: false, shown: true },
            { tag: "connected, online", connected: true, online: true, shown: false },
            { tag: "disconnected, offline", connected: false, online: false, shown: false },
            { tag: "disconnected, online", connected: false, online: true, shown: false },
        ]
    }
    function test_private_network_shown(data) {
        // The panel's width and scale at a 1600x1000 window.
        const t = makeNav({ width: 300, uiScale: 1.2 }, { connected: data.connected, online: data.online })
        compare(shown(t.nav, "privateNetworkButton"), data.shown)
        const main = findChild(t.nav, "mainButton")
        if (data.shown) {
            const pn = findChild(t.nav, "privateNetworkButton")
            compare(pn.text, "Private network")
            verify(pn.mapToItem(null, 0, 0).y >= main.mapToItem(null, 0, main.height).y)
            compare(main.width, main.parent.width)
            // Neither label is elided.
            verify(pn.implicitContentWidth <= pn.availableWidth, pn.implicitContentWidth + " > " + pn.availableWidth)
            verify(main.implicitContentWidth <= main.availableWidth,
                   main.implicitContentWidth + " > " + main.availableWidth)
        } else {
            compare(main.width, main.parent.width)
        }
    }

    function test_private_network_starts_the_automatic_way() {
        const t = makeNav()
        mouseClick(findChild(t.nav, "privateNetworkButton"))
        compare(t.fixture.automaticTunnelRuns, 1)
        mouseClick(findChild(t.nav, "privateNetworkButton"))
        compare(t.fixture.automaticTunnelRuns, 2)
        compare(t.fixture.byHandTunnelRuns, 0)
    }

    function test_private_network_follows_the_state() {
        const t = makeNav()
        verify(shown(t.nav, "privateNetworkButton"))
        report(t.fixture, "online", { online: true })
        verify(!shown(t.nav, "privateNetworkButton"))
        report(t.fixture, "online", { online: false })
        t.fixture.setLinkUp(false)
        verify(!shown(t.nav, "privateNetworkButton"))
    }

    function test_create_tunnel_shown_data() {
        return [
            { tag: "all hold", connected: true, online: false, isLocal: false, running: true, shown: true },
            { tag: "online", connected: true, online: true, isLocal: false, running: true, shown: false },
            { tag: "local mode", connected: true, online: false, isLocal: true, running: true, shown: false },
            { tag: "helper stopped", connected: true, online: false, isLocal: false, running: false, shown: false },
            { tag: "helper missing", connected: true, online: false, isLocal: false, running: null, shown: false },
            { tag: "disconnected", connected: false, online: false, isLocal: false, running: true, shown: false },
        ]
    }
    function test_create_tunnel_shown(data) {
        const t = makeNav({ isLocal: data.isLocal }, { connected: data.connected, online: data.online })
        t.fixture.load(catalog(data.running))
        // The button follows the catalog model without any other notification.
        compare(shown(t.nav, "createTunnelButton"), data.shown)
    }

    function test_create_tunnel_sits_below_the_addresses_and_shows_its_busy_state() {
        const t = makeNav({}, { ipAddresses: { eth0: "192.168.1.42" } })
        const button = findChild(t.nav, "createTunnelButton")
        verify(shown(t.nav, "createTunnelButton"))
        compare(findChild(button, "createTunnelText").text, "Create tunnel")
        compare(findChild(button, "createTunnelText").color, AppConfig.primaryWhite)
        waitForRendering(t.nav)
        const row = findChild(t.nav, "addressRow_eth0")
        tryVerify(() => button.mapToItem(t.nav, 0, 0).y >= row.mapToItem(t.nav, 0, row.height).y)
        compare(button.color, AppConfig.primaryBlue)
        mouseClick(button)
        compare(t.fixture.byHandTunnelRuns, 1)
        compare(button.color, AppConfig.secondaryDark)
        // A second tap while it runs (or after it succeeded) is ignored.
        mouseClick(button)
        compare(t.fixture.byHandTunnelRuns, 1)
        // After a failure the button is active again.
        t.fixture.failTunnel()
        compare(button.color, AppConfig.primaryBlue)
        mouseClick(button)
        compare(t.fixture.byHandTunnelRuns, 2)
        compare(t.fixture.automaticTunnelRuns, 0)
    }

    function test_empty_addresses_keep_the_button_rules() {
        const t = makeNav()
        verify(shown(t.nav, "noAddresses"))
        verify(shown(t.nav, "createTunnelButton"))
    }

    function test_real_state_exposes_the_tunnel() {
        verify(ContainerProvider.tunnel)
        compare(ContainerProvider.tunnel.creatingTunnel, false)
    }
}
