import QtQuick

// A box rounded on one side only, so that two of them join into one band.
Item {
    id: root
    property color color: "white"
    property real radius: 5
    // "left" rounds the left corners, "right" the right ones, "all" every corner.
    property string roundedSide: "left"

    Rectangle {
        anchors.fill: parent
        color: root.color
        radius: root.radius
    }
    Rectangle {
        visible: root.roundedSide !== "all"
        width: Math.min(root.radius, root.width)
        height: root.height
        anchors.right: root.roundedSide === "left" ? parent.right : undefined
        anchors.left: root.roundedSide === "right" ? parent.left : undefined
        color: root.color
    }
}
