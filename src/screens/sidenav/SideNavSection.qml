import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A titled section that the user opens and closes; it keeps that choice while it exists.
ColumnLayout {
    id: section
    property string title: ""
    property bool expanded: false
    // Ground of the title while the section is closed.
    property color closedColor: "transparent"
    property real uiScale: 1
    default property alias content: body.data

    spacing: 0

    Rectangle {
        id: header
        objectName: "sectionHeader"
        Layout.fillWidth: true
        implicitHeight: Math.round(44 * section.uiScale)
        radius: 4
        color: section.expanded ? "transparent" : section.closedColor
        activeFocusOnTab: true
        border.width: activeFocus ? 2 : 0
        border.color: AppConfig.primaryBlue
        Accessible.role: Accessible.Button
        Accessible.name: section.title
        Accessible.onPressAction: section.expanded = !section.expanded
        Keys.onReturnPressed: section.expanded = !section.expanded
        Keys.onSpacePressed: section.expanded = !section.expanded

        Label {
            objectName: "sectionTitle"
            anchors.left: parent.left
            anchors.leftMargin: Math.round(8 * section.uiScale)
            anchors.right: arrow.left
            anchors.verticalCenter: parent.verticalCenter
            text: section.title
            color: AppConfig.tertiaryBlack
            font.weight: Font.DemiBold
            font.pixelSize: Math.round(15 * section.uiScale)
            elide: Text.ElideRight
        }
        MaterialIcon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: Math.round(6 * section.uiScale)
            anchors.verticalCenter: parent.verticalCenter
            name: section.expanded ? "expand_less" : "expand_more"
            size: Math.round(22 * section.uiScale)
            color: AppConfig.tertiaryBlack
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: section.expanded = !section.expanded
        }
    }

    ColumnLayout {
        id: body
        objectName: "sectionBody"
        Layout.fillWidth: true
        Layout.bottomMargin: Math.round(8 * section.uiScale)
        visible: section.expanded
        spacing: Math.round(6 * section.uiScale)
    }
}
