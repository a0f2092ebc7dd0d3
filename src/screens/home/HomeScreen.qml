pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// The root page: header, link strip, search bar, then the side bar, the cards and the device panel.
Item {
    id: home
    objectName: "homeScreen"

    property real windowWidth: width
    property real uiScale: HomeLayout.scale(width, height)
    // The selected side menu entry; back to the first one whenever no section filter is set.
    readonly property int menuController: sideBar.menuController
    // Entries of the whole catalog that are in the cart, filtered out or not.
    readonly property int cartCount: ContainerProvider.cartState.count
    // Tests build the page without starting the downloads.
    property bool startDownloads: true

    readonly property bool compactPanel: HomeLayout.devicePanelCompact(windowWidth)
    readonly property bool compactHeight: HomeLayout.compactHeight(height)
    readonly property real gap: Math.round((compactHeight ? 6 : 10) * uiScale)
    readonly property Item devicePanelArea: sideNav.noticeArea ? sideNav.noticeArea : devicePanelSlot
    readonly property alias header: header
    // The strip in its own row, or in the header on a short window.
    readonly property Item linkStrip: compactHeight ? header.linkStrip : linkStripRow
    readonly property alias searchBar: searchBar
    readonly property alias sideBar: sideBar
    readonly property alias cardList: cardList

    // Pages are loaded when first opened: declared here, the engine would load every screen and its
    // parts before the home page's first frame. A test loads each path, so a wrong one fails there.
    readonly property url cartPage: Qt.resolvedUrl("../cart/CartScreen.qml")
    readonly property url detailPage: Qt.resolvedUrl("../detail/ContainerDetailScreen.qml")
    readonly property url wizardPage: Qt.resolvedUrl("../wizard/WizardScreen.qml")
    readonly property url configurePage: Qt.resolvedUrl("../configure/OrvaleConfigure.qml")

    // Ctrl+F: the search field, while this page is the one shown.
    Shortcut {
        sequence: "Ctrl+F"
        enabled: home.StackView.status === StackView.Active || home.StackView.view === null
        onActivated: home.searchBar.searchField.forceActiveFocus(Qt.ShortcutFocusReason)
    }

    function openPage(page, properties) {
        if (home.StackView.view)
            home.StackView.view.push(page, properties ?? {})
    }
    function openDetails(name) {
        ContainerProvider.catalog.selectedContainer = name
        openPage(detailPage)
    }
    function openCart() {
        ContainerProvider.refreshCart()
        openPage(cartPage)
    }
    Component.onCompleted: {
        if (!startDownloads)
            return
        ContainerProvider.getContainers()
        ContainerProvider.getBundles()
        if (!AppConfig.isLocal)
            ContainerProvider.getBuildnumber()
    }

    Connections {
        target: ContainerProvider
        function onBuildnumberReady(published) {
            if (!AppConfig.isLocal && HomeRules.updateAvailable(AppConfig.buildNumber, published))
                Notices.post(HomeRules.updateNotice())
        }
    }

    // Side-panel notices need the full device panel on screen.
    Binding {
        target: Notices
        property: "sidePanelShown"
        value: sideNav.fullPanelShown && home.StackView.status === StackView.Active
    }

    Rectangle {
        anchors.fill: parent
        color: AppConfig.secondaryDark
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: home.gap

        HomeHeader {
            id: header
            Layout.fillWidth: true
            windowWidth: home.windowWidth
            uiScale: home.uiScale
            compact: home.compactHeight
            cartCount: home.cartCount
            onCartPressed: home.openCart()
            onHelpPressed: ContainerProvider.openDocumentation()
        }

        LinkStrip {
            id: linkStripRow
            visible: !home.compactHeight
            Layout.preferredWidth: home.windowWidth * 0.9
            Layout.alignment: Qt.AlignHCenter
            uiScale: home.uiScale
        }

        SearchbarWidget {
            id: searchBar
            Layout.fillWidth: true
            windowWidth: home.windowWidth
            compact: home.compactHeight
            uiScale: home.uiScale
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            CategorySideBar {
                id: sideBar
                Layout.fillHeight: true
                Layout.preferredWidth: implicitWidth
                Layout.alignment: Qt.AlignTop
                windowWidth: home.windowWidth
                uiScale: home.uiScale
                wizardShown: ContainerProvider.device.connected && ContainerProvider.catalog.hasBundles
                onSectionChosen: (section, subsection) => ContainerProvider.set_section_filter(section, subsection)
                onWizardPressed: home.openPage(home.wizardPage)
            }

            ListView {
                id: cardList
                objectName: "cardList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                leftMargin: home.gap
                rightMargin: home.gap
                bottomMargin: home.gap
                spacing: home.gap
                clip: true
                reuseItems: true
                // Nothing is drawn as a highlight; the invisible default one would glide to the
                // current card after every change of the list and draw a frame at each step.
                highlightFollowsCurrentItem: false
                boundsBehavior: Flickable.StopAtBounds
                model: ContainerProvider.shownContainers
                ScrollBar.vertical: ScrollBar { }

                delegate: HomeCard {
                    required property int index
                    // A card whose entry left the list while something still held it (the focus) is
                    // only culled by the view: hidden, it leaves the Tab chain and screen readers.
                    visible: index >= 0
                    width: cardList.width - cardList.leftMargin - cardList.rightMargin
                    connected: ContainerProvider.device.connected
                    windowWidth: home.windowWidth
                    uiScale: home.uiScale
                    compact: home.compactHeight
                    formattedText: renderedDescription
                    onOpenDetails: (name) => home.openDetails(name)
                    onCartAction: (action, name) => {
                        if (action === HomeCardBackend.Add)
                            ContainerProvider.addToCart(name)
                        else if (action === HomeCardBackend.Remove)
                            ContainerProvider.removeFromCartByName(name)
                    }
                }
            }

            CatalogLoadStatus {
                parent: cardList
                anchors.fill: parent
                z: 2
                uiScale: home.uiScale
            }

            // The device panel's place: full from 1000 units on, a narrow strip below.
            Item {
                id: devicePanelSlot
                objectName: "devicePanelSlot"
                property bool compact: home.compactPanel
                Layout.fillHeight: true
                Layout.preferredWidth: HomeLayout.devicePanelWidth(home.windowWidth, home.uiScale)

                SideNav {
                    id: sideNav
                    anchors.fill: parent
                    compact: devicePanelSlot.compact
                    uiScale: home.uiScale
                    onDetailsRequested: (name) => home.openDetails(name)
                    onConfigureRequested: (name) => home.openPage(home.configurePage, { containerName: name })
                }
            }
        }
    }
}
