import QtQuick
import QtTest
import Orvale

TestCase {
    id: tc
    name: "CategorySideBar"
    when: windowShown
    visible: true
    width: 400
    height: 800

    readonly property var icon: ({ family: "Material Icons", glyph: "hub" })
    readonly property var tree: [
        { name: "Demos", icon: icon, children: [] },
        { name: "Connectivity", icon: icon, children: [
            { name: "MQTT", icon: icon, children: [] }, { name: "OPC UA", icon: icon, children: [] }] },
        { name: "Vision", icon: icon, children: [] },
    ]

    Component {
        id: sideComponent
        CategorySideBar {
            height: 800
            windowWidth: 1400
            categories: tc.tree
            shownCount: 40
            totalCount: 40
            onSectionChosen: (section, subsection, index) => menuController = index
        }
    }
    Component { id: spyComponent; SignalSpy {} }

    function args(spy, i) {
        return Array.prototype.slice.call(spy.signalArguments[i])
    }

    function test_entries_follow_the_tree_and_subsections_open_on_tap() {
        const side = createTemporaryObject(sideComponent, tc)
        const spy = createTemporaryObject(spyComponent, tc, { target: side, signalName: "sectionChosen" })
        waitForRendering(side)
        compare([0, 1, 2, 3, 4].map(i => findChild(side, "menuEntry_" + i).title),
                ["Demos", "Connectivity", "MQTT", "OPC UA", "Vision"])
        verify(!findChild(side, "menuEntry_2").visible)      // closed at start
        verify(findChild(side, "menuEntry_0").selected)

        mouseClick(findChild(side, "menuEntry_1"))
        compare(args(spy, 0), ["Connectivity", "", 1])
        verify(findChild(side, "menuEntry_2").visible)
        mouseClick(findChild(side, "menuEntry_3"))
        compare(args(spy, 1), ["Connectivity", "OPC UA", 3])
        verify(findChild(side, "menuEntry_3").selected)
        verify(!findChild(side, "menuEntry_1").selected)
        mouseClick(findChild(side, "menuEntry_4"))
        compare(args(spy, 2), ["Vision", "", 4])
    }

    function test_showing_entry_only_while_some_are_hidden() {
        const side = createTemporaryObject(sideComponent, tc)
        waitForRendering(side)
        verify(!findChild(side, "countEntry").visible)
        side.shownCount = 3
        verify(findChild(side, "countEntry").visible)
        compare(findChild(side, "countLabel").text, "Showing 3/40")
        // last in the menu
        const count = findChild(side, "countEntry")
        tryVerify(() => count.y > findChild(side, "menuEntry_4").y)
    }

    function test_icons_only_when_narrow_and_no_wizard_by_default() {
        const wide = createTemporaryObject(sideComponent, tc)
        compare(wide.implicitWidth, 300)
        compare(findChild(wide, "menuEntry_0").height, 50)
        verify(!findChild(wide, "wizardButton").visible)
        const narrow = createTemporaryObject(sideComponent, tc, { windowWidth: 900 })
        compare(narrow.implicitWidth, 70)
        verify(!narrow.withTitles)
    }

    function test_wizard_button_shown_when_asked() {
        const side = createTemporaryObject(sideComponent, tc, { wizardShown: true })
        const spy = createTemporaryObject(spyComponent, tc, { target: side, signalName: "wizardPressed" })
        waitForRendering(side)
        const button = findChild(side, "wizardButton")
        verify(button.visible)
        verify(findChild(side, "menuEntry_0").mapToItem(side, 0, 0).y >= button.height)
        mouseClick(button)
        compare(spy.count, 1)
    }
}
