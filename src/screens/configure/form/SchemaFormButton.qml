import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A text button with an optional leading icon, in the form's button style.
AbstractButton {
    id: button
    property JsonSchemaFormButtonStyle buttonStyle: JsonSchemaFormButtonStyle {}
    property string iconName: ""
    property real uiScale: 1

    hoverEnabled: true
    implicitHeight: Math.max(HomeLayout.minTouchHeight, implicitContentHeight + topPadding + bottomPadding)
    padding: Math.round(10 * uiScale)
    leftPadding: Math.round(14 * uiScale)
    rightPadding: Math.round(16 * uiScale)
    font.pixelSize: Math.round(15 * uiScale)
    font.bold: buttonStyle.bold

    contentItem: RowLayout {
        spacing: Math.round(6 * button.uiScale)
        MaterialIcon {
            visible: button.iconName !== ""
            name: button.iconName
            size: Math.round(20 * button.uiScale)
            color: button.buttonStyle.foreground
        }
        Label {
            text: button.text
            font: button.font
            color: button.buttonStyle.foreground
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
    background: Rectangle {
        radius: 4
        color: button.pressed ? Qt.darker(button.buttonStyle.background, 1.25)
             : button.hovered ? Qt.lighter(button.buttonStyle.background, 1.1) : button.buttonStyle.background
    }
}
