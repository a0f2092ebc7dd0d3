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
    // The system's texts keep their letter case: the style would upper-case every button, those of
    // the folder chooser among them.
    font.capitalization: Font.MixedCase
    // A Binding because qmllint 6.4 knows no QLocale type to check a plain binding against.
    Binding { target: window; property: "locale"; value: Qt.locale("en_US") }

    ButtonKeys { window: window }

    StackView {
        id: stack
        objectName: "pageStack"
        // Sized from the window: the content item gets its size only when the window is first laid
        // out, and a page made before that is laid out at 0 x 0 and then again. Made from a component,
        // the first page gets the view's size before its bindings run.
        width: window.width
        height: window.height
        initialItem: homePage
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

    // The dialogs are not on the first frame: they are made after it, a slice per frame, so that they
    // do not delay the start. One asked for earlier is made at once. They are named by path, as is the
    // API viewer, so that the engine does not load their files with this one.
    FirstFrame {
        id: firstFrame
        window: window
    }
    function dialog(loader: Loader): var {
        loader.asynchronous = false
        loader.active = true
        return loader.item
    }

    Loader {
        id: unsupportedDialog
        active: firstFrame.drawn
        asynchronous: true
        source: "screens/common/UnsupportedDeviceDialog.qml"
        Binding {
            target: unsupportedDialog.item
            property: "uiScale"
            value: HomeLayout.scale(window.width, window.height)
        }
    }

    Loader {
        id: licenseDialog
        active: firstFrame.drawn
        asynchronous: true
        source: "screens/cart/AdditionalLicenseDialog.qml"
        Binding {
            target: licenseDialog.item
            property: "uiScale"
            value: HomeLayout.scale(window.width, window.height)
        }
    }

    // Opens by itself while a changed SSH host key waits for an answer.
    Loader {
        id: hostKeyDialog
        active: firstFrame.drawn || ContainerProvider.hostKeyPrompt.pending
        asynchronous: !ContainerProvider.hostKeyPrompt.pending
        source: "screens/common/HostKeyDialog.qml"
        Binding {
            target: hostKeyDialog.item
            property: "uiScale"
            value: HomeLayout.scale(window.width, window.height)
        }
    }

    Component {
        id: homePage
        HomeScreen {}
    }

    // The device panel's "View API": the viewer on top of the current page.
    Connections {
        target: ApiDocs
        function onOpenRequested(container, selection) {
            stack.push(Qt.resolvedUrl("screens/api/ApiViewer.qml"), { name: container, selection: selection })
        }
    }

    Connections {
        target: ContainerProvider
        function onErrorDialogRequested() { window.dialog(unsupportedDialog).open() }
        function onAdditionalLicenseRequested(terms) {
            window.dialog(licenseDialog).additionalLicenseAlert(
                terms, answer => ContainerProvider.answerAdditionalLicense(answer))
        }
        // After an installation started: a fresh home page; the state reloads the catalog itself.
        function onHomeResetRequested() {
            stack.replace(null, homePage, { startDownloads: false }, StackView.Immediate)
        }
    }
}
