import QtQuick

// Rows of one height that scroll with the panel's Flickable, of which only those in its view are
// made: the list stays over the part of its place that the panel shows, scrolled to match. A device
// list of any length costs the rows on screen.
Item {
    id: place
    // The panel's Flickable and the item it scrolls (this place's ancestor).
    required property Flickable flickable
    required property Item scrolled
    property alias model: rows.model
    property alias delegate: rows.delegate
    property alias spacing: rows.spacing
    property real rowHeight: 40
    readonly property alias view: rows
    readonly property int count: model ? model.count : 0

    implicitHeight: count > 0 ? count * (rowHeight + spacing) - spacing : 0
    // Where the place starts in the scrolled content; read through its parents so that the binding
    // follows each of them.
    readonly property real contentTop: {
        let top = 0
        for (let item = place; item && item !== scrolled; item = item.parent)
            top += item.y
        return top
    }

    ListView {
        id: rows
        width: parent.width
        height: Math.max(0, Math.min(place.height, place.flickable.height))
        y: Math.max(0, Math.min(place.flickable.contentY - place.contentTop, place.height - height))
        contentY: y
        interactive: false
    }
}
