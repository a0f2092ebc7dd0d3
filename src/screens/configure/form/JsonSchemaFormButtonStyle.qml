import QtQuick
import Orvale

// The look of the save, back and "Ok" buttons.
QtObject {
    property color background: AppConfig.primaryBlue
    property color foreground: AppConfig.primaryWhite
    property bool bold: true
}
