pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Orvale

// The API documents of one container, one panel per selected API, opened on the page stack on top
// of the screen that asked for it; "Back" closes it.
Rectangle {
    id: viewer
    objectName: "apiViewer"
    property string name: ""
    property var selection: []
    property ContainerProvider provider: ContainerProvider
    property bool isLocal: AppConfig.isLocal
    readonly property alias model: panels
    readonly property real unit: Math.max(0.75, Math.min(1.25, width / 1280, height / 800))

    color: AppConfig.secondaryDark

    ApiViewerModel {
        id: panels
        provider: viewer.provider
        name: viewer.name
        selection: viewer.selection
        isLocal: viewer.isLocal
    }

    function goBack() {
        const stack = StackView.view
        if (stack && stack.currentItem === viewer)
            stack.pop()
    }
    function followLink(link) {
        if (panels.followLink(link) && StackView.view)
            StackView.view.push(Qt.resolvedUrl("../detail/ContainerDetailScreen.qml"))
    }

    Flickable {
        id: flick
        objectName: "apiViewerFlickable"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
        }

        Column {
            id: column
            width: Math.min(flick.width * 0.9, 1200 * viewer.unit)
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 32 * viewer.unit
            bottomPadding: 32 * viewer.unit
            spacing: 14 * viewer.unit

            Text {
                objectName: "apiViewerTitle"
                width: parent.width
                text: viewer.name
                color: AppConfig.primaryWhite
                font.pixelSize: 26 * viewer.unit
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }

            Repeater {
                id: repeater
                objectName: "apiPanels"
                model: panels
                delegate: ApiPanel {
                    id: apiPanel
                    width: column.width
                    unit: viewer.unit
                    maxBodyHeight: viewer.height * 0.8
                    onHeaderTapped: panels.openPanel(index)
                    onLinkActivated: (link) => viewer.followLink(link)
                    // Every panel is as wide as the others: the first one tells.
                    Binding {
                        target: panels
                        property: "pictureWidth"
                        value: apiPanel.textWidth
                        when: apiPanel.index === 0
                        restoreMode: Binding.RestoreNone
                    }
                }
            }

            DetailButton {
                objectName: "apiBackButton"
                text: "Back"
                icon: "undo"
                unit: viewer.unit
                onClicked: viewer.goBack()
            }
        }
    }
}
