import QtQuick
import QtQuick.Controls
import Orvale

// A text field that wraps and grows with its content; Enter starts a new line, Tab and Shift+Tab
// leave the field (tabbed) instead of typing a tab. It starts with `startText` and reports every
// change the user makes.
TextArea {
    id: input
    property string startText: ""
    property JsonSchemaFormElementStyles styles: JsonSchemaFormElementStyles {}
    property real uiScale: 1
    // The last text the owner knows of.
    property string known: startText
    signal edited(string text)
    signal tabbed(bool forward)

    text: startText
    wrapMode: TextEdit.Wrap
    color: styles.fieldTextColor
    font.pixelSize: Math.round(15 * uiScale)
    topPadding: Math.round(6 * uiScale)
    bottomPadding: Math.round(6 * uiScale)
    implicitHeight: Math.max(HomeLayout.minTouchHeight, contentHeight + topPadding + bottomPadding)
    leftPadding: Math.round(4 * uiScale)
    background: null
    Keys.onTabPressed: (event) => {
        event.accepted = true
        input.tabbed(!(event.modifiers & Qt.ShiftModifier))
    }
    Keys.onBacktabPressed: (event) => {
        event.accepted = true
        input.tabbed(false)
    }
    onTextChanged: {
        if (text === known)
            return
        known = text
        edited(text)
    }
}
