import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Orvale

// The full-window page of one catalog entry. Opened on the page stack after the opener has set
// ContainerProvider.selectedContainer; "Go Back" closes it.
Rectangle {
    id: screen
    objectName: "containerDetailScreen"
    color: AppConfig.secondaryDark

    readonly property alias view: view
    readonly property alias saver: saver
    // Paddings and fonts follow the window; small touch screens keep readable text.
    readonly property real unit: Math.max(0.75, Math.min(1.25, width / 1280, height / 800))
    readonly property bool wide: width > 1150
    readonly property real blockWidth: width * 0.7
    readonly property real bottomMargin: 12 * unit

    DetailView {
        id: view
        provider: ContainerProvider
        pictureWidth: Math.floor(description.width)
    }

    SaveConfigHandler {
        id: saver
        provider: ContainerProvider
        onFolderRequested: (start) => {
            folderDialog.currentFolder = start
            folderDialog.open()
        }
        onNoticeRequested: (notice) => Notices.post(notice)
    }

    FolderDialog {
        id: folderDialog
        objectName: "saveFolderDialog"
        title: saver.folderTitle
        acceptLabel: saver.folderAcceptText
        onAccepted: saver.folderChosen(selectedFolder)
        onRejected: saver.folderCancelled()
    }

    // Back on top after a screen above it closed: the buttons act on this screen's entry again.
    StackView.onActivating: view.activate()

    function openDetail() {
        if (StackView.view)
            StackView.view.push(Qt.resolvedUrl("ContainerDetailScreen.qml"))
    }

    Component {
        id: configurePage
        OrvaleConfigure {}
    }
    Component {
        id: apiViewerPage
        ApiViewer {}
    }

    function openConfigure() {
        if (StackView.view)
            StackView.view.push(configurePage, { containerName: view.name })
    }

    function openApiViewer(selection) {
        if (StackView.view)
            StackView.view.push(apiViewerPage, { name: view.name, selection: selection })
    }

    function goBack() {
        const stack = StackView.view
        if (stack && stack.currentItem === screen)
            stack.pop()
    }

    Item {
        id: header
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 84 * screen.unit
        Image {
            objectName: "logo"
            anchors { left: parent.left; leftMargin: 28 * screen.unit; verticalCenter: parent.verticalCenter }
            source: view.logoUrl
            // As on the cart screen: 250 wide at most, never scaled up; it also stays inside the header.
            readonly property real fit: sourceSize.width > 0 && sourceSize.height > 0
                                        ? Math.min(1, 250 / sourceSize.width, 56 * screen.unit / sourceSize.height) : 0
            width: sourceSize.width * fit
            height: sourceSize.height * fit
            fillMode: Image.PreserveAspectFit
            smooth: true
            mipmap: true
        }
    }

    Rectangle {
        id: panel
        objectName: "mainPanel"
        anchors { top: header.bottom; horizontalCenter: parent.horizontalCenter }
        width: screen.width > 600 ? screen.width * 0.8 : screen.width * 0.9
        // A short window (the device's 800x480) has no height to spare: the box reaches down to a
        // small margin instead of leaving a band under it.
        height: screen.height >= 600 ? screen.height * 0.8 : screen.height - header.height - screen.bottomMargin
        color: AppConfig.secondaryMedium
        radius: 8 * screen.unit
        clip: true

        Flickable {
            id: flick
            objectName: "mainFlickable"
            anchors.fill: parent
            contentWidth: width
            contentHeight: content.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                padding: 3 * screen.unit
                contentItem: Rectangle {
                    implicitWidth: 8 * screen.unit
                    radius: width / 2
                    color: AppConfig.secondaryDark
                }
            }

            Column {
                id: content
                width: flick.width
                topPadding: 28 * screen.unit
                bottomPadding: 36 * screen.unit
                spacing: 28 * screen.unit

                GridLayout {
                    id: detailBlock
                    objectName: "detailBlock"
                    width: screen.blockWidth
                    anchors.horizontalCenter: parent.horizontalCenter
                    columns: screen.wide ? 2 : 1
                    columnSpacing: 32 * screen.unit
                    rowSpacing: 20 * screen.unit

                    Image {
                        id: picture
                        objectName: "detailPicture"
                        readonly property real boxWidth: screen.wide ? detailBlock.width * 0.38
                                                                     : Math.min(detailBlock.width, 460 * screen.unit)
                        Layout.preferredWidth: boxWidth
                        Layout.preferredHeight: boxWidth * 0.62
                        Layout.alignment: screen.wide ? (Qt.AlignTop | Qt.AlignLeft) : Qt.AlignHCenter
                        source: view.pictureUrl
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: boxWidth
                        asynchronous: true
                        smooth: true
                    }

                    DetailNameBlock {
                        id: nameBlock
                        objectName: "nameBlock"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        view: view
                        unit: screen.unit
                        buttonRowWidth: screen.width * 0.4
                        saveColor: saver.buttonColor
                        onGoBack: screen.goBack()
                        onConfigure: screen.openConfigure()
                        onSaveConfiguration: saver.save(view.name)
                        onViewApi: (selection) => screen.openApiViewer(selection)
                    }
                }

                Column {
                    objectName: "supersededNotice"
                    visible: view.supersededBy.length > 0
                    width: screen.blockWidth
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 14 * screen.unit
                    Rectangle {
                        width: parent.width
                        height: supersededHeading.implicitHeight + 24 * screen.unit
                        radius: 6 * screen.unit
                        color: AppConfig.tertiaryYellow
                        DetailHeading {
                            id: supersededHeading
                            anchors.centerIn: parent
                            width: parent.width - 24 * screen.unit
                            unit: screen.unit
                            font.pixelSize: 17 * screen.unit
                            horizontalAlignment: Text.AlignHCenter
                            text: "-- This container has been superseded. Please use one of the following --"
                        }
                    }
                    SupersededContainers {
                        view: view
                        windowWidth: screen.width
                        unit: screen.unit
                        onOpenRequested: screen.openDetail()
                    }
                }

                Column {
                    width: screen.blockWidth
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10 * screen.unit
                    DetailHeading {
                        text: "Description"
                        unit: screen.unit
                    }
                    Rectangle {
                        width: parent.width
                        height: Math.max(1, 2 * screen.unit)
                        color: AppConfig.primaryBlue
                    }
                    Rectangle {
                        width: parent.width
                        height: description.implicitHeight + 40 * screen.unit
                        radius: 6 * screen.unit
                        color: AppConfig.secondaryDark
                        Text {
                            id: description
                            objectName: "descriptionText"
                            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 * screen.unit }
                            text: view.found ? view.descriptionHtml : "This container is not in the catalog."
                            textFormat: view.found ? Text.RichText : Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppConfig.primaryWhite
                            linkColor: AppConfig.primaryWhite
                            font.pixelSize: 16 * screen.unit
                            onLinkActivated: (link) => {
                                if (view.followLink(link))
                                    screen.openDetail()
                            }
                            HoverHandler {
                                cursorShape: description.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                            }
                        }
                    }
                }

                Column {
                    objectName: "recommendedSection"
                    visible: view.recommended.length > 0
                    width: screen.blockWidth
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 14 * screen.unit
                    DetailHeading {
                        objectName: "recommendedHeading"
                        text: "Recommended Containers"
                        unit: screen.unit
                    }
                    RecommendedContainers {
                        view: view
                        windowWidth: screen.width
                        unit: screen.unit
                        onOpenRequested: screen.openDetail()
                    }
                }
            }
        }
    }
}
