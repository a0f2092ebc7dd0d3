pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// One row of the form in its outer box, indented by nesting; array elements carry a remove button.
Item {
    id: formRow
    required property int index
    required property int kind
    required property int depth
    required property string title
    required property bool showTitle
    required property string description
    required property string valueText
    required property string message
    required property var choices
    required property int choiceIndex
    required property bool checked
    required property bool expanded
    required property int elementIndex
    required property bool fractional
    required property string path
    property SchemaFormModel form
    property JsonSchemaFormElementStyles styles: JsonSchemaFormElementStyles {}
    property real uiScale: 1
    // SchemaFormFieldRow, SchemaFormCheckRow or SchemaFormArrayRow; null for title and element rows.
    readonly property var content: loader.item
    // Tab or Shift+Tab in this row's control: the form moves the keyboard to the next row's.
    signal tabbed(bool forward)

    function tabOut(event, forward) {
        event.accepted = true
        tabbed(forward && !(event.modifiers & Qt.ShiftModifier))
    }
    // Puts the keyboard into this row's control; false when the row has none.
    function takeFocus() {
        // Every kind of content has takeFocus(); title and element rows have no content.
        return formRow.content ? formRow.content.takeFocus() : false
    }

    objectName: "row_" + path + "_" + kind
    implicitHeight: box.height + styles.outerBoxMargin
    implicitWidth: 400

    Rectangle {
        id: box
        x: formRow.depth * formRow.styles.indent * formRow.uiScale
        width: Math.min(formRow.width - x, formRow.styles.outerBoxMaxWidth)
        height: content.implicitHeight + 2 * padding
        readonly property real padding: Math.round(formRow.styles.outerBoxSpacing * formRow.uiScale)
        radius: 4
        color: formRow.styles.outerBoxColor

        RowLayout {
            id: content
            x: box.padding
            y: box.padding
            width: box.width - 2 * box.padding
            spacing: box.padding

            IconButtonIndexButton {
                objectName: "removeButton"
                visible: formRow.elementIndex >= 0
                index: formRow.elementIndex
                iconName: formRow.styles.removeIcon
                iconSize: Math.round(22 * formRow.uiScale)
                iconColor: AppConfig.primaryWhite
                toolTipText: "Remove"
                Layout.alignment: Qt.AlignTop
                onIndexClicked: formRow.form.removeElement(formRow.index)
            }
            SchemaFormTitleBox {
                objectName: "titleLine"
                visible: formRow.kind === SchemaFormModel.TitleRow
                text: formRow.title
                styles: formRow.styles
                uiScale: formRow.uiScale
                Layout.maximumWidth: content.width
                Layout.minimumHeight: Math.round(36 * formRow.uiScale)
            }
            Rectangle {
                visible: formRow.kind === SchemaFormModel.ElementRow
                Layout.fillWidth: true
                implicitHeight: 1
                color: formRow.styles.titleTextColor
                opacity: 0.35
            }
            Item {
                visible: formRow.kind === SchemaFormModel.TitleRow
                Layout.fillWidth: true
            }
            // A row keeps its kind for its whole life, so its content is made once.
            Loader {
                id: loader
                active: formRow.kind !== SchemaFormModel.TitleRow && formRow.kind !== SchemaFormModel.ElementRow
                visible: active
                Layout.fillWidth: true
                Component.onCompleted: {
                    if (active)
                        setSource(Qt.resolvedUrl(formRow.kind === SchemaFormModel.CheckRow ? "SchemaFormCheckRow.qml"
                                                 : formRow.kind === SchemaFormModel.ArrayRow ? "SchemaFormArrayRow.qml"
                                                 : "SchemaFormFieldRow.qml"), { entry: formRow })
                }
            }
        }
    }
}
