import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Orvale

ApplicationWindow {
    id: window
    title: "Orvale Launcher"
    width: 1280
    height: 800
    visible: false
    color: AppConfig.primaryWhite

    Material.theme: Material.Light
    Material.foreground: AppConfig.tertiaryBlack
    Material.accent: AppConfig.primaryBlue
    Material.primary: AppConfig.primaryBlue
    locale: Qt.locale("en_US")

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: Rectangle { color: AppConfig.primaryWhite }
    }
}
