import QtQuick
import QtTest
import Orvale

TestCase {
    id: tc
    name: "HomeHeader"
    when: windowShown
    visible: true
    width: 1400
    height: 800

    Component { id: stripComponent; LinkStrip { width: 600 } }
    Component { id: installComponent; InstallBar { windowWidth: 1000 } }
    Component { id: headerComponent; HomeHeader { width: 1000; windowWidth: 1000 } }
    Component { id: homeComponent; HomeScreen { startDownloads: false } }

    function cleanup() {
        ContainerProvider.clearAllFilters()
    }

    function test_link_strip_data() {
        return [
            { tag: "disconnected", connected: false, authenticated: false, text: "Disconnected", green: false },
            { tag: "connected", connected: true, authenticated: false, text: "Connected : arm64(4.2.1)", green: false },
            { tag: "authenticated", connected: true, authenticated: true, text: "Authenticated : arm64(4.2.1)", green: true },
            { tag: "nothing reported yet", connected: true, authenticated: false, arch: "", version: "",
              text: "Connected : ()", green: false },
        ]
    }
    function test_link_strip(data) {
        const strip = createTemporaryObject(stripComponent, tc, {
            connected: data.connected, authenticated: data.authenticated,
            architecture: data.arch !== undefined ? data.arch : "arm64",
            version: data.version !== undefined ? data.version : "4.2.1" })
        compare(findChild(strip, "linkStripLabel").text, data.text)
        const expected = data.green ? "#4caf50" : AppConfig.tertiaryYellow
        verify(Qt.colorEqual(strip.color, expected))
        verify(Qt.colorEqual(strip.border.color, expected))
    }

    function test_install_bar_data() {
        return [
            { tag: "replication wins", replication: true, processing: ["a", "b"],
              text: "Installation to eMMC running. Please wait" },
            { tag: "one container", replication: false, processing: ["orvale-ntp-server"],
              text: "Installing orvale-ntp-server" },
            { tag: "two containers", replication: false, processing: ["a", "b"], text: "Installing a - 1 still to go" },
            { tag: "idle", replication: false, processing: [], text: "" },
        ]
    }
    function test_install_bar(data) {
        const bar = createTemporaryObject(installComponent, tc, {
            replicationRunning: data.replication, processing: data.processing })
        compare(bar.barText, data.text)
        compare(bar.visible, data.text !== "")
        compare(bar.implicitWidth, data.text !== "" ? 400 : 0)
        if (data.text !== "")
            compare(findChild(bar, "installBarLabel").text, data.text)
    }

    function test_install_bar_cuts_a_long_name() {
        const bar = createTemporaryObject(installComponent, tc, {
            replicationRunning: false, processing: ["x".repeat(300), "y"] })
        bar.width = bar.implicitWidth
        bar.height = bar.implicitHeight
        waitForRendering(bar)
        const label = findChild(bar, "installBarLabel")
        verify(label.truncated)
        verify(label.width <= 400)
    }

    function test_badge_and_help_button() {
        const header = createTemporaryObject(headerComponent, tc, { cartCount: 0 })
        const badge = findChild(header, "cartBadge")
        verify(badge.visible)
        compare(badge.text, "0")
        header.cartCount = 3
        compare(badge.text, "3")
        verify(header.helpButton.visible)
        const local = createTemporaryObject(headerComponent, tc, { helpShown: false })
        verify(!local.helpButton.visible)
    }

    // Fitted into its box, never scaled up, and decoded at the size it is shown.
    function test_logo_fits_and_is_decoded_at_its_size_data() {
        return [
            { tag: "room to spare", width: 1400, compact: false },
            { tag: "narrow", width: 500, compact: false },
            { tag: "compact", width: 800, compact: true },
        ]
    }
    function test_logo_fits_and_is_decoded_at_its_size(data) {
        const header = createTemporaryObject(headerComponent, tc, { width: data.width, windowWidth: data.width,
                                                                    compact: data.compact })
        const logo = findChild(header, "logo")
        logo.source = Qt.resolvedUrl("../../assets/logo.png")
        tryCompare(logo, "status", Image.Ready)
        compare(logo.naturalSize, Qt.size(480, 120))
        verify(logo.width > 0 && logo.height > 0)
        verify(logo.width <= Math.max(logo.boxWidth, 0) + 0.5 && logo.height <= logo.boxHeight + 0.5,
               logo.width + "x" + logo.height + " in " + logo.boxWidth + "x" + logo.boxHeight)
        verify(logo.width <= 480 && logo.height <= 120)
        verify(Math.abs(logo.width / logo.height - 4) < 0.1)
        compare(logo.sourceSize.width, logo.width)
        compare(logo.sourceSize.height, logo.height)
        compare(logo.implicitWidth, logo.width)
        compare(logo.implicitHeight, logo.height)
    }

    // Pages and dialogs are loaded by path when first opened; a wrong path would leave a dead button.
    function test_pages_and_dialogs_load_by_path() {
        const home = createTemporaryObject(homeComponent, tc, { width: 1400, height: 800 })
        const urls = [home.cartPage, home.detailPage, home.wizardPage, home.configurePage]
        for (const path of ["screens/common/UnsupportedDeviceDialog.qml", "screens/cart/AdditionalLicenseDialog.qml",
                            "screens/common/HostKeyDialog.qml", "screens/api/ApiViewer.qml"])
            urls.push("qrc:/Orvale/" + path)
        for (const url of urls) {
            const component = Qt.createComponent(url)
            compare(component.status, Component.Ready, url + ": " + component.errorString())
        }
    }

    function test_device_panel_place_data() {
        return [
            { tag: "999 compact", width: 999, compact: true },
            { tag: "1000 full", width: 1000, compact: false },
        ]
    }
    function test_device_panel_place(data) {
        const home = createTemporaryObject(homeComponent, tc, { width: data.width, height: 700 })
        const slot = findChild(home, "devicePanelSlot")
        compare(slot.compact, data.compact)
        compare(slot.width, HomeLayout.devicePanelWidth(data.width, home.uiScale))
        verify(data.compact ? slot.width < 70 : slot.width >= 300)
    }

    function test_clear_all_selects_the_first_entry_again() {
        const home = createTemporaryObject(homeComponent, tc, { width: 1400, height: 800 })
        const icon = { family: "Material Icons", glyph: "hub" }
        home.sideBar.categories = [
            { name: "Demos", icon: icon, children: [] },
            { name: "Connectivity", icon: icon, children: [{ name: "MQTT", icon: icon, children: [] }] },
            { name: "Vision", icon: icon, children: [] },
        ]
        waitForRendering(home)
        mouseClick(findChild(home, "menuEntry_1"))   // opens Connectivity and selects it
        compare(ContainerProvider.filters.sectionFilter, "Connectivity")
        mouseClick(findChild(home, "menuEntry_2"))   // its subsection
        compare(ContainerProvider.filters.sectionFilter, "Connectivity")
        compare(ContainerProvider.filters.subSectionFilter, "MQTT")
        compare(home.menuController, 2)
        verify(findChild(home, "menuEntry_2").selected)

        mouseClick(home.searchBar.clearAllButton)
        compare(ContainerProvider.filters.sectionFilter, "")
        compare(ContainerProvider.filters.subSectionFilter, "")
        compare(home.menuController, 0)
        verify(findChild(home, "menuEntry_0").selected)
    }
}
