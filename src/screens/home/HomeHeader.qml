import QtQuick
import QtQuick.Controls
import Orvale

// Logo at the start, the install bar in the middle, the cart and help buttons at the end. On a short
// window the link strip takes the middle while the device is idle, so the page keeps room for cards.
Item {
    id: header
    objectName: "homeHeader"
    property real windowWidth: width
    property real uiScale: 1
    property int cartCount: 0
    property bool helpShown: !AppConfig.isLocal
    property bool compact: false
    readonly property real pad: Math.round(12 * uiScale)
    readonly property alias installBar: installBar
    readonly property alias cartButton: cartButton
    readonly property alias helpButton: helpButton
    readonly property Item linkStrip: linkStripSlot.item as Item

    signal cartPressed()
    signal helpPressed()

    implicitHeight: compact ? Math.max(HomeLayout.minTouchHeight + 8, Math.round(52 * uiScale))
                            : Math.round(68 * uiScale)

    Image {
        id: logo
        objectName: "logo"
        source: HomeRules.assetImageUrl(AppConfig.logo)
        anchors.left: parent.left
        anchors.leftMargin: header.pad
        anchors.verticalCenter: parent.verticalCenter
        // Fitted into the room the other parts leave, never scaled up. Decoded at that size and
        // scaled smoothly once instead of being mipmapped: a mipmapped texture costs a software
        // renderer several shader compiles before the first frame.
        readonly property real boxWidth: header.compact ? header.width * 0.25 - header.pad
            : (installBar.visible ? installBar.x : buttons.x) - header.pad * 2
        readonly property real boxHeight: header.height - header.pad
        readonly property size naturalSize: HomeRules.imageSize(source)
        readonly property real fit: naturalSize.width > 0 && naturalSize.height > 0
            ? Math.max(0, Math.min(1, boxWidth / naturalSize.width, boxHeight / naturalSize.height)) : 0
        width: Math.round(naturalSize.width * fit)
        height: Math.round(naturalSize.height * fit)
        sourceSize.width: Math.max(1, width)
        sourceSize.height: Math.max(1, height)
        fillMode: Image.PreserveAspectFit
        smooth: true
    }

    InstallBar {
        id: installBar
        anchors.verticalCenter: parent.verticalCenter
        x: header.compact ? header.middleX + (header.middleWidth - width) / 2 : (header.width - width) / 2
        width: header.compact ? Math.min(implicitWidth, header.middleWidth) : implicitWidth
        height: implicitHeight
        windowWidth: header.windowWidth
        uiScale: header.uiScale
    }

    // The room between the logo's box and the buttons.
    readonly property real middleX: header.width * 0.25 + header.pad
    readonly property real middleWidth: Math.max(0, buttons.x - header.pad - middleX)

    // Made for a short window only; on the others the page shows its own strip below the header.
    Loader {
        id: linkStripSlot
        active: header.compact
        visible: header.compact && !installBar.visible
        x: header.middleX
        width: header.middleWidth
        anchors.verticalCenter: parent.verticalCenter
        sourceComponent: LinkStrip { }
    }
    Binding {
        target: linkStripSlot.item
        property: "uiScale"
        value: header.uiScale
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: header.pad
        anchors.verticalCenter: parent.verticalCenter
        spacing: Math.round(6 * header.uiScale)

        IconButton {
            id: cartButton
            objectName: "cartButton"
            iconName: "shopping_cart"
            iconSize: 30
            iconColor: AppConfig.primaryWhite
            toolTipText: "Current shopping cart"
            onClicked: header.cartPressed()

            Rectangle {
                objectName: "cartBadge"
                property alias text: badgeLabel.text
                width: Math.max(height, badgeLabel.implicitWidth + 8)
                height: 20
                radius: height / 2
                color: AppConfig.primaryBlue
                border.color: AppConfig.primaryWhite
                border.width: 1
                x: parent.width - width + 2
                y: -2
                Label {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: String(header.cartCount)
                    color: AppConfig.primaryWhite
                    font.pixelSize: 12
                    font.weight: Font.Bold
                }
            }
        }
        IconButton {
            id: helpButton
            objectName: "helpButton"
            visible: header.helpShown
            iconName: "help_center_sharp"
            iconSize: 30
            iconColor: AppConfig.primaryWhite
            toolTipText: "Orvale documentation and help center"
            onClicked: header.helpPressed()
        }
    }
}
