import QtQuick
import QtTest
import Orvale

TestCase {
    id: tc
    name: "SearchbarWidget"
    when: windowShown
    visible: true
    width: 2000
    height: 700

    Component { id: barComponent; SearchbarWidget { } }
    Component { id: dropdownComponent; Dropdown { } }

    function init() {
        ContainerProvider.clearAllFilters()
    }
    function cleanup() {
        ContainerProvider.clearAllFilters()
    }

    function makeBar(width) {
        const bar = createTemporaryObject(barComponent, tc, { width: width, windowWidth: width,
                                                             licenses: ["MIT", "GPL-3.0", "Apache-2.0"] })
        bar.height = Qt.binding(() => bar.implicitHeight)
        waitForRendering(bar)
        return bar
    }

    function test_arrangement_data() {
        return [
            { tag: "1019: column", width: 1019, oneRow: false },
            { tag: "1020: one row, dropdowns 200 wide", width: 1020, oneRow: true, dropdown: 200 },
            { tag: "2000: one row, dropdowns 360 wide", width: 2000, oneRow: true, dropdown: 360 },
        ]
    }
    function test_arrangement(data) {
        const bar = makeBar(data.width)
        compare(bar.oneRow, data.oneRow)
        const name = findChild(bar, "nameBox")
        const lic = bar.licenseDropdown
        const avail = bar.availabilityDropdown
        const clear = bar.clearAllButton
        if (data.oneRow) {
            compare(clear.y, name.y)
            compare(lic.y, name.y)
            compare(avail.y, name.y)
            verify(clear.x < name.x && name.x < lic.x && lic.x < avail.x)
            compare(lic.width, data.dropdown)
            compare(avail.width, data.dropdown)
            verify(avail.x + avail.width <= name.x + name.width + 10 + data.width * 0.6 + 0.5)
        } else {
            compare(name.width, data.width - 2 * bar.pad)
            compare(lic.width, name.width)
            verify(lic.y > name.y)
            verify(avail.y > lic.y)
            compare(clear.y, avail.y)
            verify(clear.x > avail.x + avail.width)
            compare(clear.x + clear.width, data.width - bar.pad)
        }
    }

    function test_name_search_on_every_keystroke() {
        const bar = makeBar(1400)
        mouseClick(bar.searchField)
        keyClick("c")
        compare(ContainerProvider.filters.nameFilter, "c")
        keyClick("a")
        compare(ContainerProvider.filters.nameFilter, "ca")
        keyClick("m")
        compare(ContainerProvider.filters.nameFilter, "cam")
        keyClick(Qt.Key_Backspace)
        compare(ContainerProvider.filters.nameFilter, "ca")
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        compare(ContainerProvider.filters.nameFilter, "")
    }

    function test_license_apply_and_clear() {
        const bar = makeBar(1400)
        const lic = bar.licenseDropdown
        mouseClick(lic)
        verify(lic.popupOpen)
        waitForRendering(lic.popup.contentItem)
        mouseClick(findChild(lic.popup.contentItem, "choice_Apache-2.0"))
        mouseClick(findChild(lic.popup.contentItem, "choice_MIT"))
        // Ticks alone change nothing.
        compare(ContainerProvider.filters.licenseFilter, [])
        mouseClick(findChild(lic.popup.contentItem, "applyButton"))
        tryCompare(lic, "popupOpen", false)
        compare(ContainerProvider.filters.licenseFilter, ["MIT", "Apache-2.0"])
        compare(findChild(lic, "fieldText").text, "MIT,Apache-2.0")

        mouseClick(findChild(lic, "clearMark"))
        compare(ContainerProvider.filters.licenseFilter, [])
        compare(findChild(lic, "fieldText").text, "Filter by license")
    }

    function test_license_field_tapped_while_open_closes_the_list() {
        const bar = makeBar(1400)
        const lic = bar.licenseDropdown
        mouseClick(lic)
        verify(lic.popupOpen)
        mouseClick(lic)
        tryCompare(lic, "popupOpen", false)
        wait(100)
        verify(!lic.popupOpen)
        // A press anywhere else closes it too.
        mouseClick(lic)
        verify(lic.popupOpen)
        mouseClick(tc, 5, tc.height - 5)
        tryCompare(lic, "popupOpen", false)
    }

    function test_apply_with_nothing_ticked() {
        const bar = makeBar(1400)
        ContainerProvider.filters.licenseFilter = ["MIT"]
        const lic = bar.licenseDropdown
        mouseClick(lic)
        waitForRendering(lic.popup.contentItem)
        // The list opens with the filter's choice ticked; untick it and apply nothing.
        compare(lic.ticked, ["MIT"])
        mouseClick(findChild(lic.popup.contentItem, "choice_MIT"))
        compare(lic.ticked, [])
        mouseClick(findChild(lic.popup.contentItem, "applyButton"))
        compare(ContainerProvider.filters.licenseFilter, [])
    }

    // A bar made while filters are in force (the page built again after an installation) shows
    // them, and follows filters set elsewhere.
    function test_controls_show_the_filters_in_force() {
        ContainerProvider.filters.nameFilter = "cam"
        ContainerProvider.filters.licenseFilter = ["GPL-3.0", "MIT"]
        ContainerProvider.filters.availabilityFilter = [false]
        const bar = makeBar(1400)
        compare(bar.searchField.text, "cam")
        compare(findChild(bar.licenseDropdown, "fieldText").text, "GPL-3.0,MIT")
        compare(bar.availabilityDropdown.displayText, "Private")

        ContainerProvider.filters.nameFilter = "web"
        ContainerProvider.filters.licenseFilter = []
        ContainerProvider.filters.availabilityFilter = [true]
        compare(bar.searchField.text, "web")
        compare(findChild(bar.licenseDropdown, "fieldText").text, "Filter by license")
        compare(bar.availabilityDropdown.displayText, "Public")
        // Typing still sets the filter, one keystroke at a time.
        mouseClick(bar.searchField)
        keyClick("s")
        compare(ContainerProvider.filters.nameFilter, "webs")
        compare(bar.searchField.text, "webs")
    }

    function test_availability_data() {
        return [
            { tag: "Public", choice: "Public", filter: [true] },
            { tag: "Private", choice: "Private", filter: [false] },
        ]
    }
    function test_availability(data) {
        const bar = makeBar(1400)
        const avail = bar.availabilityDropdown
        mouseClick(avail)
        tryCompare(avail.popup, "opened", true)
        mouseClick(findChild(avail.popup.contentItem, "option_" + data.choice))
        compare(ContainerProvider.filters.availabilityFilter, data.filter)
        compare(avail.displayText, data.choice)
        mouseClick(findChild(avail, "clearMark"))
        compare(ContainerProvider.filters.availabilityFilter, [true, false])
        compare(avail.displayText, "Filter by availability")
    }

    function test_clear_all_empties_filters_and_controls() {
        const bar = makeBar(1400)
        mouseClick(bar.searchField)
        keyClick("x")
        ContainerProvider.set_section_filter("Vision", "Cameras")
        bar.licenseDropdown.ticked = ["MIT"]
        bar.licenseDropdown.apply()
        mouseClick(bar.availabilityDropdown)
        tryCompare(bar.availabilityDropdown.popup, "opened", true)
        mouseClick(findChild(bar.availabilityDropdown.popup.contentItem, "option_Public"))

        mouseClick(bar.clearAllButton)
        compare(ContainerProvider.filters.nameFilter, "")
        compare(ContainerProvider.filters.sectionFilter, "")
        compare(ContainerProvider.filters.subSectionFilter, "")
        compare(ContainerProvider.filters.licenseFilter, [])
        compare(ContainerProvider.filters.availabilityFilter, [true, false])
        compare(bar.searchField.text, "")
        compare(findChild(bar.licenseDropdown, "fieldText").text, "Filter by license")
        compare(bar.availabilityDropdown.displayText, "Filter by availability")
    }

    function test_dropdown_reverse_order_and_choice() {
        const dd = createTemporaryObject(dropdownComponent, tc, { hint: "Pick", values: ["A", "B", "C"],
                                                                  reverseOrder: true, width: 200 })
        const spy = createTemporaryObject(spyComponent, tc, { target: dd, signalName: "changed" })
        compare(dd.width, 200)
        compare(dd.displayText, "Pick")
        mouseClick(dd)
        tryCompare(dd.popup, "opened", true)
        const a = findChild(dd.popup.contentItem, "option_A")
        const c = findChild(dd.popup.contentItem, "option_C")
        verify(c.y < a.y)
        mouseClick(a)
        compare(dd.displayText, "A")
        compare(spy.signalArguments[0][0], "A")
        // The owner's value applies again once it re-renders the control.
        dd.rerender()
        compare(dd.displayText, "Pick")
    }

    function test_dropdown_default_width() {
        const dd = createTemporaryObject(dropdownComponent, tc, { hint: "Pick", values: [] })
        compare(dd.width, 135)
    }

    Component { id: spyComponent; SignalSpy {} }
}
