import QtQuick
import Orvale

// Draws a Material icon by name; unknown names fall back like IconMap.FromString.
Text {
    property string name: ""
    property real size: 24
    font.family: IconMap.family(name)
    font.pixelSize: size
    text: IconMap.glyph(name)
    renderType: Text.QtRendering
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
