import QtQuick
import Orvale

// The containers that replace the screen's superseded entry.
DetailCardRow {
    property DetailView view
    objectName: "supersededContainers"
    names: view ? view.supersededBy : []
}
