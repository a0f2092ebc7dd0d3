import QtQuick
import Orvale

// An icon button made for one array element: pressing it reports its index.
IconButton {
    id: button
    property int index: -1
    signal indexClicked(int index)

    onClicked: indexClicked(index)
}
