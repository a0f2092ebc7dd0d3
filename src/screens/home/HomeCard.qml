pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// One catalog entry: picture, text, cart bar and "read more...". The areas stack below 1200 units.
Rectangle {
    id: card
    objectName: "homeCard"

    required property string name
    required property string summary
    required property string description
    required property var categories
    required property string picture
    required property bool installed
    required property bool beingInstalled
    required property bool inCart
    required property bool isNew
    // The description with its template rendered, cached by the model.
    required property string renderedDescription

    property bool connected: false
    property real windowWidth: 1400
    property real uiScale: 1
    // A short window: fewer description lines, so a whole card fits beside the header.
    property bool compact: false
    // The rendered description, used when the summary is not the description itself.
    property string formattedText: ""

    readonly property bool wide: HomeLayout.wideCard(windowWidth)
    readonly property bool chipsShown: HomeLayout.showChips(windowWidth)
    readonly property string descriptionText: backend.descriptionText
    readonly property HomeCardBackend backend: cardBackend
    readonly property real pad: Math.round(10 * uiScale)

    signal openDetails(string name)
    // action: HomeCardBackend.Add or HomeCardBackend.Remove.
    signal cartAction(int action, string name)

    HomeCardBackend {
        id: cardBackend
        connected: card.connected
        installed: card.installed
        beingInstalled: card.beingInstalled
        inCart: card.inCart
        isNew: card.isNew
        summary: card.summary
        description: card.description
        formattedText: card.formattedText
        categories: card.categories
    }

    // Through a local: qmllint 6.4 types Qt.callLater as a plain QJSValue property, not a method.
    function later(task) {
        const callLater = Qt.callLater
        callLater(task)
    }

    color: AppConfig.secondaryMedium
    radius: 10
    // What a screen reader says of the card: the container and where it stands.
    Accessible.role: Accessible.ListItem
    Accessible.name: cardBackend.cartLabel !== "" ? name + ", " + cardBackend.cartLabel : name
    Accessible.description: summary
    implicitHeight: Math.max(HomeLayout.cardMinHeight, grid.implicitHeight + 2 * pad)

    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.margins: card.pad
        columns: card.wide ? 2 : 1
        rowSpacing: 0
        columnSpacing: 0

        // image
        Item {
            id: imageArea
            objectName: "imageArea"
            Layout.row: 0
            Layout.column: 0
            Layout.rowSpan: card.wide ? 3 : 1
            Layout.preferredWidth: HomeLayout.cardImageWidth
            Layout.preferredHeight: HomeLayout.cardImageHeight
            Layout.alignment: Qt.AlignTop | Qt.AlignLeft
            Layout.bottomMargin: card.wide ? 0 : card.pad

            Rectangle {
                anchors.fill: parent
                color: AppConfig.tertiaryBlack
                radius: 4
            }
            Image {
                // Asked for one loop step after the card is made, once the catalog load that made
                // the card has also handed the pictures over.
                property bool ready: false
                Component.onCompleted: card.later(() => ready = true)
                anchors.fill: parent
                source: ready ? card.picture : ""
                fillMode: Image.Stretch
                asynchronous: true
                sourceSize.width: HomeLayout.cardImageWidth * 2
                sourceSize.height: HomeLayout.cardImageHeight * 2
                smooth: true
            }
            Rectangle {
                objectName: "iconOverlay"
                visible: cardBackend.overlayIcons.length > 0
                x: 4
                y: 4
                width: overlayRow.implicitWidth + 4
                height: overlayRow.implicitHeight + 4
                radius: 4
                color: Qt.rgba(0, 0, 0, 0.45)
                Row {
                    id: overlayRow
                    x: 2
                    y: 2
                    leftPadding: 1
                    spacing: 2
                    Repeater {
                        model: cardBackend.overlayIcons
                        MaterialIcon {
                            required property string modelData
                            objectName: "overlayIcon_" + modelData
                            name: modelData
                            color: cardBackend.overlayColor(modelData)
                            size: Math.round(20 * card.uiScale)
                        }
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: card.openDetails(card.name)
            }
        }

        // content
        Rectangle {
            id: contentArea
            objectName: "contentArea"
            Layout.row: card.wide ? 0 : 1
            Layout.column: card.wide ? 1 : 0
            Layout.rowSpan: card.wide ? 3 : 1
            Layout.fillWidth: true
            Layout.fillHeight: card.wide
            Layout.leftMargin: card.wide ? card.pad : 0
            Layout.bottomMargin: card.pad
            Layout.minimumHeight: card.wide ? HomeLayout.cardImageHeight : 0
            implicitHeight: contentColumn.implicitHeight + 2 * card.pad
            color: AppConfig.secondaryLight
            radius: 5

            ColumnLayout {
                id: contentColumn
                anchors.fill: parent
                anchors.margins: card.pad
                spacing: Math.round(6 * card.uiScale)

                RowLayout {
                    Layout.fillWidth: true
                    spacing: Math.round(6 * card.uiScale)
                    Label {
                        objectName: "nameLabel"
                        Layout.fillWidth: true
                        text: card.name
                        color: AppConfig.tertiaryBlack
                        font.weight: Font.Bold
                        font.pixelSize: Math.round(17 * card.uiScale)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Repeater {
                        objectName: "chips"
                        model: card.chipsShown ? cardBackend.chips : []
                        Rectangle {
                            required property string modelData
                            objectName: "chip"
                            property string text: modelData
                            implicitWidth: chipLabel.implicitWidth + Math.round(16 * card.uiScale)
                            implicitHeight: chipLabel.implicitHeight + Math.round(6 * card.uiScale)
                            radius: height / 2
                            color: AppConfig.secondaryMedium
                            Label {
                                id: chipLabel
                                anchors.centerIn: parent
                                text: parent.text
                                color: AppConfig.tertiaryBlack
                                font.weight: Font.Normal
                                font.pixelSize: Math.round(12 * card.uiScale)
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.rgba(AppConfig.secondaryDark.r, AppConfig.secondaryDark.g,
                                   AppConfig.secondaryDark.b, 100 / 255)
                }
                Item {
                    Layout.fillWidth: true
                    implicitHeight: descriptionLabel.implicitHeight
                    clip: true
                    Label {
                        id: descriptionLabel
                        objectName: "descriptionLabel"
                        width: parent.width
                        text: card.descriptionText
                        textFormat: Text.PlainText
                        color: AppConfig.tertiaryBlack
                        font.pixelSize: Math.round(14 * card.uiScale)
                        wrapMode: Text.Wrap
                        maximumLineCount: card.compact ? 2 : 5
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        objectName: "descriptionShade"
                        visible: cardBackend.descriptionHasShade
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 20
                        gradient: Gradient {
                            GradientStop { position: 0; color: "transparent" }
                            GradientStop { position: 1; color: AppConfig.secondaryLight }
                        }
                    }
                }
                Item { Layout.fillHeight: true }
            }
        }

        // cart
        SideRoundedRect {
            id: cartArea
            objectName: "cartBar"
            property string label: cardBackend.cartLabel
            Layout.row: card.wide ? 3 : 2
            Layout.column: 0
            // Under the image in the wide card, so the first column stays 208 units wide.
            Layout.fillWidth: !card.wide
            Layout.preferredWidth: card.wide ? HomeLayout.cardImageWidth : -1
            Layout.preferredHeight: HomeLayout.touchHeight(card.uiScale)
            roundedSide: "left"
            // Lighter under the pointer while a tap changes the cart.
            color: changesCart && cartMouse.containsMouse ? Qt.lighter(cardBackend.cartColor, 1.15)
                                                          : cardBackend.cartColor
            readonly property bool changesCart: cardBackend.cartAction === HomeCardBackend.Add
                                                || cardBackend.cartAction === HomeCardBackend.Remove
            function activate() {
                if (changesCart)
                    card.cartAction(cardBackend.cartAction, card.name)
            }
            // Reachable with Tab and usable with Enter or Space while it can change the cart.
            activeFocusOnTab: changesCart
            Keys.onReturnPressed: activate()
            Keys.onEnterPressed: activate()
            Keys.onSpacePressed: activate()
            Accessible.role: Accessible.Button
            Accessible.name: label + ": " + card.name
            Accessible.onPressAction: activate()

            FocusFrame {
                visible: cartArea.activeFocus
            }
            Label {
                anchors.centerIn: parent
                width: parent.width - 8
                horizontalAlignment: Text.AlignHCenter
                text: cartArea.label
                color: AppConfig.tertiaryBlack
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(14 * card.uiScale)
                elide: Text.ElideRight
            }
            MouseArea {
                id: cartMouse
                objectName: "cartBarArea"
                anchors.fill: parent
                hoverEnabled: true
                // While installing the bar swallows the tap without acting.
                enabled: cardBackend.cartAction !== HomeCardBackend.None
                cursorShape: cartArea.changesCart ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: cartArea.activate()
            }
        }

        // readmore
        SideRoundedRect {
            id: readMoreArea
            objectName: "readMoreBar"
            Layout.row: 3
            Layout.column: card.wide ? 1 : 0
            Layout.fillWidth: true
            Layout.preferredHeight: HomeLayout.touchHeight(card.uiScale)
            roundedSide: "right"
            color: readMoreMouse.containsMouse ? Qt.lighter(AppConfig.primaryBlue, 1.3) : AppConfig.primaryBlue
            activeFocusOnTab: true
            Keys.onReturnPressed: card.openDetails(card.name)
            Keys.onEnterPressed: card.openDetails(card.name)
            Keys.onSpacePressed: card.openDetails(card.name)
            Accessible.role: Accessible.Link
            Accessible.name: "read more about " + card.name
            Accessible.onPressAction: card.openDetails(card.name)

            FocusFrame {
                visible: readMoreArea.activeFocus
            }
            Label {
                objectName: "readMoreLabel"
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.rightMargin: card.pad
                anchors.bottomMargin: Math.round(4 * card.uiScale)
                text: "read more..."
                color: AppConfig.primaryWhite
                font.weight: Font.Medium
                font.pixelSize: Math.round(14 * card.uiScale)
                MouseArea {
                    id: readMoreMouse
                    anchors.fill: parent
                    anchors.margins: -6
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.openDetails(card.name)
                }
            }
        }
    }
}
