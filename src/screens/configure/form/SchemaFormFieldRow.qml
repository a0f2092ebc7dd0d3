pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A text or number member: info mark, title, then a dropdown for enums or a text field with the
// validation message under it.
RowLayout {
    id: field
    // The row (SchemaFormRow) whose item this draws.
    required property var entry
    readonly property SchemaFormModel form: field.entry.form
    readonly property JsonSchemaFormElementStyles styles: field.entry.styles
    readonly property int row: field.entry.index
    readonly property int kind: field.entry.kind
    readonly property string title: field.entry.title
    readonly property bool showTitle: field.entry.showTitle
    readonly property string description: field.entry.description
    readonly property string valueText: field.entry.valueText
    readonly property string message: field.entry.message
    readonly property var choices: field.entry.choices
    readonly property int choiceIndex: field.entry.choiceIndex
    readonly property bool fractional: field.entry.fractional
    readonly property real uiScale: field.entry.uiScale

    spacing: styles.outerBoxSpacing

    SchemaFormInfoButton {
        objectName: "infoButton"
        visible: field.description !== ""
        description: field.description
        uiScale: field.uiScale
        Layout.alignment: Qt.AlignTop
    }
    SchemaFormTitleBox {
        visible: field.showTitle
        text: field.title
        styles: field.styles
        uiScale: field.uiScale
        Layout.alignment: Qt.AlignTop
        Layout.preferredWidth: Math.min(implicitWidth, field.width * 0.4)
        Layout.minimumHeight: Math.round(36 * field.uiScale)
    }
    // The gap takes what the field box, at most fieldBoxMaxWidth wide, leaves over.
    Item {
        Layout.fillWidth: true
        Layout.preferredWidth: 0
        Layout.minimumWidth: field.styles.outerBoxSpacing
    }

    // A positioner, not a layout: the field box and the message take the height of their text at
    // once, so a wrapped value grows its row before anything is drawn over it.
    Column {
        Layout.fillWidth: true
        Layout.preferredWidth: field.styles.fieldBoxMaxWidth
        Layout.maximumWidth: field.styles.fieldBoxMaxWidth
        Layout.minimumWidth: Math.round(120 * field.uiScale)
        Layout.alignment: Qt.AlignTop | Qt.AlignRight
        spacing: 2

        Rectangle {
            id: fieldBox
            width: parent.width
            height: (field.kind === SchemaFormModel.ChoiceRow ? dropdown.implicitHeight
                     : field.kind === SchemaFormModel.NumberRow ? numberInput.implicitHeight
                     : textInput.implicitHeight) + 2 * field.styles.fieldBoxMargin
            radius: 4
            color: field.styles.fieldBoxColor

            Dropdown {
                id: dropdown
                objectName: "choice"
                visible: field.kind === SchemaFormModel.ChoiceRow
                anchors.fill: parent
                anchors.margins: field.styles.fieldBoxMargin
                uiScale: field.uiScale
                values: field.choices
                selectedValue: field.choiceIndex >= 0 ? field.choices[field.choiceIndex] : ""
                colorText: field.styles.fieldTextColor
                colorDropdown: field.styles.fieldBoxColor
                onChanged: (value) => field.form.choose(field.row, field.choices.indexOf(value))
                Keys.onTabPressed: (event) => field.entry.tabOut(event, true)
                Keys.onBacktabPressed: (event) => field.entry.tabOut(event, false)
            }
            SchemaFormTextField {
                id: textInput
                objectName: "textInput"
                visible: field.kind === SchemaFormModel.TextRow
                enabled: visible
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: field.styles.fieldBoxMargin
                styles: field.styles
                uiScale: field.uiScale
                startText: field.kind === SchemaFormModel.TextRow ? field.valueText : ""
                onEdited: (text) => field.form.setText(field.row, text)
                onTabbed: (forward) => field.entry.tabbed(forward)
            }
            TextField {
                id: numberInput
                objectName: "numberInput"
                visible: field.kind === SchemaFormModel.NumberRow
                enabled: visible
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: field.styles.fieldBoxMargin
                text: field.kind === SchemaFormModel.NumberRow ? field.valueText : ""
                color: field.styles.fieldTextColor
                font.pixelSize: Math.round(15 * field.uiScale)
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                implicitHeight: Math.max(HomeLayout.minTouchHeight, contentHeight + topPadding + bottomPadding)
                topPadding: Math.round(6 * field.uiScale)
                bottomPadding: Math.round(6 * field.uiScale)
                background: null
                Keys.onTabPressed: (event) => field.entry.tabOut(event, true)
                Keys.onBacktabPressed: (event) => field.entry.tabOut(event, false)
                onTextEdited: {
                    const kept = field.form.setText(field.row, text)
                    if (kept !== text) {
                        const at = Math.max(0, cursorPosition - (text.length - kept.length))
                        text = kept
                        cursorPosition = Math.min(at, kept.length)
                    }
                }
            }
        }
        SchemaFormMessage {
            objectName: "messageBox"
            visible: field.message !== "" && field.kind !== SchemaFormModel.ChoiceRow
            width: parent.width
            text: field.message
            styles: field.styles
            uiScale: field.uiScale
        }
    }

    // Puts the keyboard into this row's control; false when it has none.
    function takeFocus() {
        if (field.kind === SchemaFormModel.ChoiceRow)
            dropdown.forceActiveFocus(Qt.TabFocusReason)
        else if (field.kind === SchemaFormModel.NumberRow)
            numberInput.forceActiveFocus(Qt.TabFocusReason)
        else
            textInput.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
}
