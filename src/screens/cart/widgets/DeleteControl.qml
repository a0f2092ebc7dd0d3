import QtQuick
import QtQuick.Controls
import Orvale

// Takes the entry out of the cart.
AbstractButton {
    id: del
    objectName: "deleteControl"
    property real uiScale: 1
    // The entry it removes, for screen readers.
    property string entryName: ""
    // A finger's room around the round mark.
    implicitWidth: Math.max(HomeLayout.minTouchHeight, Math.round(32 * uiScale))
    implicitHeight: implicitWidth
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: entryName !== "" ? "Remove " + entryName + " from cart" : "Remove from cart"
    background: Rectangle {
        x: (del.width - width) / 2
        y: (del.height - height) / 2
        width: Math.round(32 * del.uiScale)
        height: width
        radius: width / 2
        color: del.hovered ? Qt.lighter(AppConfig.tertiaryBlack, 1.6) : AppConfig.tertiaryBlack
    }
    contentItem: MaterialIcon {
        name: "delete_rounded"
        size: Math.round(18 * del.uiScale)
        color: AppConfig.primaryWhite
    }
}
