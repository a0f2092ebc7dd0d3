pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Orvale

// A horizontal, scrolling row of container cards, one per name, 70 % of the window width.
Item {
    id: row
    property alias names: cardsModel.names
    property real windowWidth: 800
    property real unit: 1
    // A card set `selectedContainer`; the screen opens the detail screen.
    signal openRequested()

    width: windowWidth * 0.7
    implicitHeight: list.height + scrollBar.height + 6 * unit

    ContainerCardsModel {
        id: cardsModel
        provider: ContainerProvider
    }

    ListView {
        id: list
        objectName: "cardList"
        highlightFollowsCurrentItem: false
        width: parent.width
        height: 250 * row.unit
        orientation: ListView.Horizontal
        spacing: 14 * row.unit
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: cardsModel
        delegate: DetailCard {
            width: 190 * row.unit
            height: list.height
            unit: row.unit
            cards: cardsModel
            onOpenRequested: row.openRequested()
        }
        ScrollBar.horizontal: ScrollBar {
            id: scrollBar
            parent: row
            x: 0
            y: row.height - height
            width: row.width
            // Shown only when there is something to scroll to.
            policy: list.contentWidth > list.width + 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            contentItem: Rectangle {
                implicitHeight: 6 * row.unit
                radius: height / 2
                color: AppConfig.tertiaryBlack
                opacity: 0.7
            }
        }
    }
}
