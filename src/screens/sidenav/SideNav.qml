pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Orvale

// The device panel on the right of the home screen: the full panel, or below 1000 units a narrow
// strip whose menu button opens the panel in a drawer over the whole window.
Item {
    id: sideNav
    objectName: "sideNav"
    property bool compact: false
    property real uiScale: 1
    property ContainerProvider cp: ContainerProvider
    property bool isLocal: AppConfig.isLocal
    // Set in the web-page build; the desktop application always shows the device controls.
    property bool isWebPage: AppConfig.isWeb
    property var openUrl: function(url) { Qt.openUrlExternally(url) }
    readonly property SideNavBackend backend: navBackend

    // The drawer's layer and the panel in it, typed so that the panel is reachable through it.
    component DrawerLayer: FocusScope {
        property SideNavPanel panel: null
    }
    property DrawerLayer drawer: null
    readonly property bool drawerOpen: drawer !== null
    // The page on which the side-panel notices appear, while one is on screen.
    readonly property Item noticeArea: compact ? (drawer ? drawer.panel : null) : inlinePanel
    // The full panel in place while not compact. Made and dropped by hand like the drawer: a
    // Loader in Qt 6.4 cannot instantiate a component bound to this file.
    property SideNavPanel inlinePanel: null
    readonly property bool fullPanelShown: !compact || drawerOpen
    readonly property int drawerSlideMs: 300

    // A tap on an installed container's name: the catalog entry to show.
    signal detailsRequested(string name)
    signal configureRequested(string name)

    function layerParent() {
        if (ApplicationWindow.contentItem)
            return ApplicationWindow.contentItem
        return Window.contentItem
    }
    function openDrawer() {
        if (drawer)
            return
        drawer = drawerComponent.createObject(layerParent())
        drawer.forceActiveFocus()
    }
    function closeDrawer() {
        if (!drawer)
            return
        const layer = drawer
        const hadFocus = layer.activeFocus
        drawer = null
        layer.visible = false
        layer.destroy()
        // Keyboard users land where they opened it.
        if (hadFocus && compact)
            menuButton.forceActiveFocus()
    }
    function configure(name) {
        closeDrawer()
        configureRequested(name)
    }
    function tapName(name) {
        const target = navBackend.detailTarget(name)
        if (target === "")
            return
        closeDrawer()
        detailsRequested(target)
    }

    // Once the full panel is shown in place, a drawer would be a second one.
    function syncInlinePanel() {
        if (!compact && !inlinePanel) {
            inlinePanel = panelComponent.createObject(sideNav)
        } else if (compact && inlinePanel) {
            const panel = inlinePanel
            inlinePanel = null
            panel.visible = false
            panel.destroy()
        }
    }

    SideNavBackend {
        id: navBackend
        connected: sideNav.cp ? sideNav.cp.device.connected : false
        online: sideNav.cp ? sideNav.cp.device.online : false
        isLocal: sideNav.isLocal
        ip: sideNav.cp ? sideNav.cp.session.ip : ""
        session: sideNav.cp ? sideNav.cp.session : null
        catalog: sideNav.cp ? sideNav.cp.catalog.containers : null
    }

    // A page opened from the panel's menus shows above the home screen, not under the drawer.
    Connections {
        target: ApiDocs
        function onOpenRequested() { sideNav.closeDrawer() }
    }

    onCompactChanged: {
        if (!compact)
            closeDrawer()
        syncInlinePanel()
    }
    Component.onCompleted: syncInlinePanel()
    Component.onDestruction: closeDrawer()

    Rectangle {
        id: strip
        objectName: "compactStrip"
        anchors.fill: parent
        visible: sideNav.compact
        clip: true
        color: AppConfig.secondaryMedium

        IconButton {
            id: menuButton
            objectName: "drawerMenuButton"
            accessibleName: "Device Information"
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.round(6 * sideNav.uiScale)
            iconName: "menu"
            iconSize: Math.round(26 * sideNav.uiScale)
            iconColor: AppConfig.tertiaryBlack
            onClicked: sideNav.openDrawer()
        }
        Item {
            anchors.top: menuButton.bottom
            anchors.topMargin: Math.round(12 * sideNav.uiScale)
            width: parent.width
            // Short windows (800 x 480) cannot hold the whole text.
            height: Math.max(0, Math.min(stripLabel.implicitWidth, strip.height - y - Math.round(8 * sideNav.uiScale)))
            Label {
                id: stripLabel
                objectName: "stripLabel"
                anchors.centerIn: parent
                width: parent.height
                // Smaller rather than cut while the page above leaves the strip short.
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                elide: Text.ElideRight
                rotation: -90
                text: "Device Information (click to open)"
                color: AppConfig.tertiaryBlack
                font.weight: Font.DemiBold
                font.pixelSize: Math.round(14 * sideNav.uiScale)
            }
        }
    }

    Component {
        id: panelComponent
        SideNavPanel {
            anchors.fill: parent
            cp: sideNav.cp
            backend: sideNav.backend
            isLocal: sideNav.isLocal
            isWebPage: sideNav.isWebPage
            uiScale: sideNav.uiScale
            openUrl: sideNav.openUrl
            onNameTapped: (name) => sideNav.tapName(name)
            onConfigureRequested: (name) => sideNav.configure(name)
        }
    }

    Component {
        id: drawerComponent
        DrawerLayer {
            id: layer
            objectName: "sideNavDrawer"
            panel: drawerPanel
            property real offset: drawerPanel.width
            anchors.fill: parent
            // Above the pages, below the notices.
            z: 500

            // Keys typed in the drawer end here unless a control inside takes them.
            focus: true
            Keys.onEscapePressed: sideNav.closeDrawer()

            Rectangle {
                objectName: "drawerShade"
                anchors.fill: parent
                color: AppConfig.secondaryDark
                opacity: 0.75
                MouseArea {
                    anchors.fill: parent
                    onClicked: sideNav.closeDrawer()
                    onWheel: (wheel) => wheel.accepted = true
                }
            }
            SideNavPanel {
                id: drawerPanel
                objectName: "drawerPanel"
                // The drawer serves the small touch screen: never below full size, for fingers.
                readonly property real fingerScale: Math.max(1, sideNav.uiScale)
                width: Math.min(Math.round(360 * fingerScale), layer.width * 0.9)
                height: layer.height
                x: layer.width - width + layer.offset
                cp: sideNav.cp
                backend: sideNav.backend
                isLocal: sideNav.isLocal
                isWebPage: sideNav.isWebPage
                uiScale: fingerScale
                openUrl: sideNav.openUrl
                onNameTapped: (name) => sideNav.tapName(name)
                onConfigureRequested: (name) => sideNav.configure(name)
            }
            NumberAnimation on offset {
                from: drawerPanel.width
                to: 0
                duration: sideNav.drawerSlideMs
                easing.type: Easing.InOutQuad
            }
        }
    }
}
