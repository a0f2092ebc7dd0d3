import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Orvale

ApplicationWindow {
    id: window
    title: "Orvale Launcher"
    // Outside full screen the window takes the screen up to a comfortable desktop size.
    width: Math.min(1600, Screen.desktopAvailableWidth)
    height: Math.min(1000, Screen.desktopAvailableHeight)
    visible: false
    color: AppConfig.secondaryDark

    Material.theme: Material.Light
    Material.foreground: AppConfig.tertiaryBlack
    Material.accent: AppConfig.primaryBlue
    Material.primary: AppConfig.primaryBlue
    // A Binding because qmllint 6.4 knows no QLocale type to check a plain binding against.
    Binding { target: window; property: "locale"; value: Qt.locale("en_US") }

    ButtonKeys { window: window }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: HomeScreen {}
        focus: true
        // Escape leaves a page the way its own "Go Back" does. Keys reach here only when no open
        // dialog or menu took them first.
        Keys.onEscapePressed: (event) => {
            const page = stack.currentItem
            event.accepted = stack.depth > 1 && !stack.busy
            if (!event.accepted)
                return
            if (typeof page.goBack === "function")
                page.goBack()
            else if (typeof page.close === "function")
                page.close()
            else
                stack.pop()
        }
        // Each page, once on top, takes the keyboard so that Escape and Tab start from it.
        onCurrentItemChanged: if (currentItem) currentItem.forceActiveFocus()
    }

    NoticeHost {
        anchors.fill: parent
        uiScale: HomeLayout.scale(window.width, window.height)
        // Only the home page has a device panel.
        floatingArea: (stack.currentItem as HomeScreen)?.devicePanelArea ?? null
    }

    UnsupportedDeviceDialog {
        id: unsupportedDialog
        uiScale: HomeLayout.scale(window.width, window.height)
    }

    AdditionalLicenseDialog {
        id: licenseDialog
        uiScale: HomeLayout.scale(window.width, window.height)
    }

    // Opens by itself while a changed SSH host key waits for an answer.
    HostKeyDialog {
        uiScale: HomeLayout.scale(window.width, window.height)
    }

    Component {
        id: homePage
        HomeScreen {}
    }
    Component {
        id: apiViewerPage
        ApiViewer {}
    }

    // The device panel's "View API": the viewer on top of the current page.
    Connections {
        target: ApiDocs
        function onOpenRequested(container, selection) {
            stack.push(apiViewerPage, { name: container, selection: selection })
        }
    }

    Connections {
        target: ContainerProvider
        function onErrorDialogRequested() { unsupportedDialog.open() }
        function onAdditionalLicenseRequested(terms) {
            licenseDialog.additionalLicenseAlert(terms, answer => ContainerProvider.answerAdditionalLicense(answer))
        }
        // After an installation started: a fresh home page; the state reloads the catalog itself.
        function onHomeResetRequested() {
            stack.replace(null, homePage, { startDownloads: false }, StackView.Immediate)
        }
    }
}
