import QtQuick
import QtTest
import Orvale

TestCase {
    id: tc
    name: "HomeCard"
    when: windowShown
    visible: true
    width: 1500
    height: 900

    Component {
        id: cardComponent
        HomeCard {
            name: "camera"
            summary: "A camera"
            description: "A camera"
            categories: ["vision", "camera", "streaming", "rtsp", "video"]
            picture: ""
            installed: false
            beingInstalled: false
            inCart: false
            isNew: false
            renderedDescription: ""
            connected: true
            windowWidth: 1500
        }
    }

    function makeCard(props) {
        const card = createTemporaryObject(cardComponent, tc, props)
        verify(card)
        card.width = 1000
        return card
    }

    function childrenNamed(item, name) {
        let out = []
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.objectName === name && c.visible)
                out.push(c)
            out = out.concat(childrenNamed(c, name))
        }
        return out
    }

    function test_arrangement_data() {
        return [
            { tag: "1199 stacks the areas", width: 1199, wide: false },
            { tag: "1200 puts the image beside the text", width: 1200, wide: true },
        ]
    }
    function test_arrangement(data) {
        const card = makeCard({ windowWidth: data.width })
        waitForRendering(card)
        const image = findChild(card, "imageArea")
        const content = findChild(card, "contentArea")
        const cart = findChild(card, "cartBar")
        const more = findChild(card, "readMoreBar")
        compare(image.width, 208)
        compare(image.height, 130)
        verify(card.height >= 150)
        if (data.wide) {
            verify(content.x >= image.x + image.width)
            compare(content.y, image.y)
            verify(cart.y >= image.y + image.height)
            compare(more.y, cart.y)
            compare(cart.x, image.x)
            compare(cart.width, image.width)
            verify(more.x >= cart.x + cart.width - 0.5)
        } else {
            compare(content.x, image.x)
            verify(content.y >= image.y + image.height)
            verify(cart.y >= content.y + content.height)
            verify(more.y >= cart.y + cart.height)
            compare(more.x, cart.x)
        }
    }

    function test_chips_data() {
        return [
            { tag: "1400 shows none", width: 1400, chips: [] },
            { tag: "1401 shows the first three", width: 1401, chips: ["vision", "camera", "streaming"] },
        ]
    }
    function test_chips(data) {
        const card = makeCard({ windowWidth: data.width })
        waitForRendering(card)
        compare(childrenNamed(card, "chip").map(c => c.text), data.chips)
    }

    function test_description_data() {
        const nine = "1\n2\n3\n4\n5\n6\n7\n8\n9"
        return [
            { tag: "summary equal to description: raw text, markup kept", summary: "Hi {{ ip }}",
              description: "Hi {{ ip }}", formatted: "rendered", shown: "Hi {{ ip }}", shade: false },
            { tag: "texts differ: the rendered description", summary: "short", description: "Hi {{ ip }}",
              formatted: "Hi 10.0.0.2", shown: "Hi 10.0.0.2", shade: false },
            { tag: "three lines: no shade", summary: "a\nb\nc", description: "a\nb\nc",
              formatted: "", shown: "a\nb\nc", shade: false },
            { tag: "four lines: shade", summary: "s", description: "d", formatted: "a\nb\nc\nd",
              shown: "a\nb\nc\nd", shade: true },
            { tag: "nine lines: cut after five", summary: nine, description: nine, formatted: "",
              shown: nine, shade: true, lines: 5 },
        ]
    }
    function test_description(data) {
        const card = makeCard({ summary: data.summary, description: data.description, formattedText: data.formatted })
        waitForRendering(card)
        const label = findChild(card, "descriptionLabel")
        compare(label.text, data.shown)
        compare(findChild(card, "descriptionShade").visible, data.shade)
        if (data.lines) {
            compare(label.lineCount, data.lines)
            verify(label.truncated)
        }
    }

    function test_cart_bar_data() {
        return [
            { tag: "disconnected, in the cart: blank and inert", connected: false, inCart: true,
              label: "", ground: AppConfig.primaryBlue, action: null },
            { tag: "installed and in the cart", connected: true, installed: true, inCart: true,
              label: "Already Installed", ground: AppConfig.secondaryLight, action: null },
            { tag: "being installed", connected: true, beingInstalled: true,
              label: "Installing...", ground: AppConfig.primaryPink, action: null },
            { tag: "in the cart", connected: true, inCart: true,
              label: "Remove from cart", ground: AppConfig.primaryPink, action: HomeCardBackend.Remove },
            { tag: "otherwise", connected: true,
              label: "Add to cart", ground: AppConfig.primaryPink, action: HomeCardBackend.Add },
        ]
    }
    function test_cart_bar(data) {
        const card = makeCard({ connected: data.connected, installed: data.installed === true,
                                beingInstalled: data.beingInstalled === true, inCart: data.inCart === true })
        const spy = createTemporaryObject(spyComponent, tc, { target: card, signalName: "cartAction" })
        waitForRendering(card)
        const bar = findChild(card, "cartBar")
        compare(bar.label, data.label)
        compare(Qt.colorEqual(bar.color, data.ground), true)
        mouseClick(bar)
        if (data.action === null) {
            compare(spy.count, 0)
        } else {
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], data.action)
            compare(spy.signalArguments[0][1], "camera")
        }
    }

    function test_overlay_icons() {
        const card = makeCard({ installed: true, inCart: true })
        waitForRendering(card)
        verify(findChild(card, "iconOverlay").visible)
        verify(findChild(card, "overlayIcon_shopping_cart"))
        verify(findChild(card, "overlayIcon_save"))
        compare(findChild(card, "overlayIcon_new_releases"), null)
        compare(findChild(card, "cartBar").label, "Already Installed")

        const plain = makeCard({})
        waitForRendering(plain)
        verify(!findChild(plain, "iconOverlay").visible)
    }

    function test_image_and_read_more_open_the_details() {
        const card = makeCard({})
        const spy = createTemporaryObject(spyComponent, tc, { target: card, signalName: "openDetails" })
        waitForRendering(card)
        mouseClick(findChild(card, "imageArea"))
        mouseClick(findChild(card, "readMoreLabel"))
        compare(spy.count, 2)
        compare(spy.signalArguments[1][0], "camera")
    }

    Component { id: spyComponent; SignalSpy {} }
}
