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
    property CartBackend backend
    property var cp
    property real uiScale: 1
    readonly property real pad: Math.round(10 * uiScale)
    // The backend's answers for this entry, asked again at each of its revisions.
    readonly property bool selectorShown: !!backend && backend.revision >= 0 && backend.showVersionSelector(name)
    readonly property bool warningShown: !!backend && backend.revision >= 0 && backend.showWarning(name)
    readonly property var warningLines: !!backend && backend.revision >= 0 ? backend.warningLines(name) : []
    readonly property string version: !!backend && backend.revision >= 0 ? backend.selectedVersion(name) : ""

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
            visible: row.selectorShown
            Layout.preferredWidth: Math.round(150 * row.uiScale)
            Layout.rightMargin: row.pad
            uiScale: row.uiScale
            name: row.name
            versions: row.versions
            selected: row.version
            cp: row.cp
        }
        WarningMarker {
            visible: row.warningShown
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
