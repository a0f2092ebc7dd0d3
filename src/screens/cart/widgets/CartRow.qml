pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// One entry of the wide cart list.
Rectangle {
    id: row
    objectName: "cartRow_" + name
    required property string name
    required property bool hasPicture
    required property string picture
    required property var dependenciesMandatory
    required property var versions
    // The cart screen's answers for this entry, roles of its row.
    required property bool showVersionSelector
    required property bool showWarning
    required property var warningLines
    required property string shownVersion
    property ContainerProvider cp
    property real uiScale: 1
    readonly property real pad: Math.round(10 * uiScale)

    implicitHeight: Math.max(layout.implicitHeight, Math.round(56 * uiScale)) + 2 * pad
    radius: 8
    color: AppConfig.secondaryLight

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.margins: row.pad
        spacing: row.pad

        Image {
            objectName: "cartPicture"
            Layout.preferredWidth: 50 * row.uiScale
            Layout.preferredHeight: 35 * row.uiScale
            source: row.hasPicture ? row.picture : HomeRules.assetUrl(AppConfig.card)
            fillMode: Image.Stretch
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: Math.round(4 * row.uiScale)
            Label {
                objectName: "cartName"
                width: parent.width
                text: row.name
                color: AppConfig.tertiaryBlack
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(16 * row.uiScale)
                elide: Text.ElideRight
            }
            Flow {
                width: parent.width
                spacing: Math.round(4 * row.uiScale)
                Repeater {
                    model: row.dependenciesMandatory
                    DependencyChip {
                        required property string modelData
                        text: modelData
                        uiScale: row.uiScale
                    }
                }
            }
        }
        CartVersionSelector {
            visible: row.showVersionSelector
            Layout.preferredWidth: Math.round(150 * row.uiScale)
            Layout.rightMargin: row.pad
            uiScale: row.uiScale
            name: row.name
            versions: row.versions
            selected: row.shownVersion
            cp: row.cp
        }
        WarningMarker {
            visible: row.showWarning
            round: true
            uiScale: row.uiScale
            lines: row.warningLines
        }
        DeleteControl {
            uiScale: row.uiScale
            entryName: row.name
            onClicked: row.cp.removeFromCartByName(row.name)
        }
    }
}
