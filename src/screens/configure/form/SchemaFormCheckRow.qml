import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A boolean member: info mark, title box (always), checkbox.
RowLayout {
    id: check
    // The row (SchemaFormRow) whose item this draws.
    required property var entry
    readonly property SchemaFormModel form: check.entry.form
    readonly property JsonSchemaFormElementStyles styles: check.entry.styles
    readonly property int row: check.entry.index
    readonly property string title: check.entry.title
    readonly property string description: check.entry.description
    readonly property bool checked: check.entry.checked
    readonly property real uiScale: check.entry.uiScale

    spacing: styles.outerBoxSpacing

    SchemaFormInfoButton {
        visible: check.description !== ""
        description: check.description
        uiScale: check.uiScale
    }
    SchemaFormTitleBox {
        text: check.title
        styles: check.styles
        uiScale: check.uiScale
        Layout.preferredWidth: Math.min(implicitWidth, check.width * 0.4)
        Layout.minimumHeight: Math.round(36 * check.uiScale)
    }
    Item { Layout.fillWidth: true }
    CheckBox {
        id: checkBox
        objectName: "checkBox"
        Accessible.name: check.title
        checked: check.checked
        onToggled: check.form.setChecked(check.row, checked)
        Keys.onTabPressed: (event) => check.entry.tabOut(event, true)
        Keys.onBacktabPressed: (event) => check.entry.tabOut(event, false)
    }

    function takeFocus() {
        checkBox.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
}
