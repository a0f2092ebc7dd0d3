pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// One entry of the wide cart list.
Rectangle {
    id: row
    objectName: "cartRow_" + entry.name
    property var entry: ({})
    property var cart: []
    property var cp
    property real uiScale: 1
    readonly property real pad: Math.round(10 * uiScale)
    readonly property bool selectorShown: CartRules.showVersionSelector(entry)
    readonly property bool warningShown: CartRules.showWarning(entry)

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
            source: row.entry.hasPicture ? row.entry.picture : HomeRules.assetUrl(AppConfig.card)
            fillMode: Image.Stretch
        }
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: Math.round(4 * row.uiScale)
            Label {
                objectName: "cartName"
                width: parent.width
                text: row.entry.name
                color: AppConfig.tertiaryBlack
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(16 * row.uiScale)
                elide: Text.ElideRight
            }
            Flow {
                width: parent.width
                spacing: Math.round(4 * row.uiScale)
                Repeater {
                    model: row.entry.dependenciesMandatory || []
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
            entry: row.entry
            cp: row.cp
        }
        WarningMarker {
            visible: row.warningShown
            round: true
            uiScale: row.uiScale
            lines: CartRules.warningLines(row.entry, row.cart, row.cp ? row.cp.device.capabilities : [])
        }
        DeleteControl {
            uiScale: row.uiScale
            onClicked: row.cp.removeFromCartByName(row.entry.name)
        }
    }
}
