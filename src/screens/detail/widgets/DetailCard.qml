import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvale

// One card of a row of other containers: picture, name, summary and the cart strip.
Rectangle {
    id: card
    // The row of the ContainerCardsModel (its roles) and the model itself.
    required property int index
    required property string name
    required property bool found
    required property string summary
    required property string picture
    required property bool hasPicture
    required property string stripState
    required property string stripText
    required property color stripColor
    property ContainerCardsModel cards
    property real unit: 1
    signal openRequested()

    objectName: "containerCard_" + name
    color: AppConfig.secondaryLight
    clip: true

    function open() {
        if (card.cards.openCard(card.index))
            card.openRequested()
    }
    activeFocusOnTab: found
    Accessible.role: Accessible.Button
    Accessible.name: name + (summary !== "" ? ": " + summary : "")
    Accessible.onPressAction: open()
    Keys.onReturnPressed: open()
    Keys.onEnterPressed: open()
    Keys.onSpacePressed: open()

    MouseArea {
        id: cardMouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: card.found ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.open()
    }
    // A lighter card under the pointer when it opens a screen.
    Rectangle {
        anchors.fill: parent
        color: "white"
        opacity: card.found && cardMouse.containsMouse ? 0.1 : 0
        z: 1
    }
    FocusFrame {
        visible: card.activeFocus
        z: 2
    }

    Rectangle {
        id: pictureArea
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: parent.height * 0.46
        color: AppConfig.secondaryDark
        Image {
            anchors.fill: parent
            anchors.margins: card.hasPicture ? 6 * card.unit : 0
            source: card.picture
            // A picture of the container fits in; the default card image fills the area.
            fillMode: card.hasPicture ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            sourceSize.width: width
            asynchronous: true
            smooth: true
        }
    }

    Column {
        anchors { left: parent.left; right: parent.right; top: pictureArea.bottom; bottom: strip.top }
        anchors.margins: 8 * card.unit
        spacing: 4 * card.unit
        Text {
            objectName: "cardName"
            width: parent.width
            text: card.name
            font.bold: true
            font.pixelSize: 15 * card.unit
            color: AppConfig.tertiaryBlack
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "cardSummary"
            visible: card.found
            width: parent.width
            text: card.summary
            font.pixelSize: 12 * card.unit
            color: AppConfig.tertiaryBlack
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
    }

    Rectangle {
        id: strip
        objectName: "cardStrip"
        readonly property string text: card.stripText
        readonly property bool busy: card.stripState === "beingInstalled"
        readonly property bool active: card.stripState === "add" || card.stripState === "inCart"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Math.max(HomeLayout.minTouchHeight, 38 * card.unit)
        color: card.stripColor
        activeFocusOnTab: active
        Accessible.role: Accessible.Button
        Accessible.name: strip.text + ": " + card.name
        Accessible.onPressAction: card.cards.tapStrip(card.index)
        Keys.onReturnPressed: card.cards.tapStrip(card.index)
        Keys.onEnterPressed: card.cards.tapStrip(card.index)
        Keys.onSpacePressed: card.cards.tapStrip(card.index)
        FocusFrame {
            visible: strip.activeFocus
            z: 1
        }

        Row {
            anchors.centerIn: parent
            spacing: 8 * card.unit
            BusyIndicator {
                visible: strip.busy
                running: strip.busy
                width: 22 * card.unit
                height: width
                padding: 0
                Material.accent: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: card.stripText
                color: AppConfig.primaryWhite
                font.pixelSize: 14 * card.unit
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        // Catches every tap on the strip, so an inert strip does not open the card either.
        MouseArea {
            anchors.fill: parent
            cursorShape: strip.active ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: card.cards.tapStrip(card.index)
        }
    }
}
