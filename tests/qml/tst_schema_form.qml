import QtQuick
import QtQuick.Controls
import QtTest
import Orvale
import "data/schema_form_fixture.js" as Fixture

// The schema form driven through its controls: typing, choosing, adding and removing, saving.
TestCase {
    id: tc
    name: "SchemaForm"
    when: windowShown
    visible: true
    width: 1000
    height: 800

    Component {
        id: formComponent
        JsonSchemaForm {
            width: 1000
            height: 800
        }
    }
    SignalSpy {
        id: saveSpy
        signalName: "save"
    }
    SignalSpy {
        id: backSpy
        signalName: "back"
    }

    function makeForm(schema, config) {
        const form = createTemporaryObject(formComponent, tc, {
            schema: JSON.stringify(schema), config: JSON.stringify(config) })
        verify(form)
        saveSpy.clear()
        saveSpy.target = form
        backSpy.clear()
        backSpy.target = form
        waitForRendering(form)
        return form
    }
    function row(form, path, kind) {
        const found = findChild(form, "row_" + path + "_" + kind)
        verify(found, "row " + path)
        return found
    }
    function written(form) { return JSON.parse(form.model.writtenText()) }
    function typeInto(field, text) {
        mouseClick(field)
        field.selectAll()
        for (const c of text)
            keyClick(c)
    }
    function shown(item) {
        for (let i = item; i; i = i.parent)
            if (!i.visible)
                return false
        return true
    }

    function test_integer_field_keeps_a_leading_minus() {
        const form = makeForm({ properties: { count: { type: "integer", title: "Count" } } }, { count: 3 })
        const input = findChild(row(form, "count", SchemaFormModel.NumberRow), "numberInput")
        compare(input.text, "3")
        typeInto(input, "-5")
        compare(input.text, "-5")
        typeInto(input, "1.5x")
        compare(input.text, "1.5")
        compare(findChild(row(form, "count", SchemaFormModel.NumberRow), "message").text, "1.5 must be an integer")
        typeInto(input, "15")
        compare(written(form).count, 15)
    }

    function test_integer_holding_a_real_keeps_its_point_when_typed_into() {
        const form = createTemporaryObject(formComponent, tc, {
            schema: '{"properties":{"count":{"type":"integer"}}}', config: '{"count":3.0}' })
        waitForRendering(form)
        const r = row(form, "count", SchemaFormModel.NumberRow)
        const input = findChild(r, "numberInput")
        compare(input.text, "3.0")
        mouseClick(input)
        input.cursorPosition = 1
        keyClick("5")
        compare(input.text, "35.0")
        compare(findChild(r, "message").text, "")
        compare(form.model.writtenText(), '{"count":35.0}')
    }

    function test_number_field_drops_letters_and_keeps_its_point() {
        const form = makeForm({ properties: { ratio: { type: "number" } } }, { ratio: 2.5 })
        const r = row(form, "ratio", SchemaFormModel.NumberRow)
        const input = findChild(r, "numberInput")
        const message = findChild(r, "message")
        compare(input.text, "2.5")
        mouseClick(input)
        input.cursorPosition = input.text.length
        keyClick("1")
        compare(input.text, "2.51")
        compare(written(form).ratio, 2.51)
        typeInto(input, "abc")
        compare(input.text, "")
        compare(message.text, " must be non-empty")
        verify(shown(message))
        typeInto(input, "-1e3")
        compare(input.text, "-1e3")
        verify(!shown(message))
    }

    function test_enum_value_outside_the_list_shows_no_selection() {
        const form = makeForm({ properties: { mode: { type: "string", enum: ["a", "b"] } } }, { mode: "c" })
        const choice = findChild(row(form, "mode", SchemaFormModel.ChoiceRow), "choice")
        verify(shown(choice))
        compare(choice.selectedValue, "")
        compare(choice.displayText, "")
        choice.choose("b")
        compare(written(form).mode, "b")
        compare(choice.selectedValue, "b")
    }

    function test_removing_the_second_of_three_removes_the_second() {
        const form = makeForm({ properties: { list: { type: "array", title: "List", items: { type: "string" } } } },
                              { list: ["x", "y", "z"] })
        // An edit of the first element survives the removal.
        typeInto(findChild(row(form, "list[0]", SchemaFormModel.TextRow), "textInput"), "x2")
        const second = row(form, "list[1]", SchemaFormModel.TextRow)
        mouseClick(findChild(second, "removeButton"))
        waitForRendering(form)
        compare(written(form).list, ["x2", "z"])
        compare(findChild(row(form, "list[0]", SchemaFormModel.TextRow), "textInput").text, "x2")
        compare(findChild(row(form, "list[1]", SchemaFormModel.TextRow), "textInput").text, "z")
        tryVerify(() => !findChild(form, "row_list[2]_" + SchemaFormModel.TextRow))

        mouseClick(findChild(row(form, "list", SchemaFormModel.ArrayRow), "addButton"))
        waitForRendering(form)
        compare(written(form).list, ["x2", "z", ""])
    }

    function test_invalid_save_shows_the_banner_and_ok_keeps_the_text() {
        const form = makeForm({ properties: {
                                   name: { type: "string" },
                                   network: { type: "object", properties: {
                                       port: { type: "integer", maximum: 65535 } } } } },
                              { name: "n", network: { port: 80 } })
        const name = findChild(row(form, "name", SchemaFormModel.TextRow), "textInput")
        typeInto(name, "typed")
        typeInto(findChild(row(form, "network.port", SchemaFormModel.NumberRow), "numberInput"), "70000")
        mouseClick(findChild(form, "saveButton"))
        const banner = findChild(form, "errorBanner")
        tryVerify(() => shown(banner))
        verify(!shown(findChild(form, "topLine")))
        compare(findChild(banner, "bannerText").text, "The current configuration contains errors, cannot proceed")
        compare(findChild(banner, "bannerField").text, "network.port: 70000 must be <= 65535")
        compare(saveSpy.count, 0)

        mouseClick(findChild(banner, "okButton"))
        tryVerify(() => !shown(banner))
        verify(shown(findChild(form, "topLine")))
        compare(findChild(row(form, "name", SchemaFormModel.TextRow), "textInput").text, "typed")
        compare(findChild(row(form, "network.port", SchemaFormModel.NumberRow), "numberInput").text, "70000")
    }

    function test_valid_save_hands_over_the_document_with_undeclared_members() {
        const form = makeForm(JSON.parse(Fixture.schema), JSON.parse(Fixture.config))
        mouseClick(findChild(form, "saveButton"))
        compare(saveSpy.count, 1)
        const doc = JSON.parse(saveSpy.signalArguments[0][0])
        compare(Object.keys(doc), ["deviceName", "logLevel", "sampleRate", "broker", "sensors", "tags", "build",
                                   "enabled"])
        compare(doc.build, 42)
        compare(doc.broker.keepalive, 2)
        compare(doc.enabled, false)
        mouseClick(findChild(form, "backButton"))
        compare(backSpy.count, 1)
    }

    function test_absent_boolean_shows_an_unticked_box() {
        const form = makeForm({ properties: { on: { type: "boolean", title: "On" } } }, {})
        const box = findChild(row(form, "on", SchemaFormModel.CheckRow), "checkBox")
        verify(shown(box))
        verify(!box.checked)
        mouseClick(box)
        compare(written(form).on, true)
    }

    function test_messages_show_as_soon_as_items_are_drawn() {
        const form = makeForm({ properties: {
                                   s: { type: "string", minLength: 3 },
                                   l: { type: "array", title: "L", items: { type: "integer", minItems: 1 } } } },
                              { s: "ab" })
        const message = findChild(row(form, "s", SchemaFormModel.TextRow), "message")
        verify(shown(message))
        compare(message.text, "ab must be at least 3 characters long")
        const arrayMessage = findChild(row(form, "l", SchemaFormModel.ArrayRow), "message")
        verify(shown(arrayMessage))
        compare(arrayMessage.text, "[] must contain at least 1 items")
    }

    function test_unusable_schema_says_why_and_goes_back() {
        const form = makeForm({ properties: { net: { type: "object", properties: { port: { title: "Port" } } } } },
                              {})
        const page = findChild(form, "unusable")
        verify(shown(page))
        compare(findChild(page, "unusableText").text, "This configuration cannot be edited here.")
        compare(findChild(page, "unusableReason").text, "net.port: the schema has no text \"type\"")
        verify(!shown(findChild(form, "topLine")))
        mouseClick(findChild(page, "unusableBack"))
        compare(backSpy.count, 1)
    }

    function test_tab_moves_between_fields_and_enter_breaks_the_line() {
        const form = makeForm({ properties: {
                                   a: { type: "string", title: "A" },
                                   n: { type: "integer", title: "N" },
                                   m: { type: "string", title: "M", enum: ["x", "y"] },
                                   l: { type: "array", title: "L", items: { type: "string" } },
                                   b: { type: "boolean", title: "B" } } },
                              { a: "one", n: 1, m: "x" })
        const a = findChild(row(form, "a", SchemaFormModel.TextRow), "textInput")
        const n = findChild(row(form, "n", SchemaFormModel.NumberRow), "numberInput")
        const m = findChild(row(form, "m", SchemaFormModel.ChoiceRow), "choice")
        const add = findChild(row(form, "l", SchemaFormModel.ArrayRow), "addButton")
        const b = findChild(row(form, "b", SchemaFormModel.CheckRow), "checkBox")
        mouseClick(a)
        a.cursorPosition = a.text.length
        keyClick(Qt.Key_Return)
        keyClick("2")
        compare(a.text, "one\n2")
        const forward = [n, m, add, b, findChild(form, "saveButton")]
        for (const next of forward) {
            keyClick(Qt.Key_Tab)
            verify(next.activeFocus, next.objectName)
        }
        compare(a.text, "one\n2")
        b.forceActiveFocus()
        for (const previous of [add, m, n, a, findChild(form, "backButton")]) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            verify(previous.activeFocus, previous.objectName)
        }
        compare(written(form).a, "one\n2")
    }

    // WCAG's contrast ratio of two colours.
    function contrast(c1, c2) {
        const lum = (c) => {
            const f = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b)
        }
        const l1 = lum(c1), l2 = lum(c2)
        return (Math.max(l1, l2) + 0.05) / (Math.min(l1, l2) + 0.05)
    }

    function test_messages_are_readable_on_their_ground() {
        const form = makeForm({ properties: {
                                   s: { type: "string", minLength: 3 },
                                   l: { type: "array", title: "L", items: { type: "integer", minItems: 1 } } } },
                              { s: "ab" })
        for (const r of [row(form, "s", SchemaFormModel.TextRow), row(form, "l", SchemaFormModel.ArrayRow)]) {
            const message = findChild(r, "message")
            verify(shown(message))
            const ratio = contrast(message.color, findChild(r, "messageBox").color)
            verify(ratio >= 4.5, r.objectName + ": " + ratio)
        }
        mouseClick(findChild(form, "saveButton"))
        const banner = findChild(form, "errorBanner")
        tryVerify(() => shown(banner))
        verify(contrast(findChild(banner, "bannerText").color, banner.color) >= 4.5)
    }

    function test_a_long_description_opens_a_narrow_tooltip() {
        const longText = "A description that goes on and on. ".repeat(20)
        const form = makeForm({ properties: { s: { type: "string", title: "S", description: longText } } }, { s: "x" })
        const info = findChild(row(form, "s", SchemaFormModel.TextRow), "infoButton")
        mouseMove(info)
        const tip = findChild(info, "descriptionTip")
        tryVerify(() => tip.visible)
        compare(tip.text, longText)
        verify(tip.width <= 430 && tip.width < form.width / 2, "tooltip width " + tip.width)
        verify(tip.height > tip.width / 4, "the text wraps: " + tip.height)
    }
}
