import QtQuick
import QtQuick.Controls
import QtTest
import Orvale
import OrvaleTest

// The demo wizard page over a real state: what its bundle puts into the cart.
TestCase {
    id: tc
    name: "WizardScreen"
    when: windowShown
    visible: true
    width: 1000
    height: 800

    Component {
        id: fixtureComponent
        CartFixture {}
    }
    Component {
        id: stackComponent
        StackView {}
    }
    Component {
        id: wizardComponent
        WizardScreen {}
    }
    Component {
        id: homeStandIn
        Item {}
    }

    readonly property var bundles: [
        { description: "Line monitor", additionalNeeded: ["D"], options: [
            { description: "Source", mandatory: true, options: [
                { package: "A", description: "Modbus", additionalNeeded: ["B", "C"] },
                { package: "X", description: "OPC UA", icon: "account_tree" } ] },
            { description: "Storage", mandatory: false, options: [
                { package: "S", description: "Database", icon: "storage" } ] } ] },
        { description: "Quiet demo", icon: "videocam", options: [
            { description: "Extras", mandatory: false, options: [
                { package: "E", description: "Extra" } ] } ] },
        { description: "Broken", options: "not a list" },
    ]

    function openWizard() {
        const f = createTemporaryObject(fixtureComponent, tc)
        // In catalog order, so the cart lists them in the order the bundle puts them in.
        f.load(["A", "B", "C", "X", "S", "D", "E"].map(name => ({ name: name })))
        f.setBundles(JSON.stringify(bundles))
        const cp = f.provider
        const stack = createTemporaryObject(stackComponent, tc, { width: tc.width, height: tc.height })
        stack.push(homeStandIn, {}, StackView.Immediate)
        const page = stack.push(wizardComponent, { cp: cp }, StackView.Immediate)
        waitForRendering(page)
        return { cp: cp, fixture: f, stack: stack, page: page }
    }
    function pick(list, description) {
        mouseClick(list)
        tryCompare(list.popup, "opened", true)
        let entry = null
        tryVerify(() => (entry = findChild(list.popup.contentItem, "entry_" + description)) !== null, 5000, description)
        mouseClick(entry)
        tryCompare(list.popup, "visible", false)
    }
    function rows(page) {
        const out = []
        for (let i = 0; findChild(page, "choiceRow_" + i); ++i)
            out.push(findChild(page, "choiceRow_" + i))
        return out
    }
    function chosen(row) { return findChild(findChild(row, "answerList"), "chosenText").text }

    function test_offers_valid_bundles_with_icons() {
        const t = openWizard()
        const list = findChild(t.page, "bundleList")
        compare(findChild(list, "chosenText").text, "Choose a demo")
        compare(list.entries.map(b => b.description), ["Line monitor", "Quiet demo"])
        compare(list.entries.map(b => b.icon), ["alt_route", "videocam"])
        verify(!findChild(t.page, "putIntoCartButton").visible)
        compare(rows(t.page).length, 0)
    }

    function test_answers_reach_the_cart_in_order() {
        const t = openWizard()
        pick(findChild(t.page, "bundleList"), "Line monitor")
        const r = rows(t.page)
        compare(r.length, 2)
        compare(findChild(r[0], "choiceQuestion").text, "Source")
        compare(chosen(r[0]), "Modbus") // mandatory: its first answer
        compare(chosen(r[1]), "Don't use")
        const answers = findChild(r[0], "answerList").entries
        compare(answers.map(a => a.icon), ["question_mark", "account_tree"])
        compare(findChild(r[1], "answerList").entries[0].icon, "close")
        mouseClick(findChild(t.page, "putIntoCartButton"))
        compare(t.fixture.cartNames(), ["A", "B", "C", "D"])
        tryCompare(t.stack, "depth", 1)
    }

    function test_changed_answers() {
        const t = openWizard()
        pick(findChild(t.page, "bundleList"), "Line monitor")
        pick(findChild(rows(t.page)[0], "answerList"), "OPC UA")
        pick(findChild(rows(t.page)[1], "answerList"), "Database")
        compare(chosen(rows(t.page)[0]), "OPC UA")
        mouseClick(findChild(t.page, "putIntoCartButton"))
        compare(t.fixture.cartNames(), ["X", "S", "D"])
    }

    function test_dont_use_adds_nothing() {
        const t = openWizard()
        pick(findChild(t.page, "bundleList"), "Quiet demo")
        compare(chosen(rows(t.page)[0]), "Don't use")
        mouseClick(findChild(t.page, "putIntoCartButton"))
        compare(t.fixture.cartNames(), [])
        tryCompare(t.stack, "depth", 1)
    }

    function test_back_leaves_the_cart_alone() {
        const t = openWizard()
        pick(findChild(t.page, "bundleList"), "Line monitor")
        mouseClick(findChild(t.page, "backButton"))
        tryCompare(t.stack, "depth", 1)
        compare(t.fixture.cartNames(), [])
    }
}
