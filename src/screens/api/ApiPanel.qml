import QtQuick
import QtQuick.Controls
import Orvale

// One API of the viewer: a header with its name and, while open, its document in a bordered box
// that scrolls inside when it is taller than `maxBodyHeight`.
Rectangle {
    id: panel
    required property int index
    required property string apiName
    // The model's row: its document is read, and so rendered, only while the panel is open.
    required property var model
    readonly property string html: open ? model.html : ""
    required property bool open
    property real unit: 1
    property real maxBodyHeight: 600
    readonly property alias text: doc
    // Pictures wider than the text are drawn scaled down to it.
    readonly property int textWidth: Math.floor(doc.width)
    signal headerTapped()
    signal linkActivated(string link)

    objectName: "apiPanel_" + apiName
    height: header.height + body.height
    radius: 8 * unit
    color: AppConfig.primaryWhite
    clip: true

    Item {
        id: header
        objectName: "apiPanelHeader"
        width: parent.width
        height: 54 * panel.unit
        Text {
            anchors { left: parent.left; leftMargin: 20 * panel.unit; right: arrow.left; verticalCenter: parent.verticalCenter }
            text: panel.apiName
            color: AppConfig.tertiaryBlack
            font.pixelSize: 18 * panel.unit
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        MaterialIcon {
            id: arrow
            anchors { right: parent.right; rightMargin: 16 * panel.unit; verticalCenter: parent.verticalCenter }
            name: "expand_more"
            size: 26 * panel.unit
            color: AppConfig.tertiaryBlack
            rotation: panel.open ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.headerTapped()
        }
    }

    Rectangle {
        id: body
        objectName: "apiPanelBody"
        anchors.top: header.bottom
        width: parent.width
        height: panel.open ? box.height + 2 * pad : 0
        readonly property real pad: 14 * panel.unit
        color: AppConfig.secondaryMedium
        radius: panel.radius
        clip: true
        Behavior on height { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        // Square top corners under the header; only the panel's bottom corners are round.
        Rectangle {
            width: parent.width
            height: Math.min(parent.height, parent.radius)
            color: parent.color
        }

        Rectangle {
            id: box
            objectName: "apiDocBox"
            x: body.pad
            y: body.pad
            width: parent.width - 2 * body.pad
            height: Math.min(doc.implicitHeight + 2 * inset, panel.maxBodyHeight)
            readonly property real inset: 18 * panel.unit
            color: AppConfig.secondaryDark
            border.width: 2
            border.color: AppConfig.tertiaryBlack
            radius: 8 * panel.unit

            Flickable {
                id: docFlick
                objectName: "apiDocFlickable"
                anchors { fill: parent; margins: box.inset }
                contentWidth: width
                contentHeight: doc.implicitHeight
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar {
                    policy: docFlick.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                }
                Text {
                    id: doc
                    objectName: "apiDocText"
                    // Room for the scroll bar whether it shows or not: a width that followed it would loop.
                    width: docFlick.width - 14 * panel.unit
                    // Only the open panel is laid out: a closed one holds no text.
                    text: panel.html
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    color: AppConfig.primaryWhite
                    linkColor: AppConfig.primaryWhite
                    font.pixelSize: 16 * panel.unit
                    onLinkActivated: (link) => panel.linkActivated(link)
                    HoverHandler {
                        cursorShape: doc.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                    }
                }
            }
        }
    }
}
