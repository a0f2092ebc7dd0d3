import QtQuick
import Orvale

// Headings of the detail screen: tertiaryBlack, semi-bold.
Text {
    property real unit: 1
    color: AppConfig.tertiaryBlack
    font.pixelSize: 22 * unit
    font.weight: Font.DemiBold
    wrapMode: Text.Wrap
}
