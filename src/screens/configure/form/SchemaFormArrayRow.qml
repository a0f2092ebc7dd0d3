import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// An array member's section: a header that folds the elements, a row with the title and the add
// button, and the count message in red. The elements are the rows that follow.
ColumnLayout {
    id: array
    // The row (SchemaFormRow) whose item this draws.
    required property var entry
    readonly property SchemaFormModel form: array.entry.form
    readonly property JsonSchemaFormElementStyles styles: array.entry.styles
    readonly property int row: array.entry.index
    readonly property string title: array.entry.title
    readonly property bool showTitle: array.entry.showTitle
    readonly property string description: array.entry.description
    readonly property string message: array.entry.message
    readonly property bool expanded: array.entry.expanded
    readonly property real uiScale: array.entry.uiScale

    spacing: styles.outerBoxSpacing / 2

    Rectangle {
        objectName: "arrayHeader"
        Layout.fillWidth: true
        implicitHeight: Math.round(34 * array.uiScale)
        color: "transparent"
        Label {
            anchors.left: parent.left
            anchors.right: arrow.left
            anchors.verticalCenter: parent.verticalCenter
            text: array.title
            color: array.styles.arrayHeaderColor
            font.bold: array.styles.arrayHeaderBold
            font.italic: array.styles.arrayHeaderItalic
            font.pixelSize: Math.round(16 * array.uiScale)
            elide: Text.ElideRight
        }
        MaterialIcon {
            id: arrow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            name: array.expanded ? "expand_less" : "expand_more"
            size: Math.round(24 * array.uiScale)
            color: array.styles.arrayHeaderColor
        }
        MouseArea {
            objectName: "arrayToggle"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: array.form.setExpanded(array.row, !array.expanded)
        }
    }
    RowLayout {
        visible: array.expanded
        spacing: array.styles.outerBoxSpacing
        SchemaFormInfoButton {
            visible: array.description !== ""
            description: array.description
            uiScale: array.uiScale
        }
        SchemaFormTitleBox {
            visible: array.showTitle
            text: array.title
            styles: array.styles
            uiScale: array.uiScale
            Layout.preferredWidth: Math.min(implicitWidth, array.width * 0.4)
            Layout.minimumHeight: Math.round(36 * array.uiScale)
        }
        Item { Layout.fillWidth: true }
        IconButton {
            id: addButton
            objectName: "addButton"
            iconName: array.styles.addIcon
            iconColor: AppConfig.primaryWhite
            iconSize: Math.round(24 * array.uiScale)
            toolTipText: "Add"
            onClicked: array.form.addElement(array.row)
            Keys.onTabPressed: (event) => array.entry.tabOut(event, true)
            Keys.onBacktabPressed: (event) => array.entry.tabOut(event, false)
        }
    }
    SchemaFormMessage {
        objectName: "messageBox"
        visible: array.expanded && array.message !== ""
        Layout.fillWidth: true
        text: array.message
        styles: array.styles
        uiScale: array.uiScale
    }

    function takeFocus() {
        addButton.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
}
