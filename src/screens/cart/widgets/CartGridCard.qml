import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// One entry of the narrow two-column cart grid.
Rectangle {
    id: card
    objectName: "cartCard_" + name
    property string name
    property bool hasPicture: false
    property string picture
    property var dependenciesMandatory: []
    property var versions: []
    // The cart screen's answers for this entry.
    property bool detailsShown: false
    property var warningLines: []
    property string version
    property string dependencyText
    property ContainerProvider cp
    property real windowWidth: 600
    property real uiScale: 1
    readonly property bool rowDetails: CartLayout.rowDetails(windowWidth)
    readonly property real pad: Math.round(6 * uiScale)
    // The lower four ninths are small on narrow windows: compact controls.
    readonly property real control: Math.round(28 * uiScale)

    radius: 10
    color: Qt.rgba(0.85, 0.85, 0.85, 0.25)
    clip: true

    Rectangle {
        id: pictureArea
        width: parent.width
        height: parent.height * 5 / 9
        color: "black"
        radius: card.radius
        Image {
            objectName: "cartPicture"
            anchors.fill: parent
            anchors.margins: 2
            source: card.hasPicture ? card.picture : HomeRules.assetUrl(AppConfig.card)
            fillMode: Image.PreserveAspectFit
        }
    }

    ColumnLayout {
        anchors.top: pictureArea.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: card.pad
        spacing: 0

        Item { Layout.fillHeight: true }
        Label {
            objectName: "cartName"
            Layout.fillWidth: true
            text: card.name
            horizontalAlignment: Text.AlignHCenter
            color: AppConfig.tertiaryBlack
            font.weight: Font.DemiBold
            font.pixelSize: Math.round(14 * card.uiScale)
            elide: Text.ElideRight
        }
        Item { Layout.fillHeight: true }

        // Version, dependencies and delete, side by side or stacked.
        GridLayout {
            visible: card.detailsShown
            Layout.fillWidth: true
            columns: card.rowDetails ? 2 : 1
            columnSpacing: card.pad
            rowSpacing: card.pad
            CartVersionSelector {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitHeight: card.control + Math.round(2 * card.uiScale)
                fontSize: Math.round(13 * card.uiScale)
                uiScale: card.uiScale
                name: card.name
                versions: card.versions
                selected: card.version
                cp: card.cp
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Item { Layout.fillWidth: true }
                DependencyMarker {
                    implicitWidth: card.control
                    iconSize: Math.round(18 * card.uiScale)
                    uiScale: card.uiScale
                    tipText: card.dependencyText
                    dependencies: card.dependenciesMandatory
                }
                Item { Layout.fillWidth: true }
                DeleteControl {
                    implicitWidth: card.control
                    uiScale: card.uiScale
                    entryName: card.name
                    onClicked: card.cp.removeFromCartByName(card.name)
                }
                Item { Layout.fillWidth: true }
            }
        }
        Row {
            visible: !card.detailsShown
            Layout.alignment: Qt.AlignHCenter
            spacing: Math.round(12 * card.uiScale)
            WarningMarker {
                round: false
                implicitWidth: card.control
                uiScale: card.uiScale
                lines: card.warningLines
            }
            DeleteControl {
                implicitWidth: card.control
                uiScale: card.uiScale
                entryName: card.name
                onClicked: card.cp.removeFromCartByName(card.name)
            }
        }
        Item { Layout.preferredHeight: card.pad }
    }
}
