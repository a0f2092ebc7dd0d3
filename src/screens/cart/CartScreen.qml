pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// The cart: review the entries, pick versions, remove entries and start the installation.
Item {
    id: page
    objectName: "cartScreen"

    // The application state; tests give their own provider.
    property ContainerProvider cp: ContainerProvider
    property real screenWidth: width
    property real screenHeight: height

    readonly property real uiScale: HomeLayout.scale(screenWidth, screenHeight)
    readonly property real gap: Math.round(12 * uiScale)
    readonly property bool wide: CartLayout.wideList(screenWidth)
    readonly property bool installEnabled: cartBackend.installEnabled
    readonly property alias installButton: installButton
    readonly property alias goBackButton: goBackButton

    function goBack() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }
    function install() {
        if (installEnabled)
            cp.onInstall()
    }

    CartBackend {
        id: cartBackend
        provider: page.cp
    }

    Rectangle {
        anchors.fill: parent
        color: AppConfig.secondaryDark
    }

    Image {
        id: logo
        objectName: "cartLogo"
        x: page.gap
        y: page.gap
        source: HomeRules.assetUrl(AppConfig.logo)
        // 250 wide at most, never scaled up.
        readonly property real fit: sourceSize.width > 0 ? Math.min(1, 250 / sourceSize.width) : 0
        width: sourceSize.width * fit
        height: sourceSize.height * fit
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }

    Rectangle {
        id: panel
        objectName: "cartPanel"
        width: CartLayout.panelWidth(page.screenWidth)
        height: CartLayout.panelHeight(page.screenHeight)
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(logo.y + logo.height + page.gap, (page.height - height) / 2)
        radius: 12
        color: AppConfig.secondaryMedium

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: page.gap
            spacing: page.gap * 0.75

            Label {
                objectName: "cartTitle"
                text: "All Containers "
                color: AppConfig.tertiaryBlack
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(20 * page.uiScale)
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: -page.gap
                Layout.rightMargin: -page.gap
                height: 2
                color: AppConfig.primaryBlue
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Label {
                    objectName: "emptyCart"
                    visible: cartBackend.empty
                    anchors.centerIn: parent
                    text: "Nothing found in cart!"
                    color: AppConfig.tertiaryBlack
                    font.pixelSize: Math.round(16 * page.uiScale)
                }

                ListView {
                    id: wideList
                    objectName: "cartList"
                    highlightFollowsCurrentItem: false
                    visible: page.wide && !cartBackend.empty
                    anchors.fill: parent
                    clip: true
                    spacing: page.gap * 0.6
                    model: visible ? cartBackend.entries : null
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: CartRow {
                        width: ListView.view.width
                        cp: page.cp
                        uiScale: page.uiScale
                    }
                }

                GridView {
                    id: grid
                    objectName: "cartGrid"
                    highlightFollowsCurrentItem: false
                    visible: !page.wide && !cartBackend.empty
                    anchors.fill: parent
                    clip: true
                    cellWidth: width / 2
                    cellHeight: cellWidth / CartLayout.gridRatio(page.screenWidth)
                    model: visible ? cartBackend.entries : null
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: Item {
                        id: cell
                        required property string name
                        required property bool hasPicture
                        required property string picture
                        required property var dependenciesMandatory
                        required property var versions
                        required property bool showVersionSelector
                        required property var warningLines
                        required property string shownVersion
                        required property string dependencyToolTipText
                        width: grid.cellWidth
                        height: grid.cellHeight
                        CartGridCard {
                            anchors.fill: parent
                            anchors.margins: page.gap / 3
                            name: cell.name
                            hasPicture: cell.hasPicture
                            picture: cell.picture
                            dependenciesMandatory: cell.dependenciesMandatory
                            versions: cell.versions
                            detailsShown: cell.showVersionSelector
                            warningLines: cell.warningLines
                            version: cell.shownVersion
                            dependencyText: cell.dependencyToolTipText
                            cp: page.cp
                            windowWidth: page.screenWidth
                            uiScale: page.uiScale
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: -page.gap
                Layout.rightMargin: -page.gap
                height: 2
                color: AppConfig.primaryBlue
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: page.gap
                CartPill {
                    id: goBackButton
                    objectName: "goBackButton"
                    text: "Go Back"
                    uiScale: page.uiScale
                    onPressedActive: page.goBack()
                }
                CartPill {
                    id: installButton
                    objectName: "installButton"
                    text: "Install"
                    active: page.installEnabled
                    uiScale: page.uiScale
                    onPressedActive: page.install()
                    readonly property var toolTipLines: cartBackend.installTooltipLines
                    CartToolTip {
                        objectName: "installToolTip"
                        above: true
                        uiScale: page.uiScale
                        lines: installButton.toolTipLines
                        visible: !installButton.active && (installButton.hovered || installButton.pinned)
                                 && installButton.toolTipLines.length > 0
                    }
                }
            }
        }
    }
}
