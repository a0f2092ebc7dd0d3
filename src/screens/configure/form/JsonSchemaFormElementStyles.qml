import QtQuick
import Orvale

// The look of the form's items: outer box, title box, field box, icons and array header.
QtObject {
    property color outerBoxColor: AppConfig.secondaryMedium
    property real outerBoxMargin: 4
    property real outerBoxSpacing: 8
    property real outerBoxMaxWidth: 100000
    property real indent: 24

    property color titleBoxColor: AppConfig.primaryBlue
    property real titleBoxMargin: 4
    property real titleBoxSpacing: 8
    property real titleBoxMaxWidth: 320
    property color titleTextColor: AppConfig.primaryWhite
    property bool titleTextBold: true

    property color fieldBoxColor: AppConfig.secondaryLight
    property real fieldBoxMargin: 4
    property real fieldBoxSpacing: 8
    property real fieldBoxMaxWidth: 500
    property color fieldTextColor: AppConfig.tertiaryBlack

    property string addIcon: "add"
    property string removeIcon: "delete"

    property color arrayHeaderColor: AppConfig.tertiaryBlack
    property bool arrayHeaderBold: true
    property bool arrayHeaderItalic: true

    // Validation messages: messageTextColor on messageColor (8:1).
    property color messageColor: "#b71c1c"
    property color messageTextColor: "#ffffff"
}
