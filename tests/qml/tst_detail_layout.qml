import QtQuick
import QtTest
import Orvale

// The detail screen's layout thresholds; the layout depends on the window size only.
TestCase {
    id: tc
    name: "DetailLayout"
    when: windowShown
    visible: true
    width: 1200
    height: 800

    Component {
        id: screenComponent
        ContainerDetailScreen {}
    }

    function test_layout_data() {
        return [
            { tag: "1150 wide: picture above the name", w: 1150, h: 800, wide: false, panelW: 0.8, panelH: 0.8 },
            { tag: "1151 wide: picture beside the name", w: 1151, h: 800, wide: true, panelW: 0.8, panelH: 0.8 },
            { tag: "600 x 600: narrow panel, tall window", w: 600, h: 600, wide: false, panelW: 0.9, panelH: 0.8 },
            // Short windows: the box takes the height under the header, down to a small margin.
            { tag: "601 x 599: wide panel, short window", w: 601, h: 599, wide: false, panelW: 0.8, panelH: 0 },
            { tag: "800 x 480: the device screen", w: 800, h: 480, wide: false, panelW: 0.8, panelH: 0 },
        ]
    }

    function test_layout(data) {
        ContainerProvider.catalog.selectedContainer = "layout-probe"
        const screen = createTemporaryObject(screenComponent, tc, { width: data.w, height: data.h })
        verify(screen)
        waitForRendering(screen)
        const picture = findChild(screen, "detailPicture")
        const names = findChild(screen, "nameBlock")
        verify(picture && names)
        const p = picture.mapToItem(screen, 0, 0)
        const n = names.mapToItem(screen, 0, 0)
        if (data.wide) {
            verify(n.x >= p.x + picture.width, "name block right of the picture")
            compare(n.y, p.y)
        } else {
            verify(n.y >= p.y + picture.height, "name block under the picture")
        }
        fuzzyCompare(findChild(screen, "mainPanel").width, data.w * data.panelW, 0.001)
        const panel = findChild(screen, "mainPanel")
        if (data.panelH > 0) {
            fuzzyCompare(panel.height, data.h * data.panelH, 0.001)
        } else {
            const logo = findChild(screen, "logo")
            verify(panel.y >= logo.mapToItem(screen, 0, 0).y + logo.height, "box under the logo")
            const band = data.h - (panel.y + panel.height)
            verify(band >= 0 && band <= 16, "unused band of " + band + " under the box")
        }
        fuzzyCompare(findChild(screen, "detailBlock").width, data.w * 0.7, 0.001)
        // The button row wraps within 40 % of the window width.
        verify(findChild(screen, "buttonRow").width <= data.w * 0.4 + 0.001)
    }

    function test_logo_follows_the_cart_rule_data() {
        return [{ tag: "1600 x 1000", w: 1600, h: 1000 }, { tag: "800 x 480", w: 800, h: 480 }]
    }
    // 250 wide at most and never scaled up, as on the cart screen (the shipped logo is 480 x 120).
    function test_logo_follows_the_cart_rule(data) {
        const screen = createTemporaryObject(screenComponent, tc, { width: data.w, height: data.h })
        const logo = findChild(screen, "logo")
        // The shipped logo, straight from the source tree (no asset folder is set up here).
        logo.source = Qt.resolvedUrl("../../assets/logo.png")
        tryCompare(logo, "status", Image.Ready)
        const scale = Math.min(1, 250 / logo.sourceSize.width, 56 * screen.unit / logo.sourceSize.height)
        fuzzyCompare(logo.width, logo.sourceSize.width * scale, 0.01)
        fuzzyCompare(logo.height, logo.sourceSize.height * scale, 0.01)
        verify(logo.width <= 250.01)
    }
}
