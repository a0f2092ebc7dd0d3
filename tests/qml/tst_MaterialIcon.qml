import QtQuick
import QtTest
import Orvale

TestCase {
    name: "MaterialIcon"
    when: windowShown
    visible: true
    width: 200; height: 100

    MaterialIcon { id: known; name: "ac_unit_rounded"; size: 32; color: "red" }
    MaterialIcon { id: unknown; name: "No_Such_Icon" }

    function test_styles_and_fallback() {
        compare(known.font.family, "Material Icons Round")
        compare(known.text, "ac_unit")
        compare(unknown.font.family, "Material Icons Outlined")
        compare(unknown.text, "question_answer")
    }

    function test_ligature_renders_as_one_glyph() {
        // A loaded icon font turns the ligature into a square glyph instead of a word.
        verify(known.contentWidth > 0)
        verify(known.contentWidth < known.font.pixelSize * 2)
    }
}
