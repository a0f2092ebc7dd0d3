import QtQuick
import QtQuick.Controls
import QtTest
import Orvale

// The additional licence terms dialog; its texts come from a loopback port nobody listens on.
TestCase {
    id: tc
    name: "AdditionalLicenseDialog"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: dialogComponent
        AdditionalLicenseDialog {}
    }

    readonly property var table: [
        { title: "cam requires licence A", url: "http://127.0.0.1:1/terms/a.txt" },
        { title: "cam requires licence B", url: "http://127.0.0.1:1/terms/b.txt" },
        { title: "base requires licence A", url: "ftp://127.0.0.1:1/terms/a.txt" },
    ]
    property var answers: []

    function openDialog(terms) {
        answers = []
        const dialog = createTemporaryObject(dialogComponent, tc)
        dialog.additionalLicenseAlert(terms, answer => { answers = answers.concat([answer]) })
        tryCompare(dialog, "opened", true)
        return dialog
    }
    function terms(dialog) {
        const list = findChild(dialog.contentItem, "termsList")
        const out = []
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            out.push(list.itemAtIndex(i))
        }
        return out
    }

    function test_headings_and_texts() {
        const dialog = openDialog(table)
        compare(findChild(dialog.contentItem, "termsDialogTitle").text, "Additional License Terms")
        compare(findChild(dialog.contentItem, "termsConfirmation").text,
                "By clicking \"Accept\", you confirm that you read and understood all of the above terms and conditions")
        const items = terms(dialog)
        compare(items.map(t => t.title), table.map(t => t.title))
        // Each term fetched its text when shown; the failures leave them empty.
        for (const t of items) {
            tryVerify(() => t.loaded, 10000)
            compare(t.content, "")
        }
        const first = items[0]
        verify(!first.expanded)
        mouseClick(first.arrow)
        verify(first.expanded)
        const content = findChild(first, "termContent")
        verify(content.visible)
        tryCompare(first, "content", "")
        mouseClick(first.arrow)
        verify(!first.expanded)
        verify(!content.visible)
        // Tapping the heading text does not unfold.
        mouseClick(findChild(first, "termTitle"))
        verify(!first.expanded)
        mouseClick(findChild(dialog.contentItem, "acceptButton"))
        tryCompare(dialog, "visible", false)
        compare(answers, [true])
    }

    function test_terms_keep_their_text_and_folding_when_scrolled_away() {
        const many = []
        for (let i = 0; i < 40; ++i)
            many.push({ title: "term " + i, url: "http://127.0.0.1:1/terms/" + i + ".txt" })
        const dialog = openDialog(many)
        const list = findChild(dialog.contentItem, "termsList")
        list.positionViewAtBeginning()
        let first = list.itemAtIndex(0)
        tryVerify(() => first.loaded, 10000)
        const licence = first.licence
        mouseClick(first.arrow)
        verify(first.expanded)
        list.positionViewAtEnd()
        list.forceLayout()
        tryVerify(() => list.itemAtIndex(0) === null, 2000, "the first row left the view")
        list.positionViewAtBeginning()
        list.forceLayout()
        first = list.itemAtIndex(0)
        verify(first)
        // The same text object: unfolded, finished, not fetched again.
        verify(first.licence === licence)
        verify(first.expanded)
        verify(first.loaded)
        verify(findChild(first, "termContent").visible)
    }

    function test_every_other_close_answers_false_data() {
        return [
            { tag: "Dismiss", how: "dismiss" },
            { tag: "Escape", how: "escape" },
            { tag: "tap outside", how: "outside" },
        ]
    }
    function test_every_other_close_answers_false(data) {
        const dialog = openDialog(table)
        if (data.how === "dismiss")
            mouseClick(findChild(dialog.contentItem, "dismissButton"))
        else if (data.how === "escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(tc, 5, 5)
        tryCompare(dialog, "visible", false)
        compare(answers, [false])
    }

    function test_empty_table_still_answers() {
        const dialog = openDialog([])
        compare(findChild(dialog.contentItem, "termsList").count, 0)
        mouseClick(findChild(dialog.contentItem, "acceptButton"))
        tryCompare(dialog, "visible", false)
        compare(answers, [true])
    }

    function test_size_follows_the_window() {
        const dialog = openDialog(table)
        fuzzyCompare(dialog.width, CartLayout.termsDialogWidth(tc.Window.window.width), 0.5)
        fuzzyCompare(dialog.height, tc.Window.window.height * 0.8, 0.5)
    }

    Component {
        id: termComponent
        ExpandableTerms {
            width: 600
            title: "cam requires licence A"
        }
    }
    Component {
        id: hostileLicence
        QtObject {
            property bool expanded: true
            property bool finished: true
            property string content: "<a href=\"file:///etc/passwd\">terms</a> <img src=\"file:///etc/hostname\"> " +
                                     "<b>bold</b> [x](javascript:alert(1))"
            function fetchLicenseContent() {}
        }
    }

    function test_licence_text_is_shown_as_plain_text() {
        const licence = createTemporaryObject(hostileLicence, tc)
        const term = createTemporaryObject(termComponent, tc, { licence: licence })
        const label = findChild(term, "termContent")
        verify(label.visible)
        compare(label.textFormat, Text.PlainText)
        compare(label.text, licence.content)
        waitForRendering(label)
        for (let y = 1; y < label.height; y += 3)
            for (let x = 1; x < label.width; x += 3)
                compare(label.linkAt(x, y), "")
    }
}
