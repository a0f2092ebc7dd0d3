import QtQuick
import Orvale

// The containers recommended with the screen's entry.
DetailCardRow {
    property DetailView view
    objectName: "recommendedContainers"
    names: view ? view.recommended : []
}
