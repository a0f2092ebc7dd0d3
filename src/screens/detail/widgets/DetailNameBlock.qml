pragma ComponentBehavior: Bound

import QtQuick
import Orvale

// Name, summary, size, categories and the button row of the detail screen.
Column {
    id: block
    property DetailView view
    property real unit: 1
    property real buttonRowWidth: 400
    // The box of "Save Configuration", which shows a save under way.
    property color saveColor: AppConfig.primaryBlue
    signal goBack()
    signal configure()
    signal saveConfiguration()
    signal viewApi(var selection)

    spacing: 12 * unit

    Text {
        objectName: "detailName"
        width: parent.width
        text: block.view.name
        color: AppConfig.tertiaryBlack
        font.bold: true
        font.pixelSize: 32 * block.unit
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "detailSummary"
        width: parent.width
        visible: text !== ""
        text: block.view.summary
        color: AppConfig.primaryWhite
        font.pixelSize: 17 * block.unit
        wrapMode: Text.Wrap
    }
    Row {
        objectName: "sizeRow"
        visible: block.view.found
        spacing: 8 * block.unit
        MaterialIcon {
            name: "download"
            size: 22 * block.unit
            color: AppConfig.primaryBlue
            anchors.verticalCenter: parent.verticalCenter
        }
        DetailChip {
            objectName: "sizeChip"
            text: block.view.sizeText
            unit: block.unit
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Flow {
        objectName: "categoryRow"
        visible: block.view.found
        width: parent.width
        spacing: 8 * block.unit
        MaterialIcon {
            name: "label"
            size: 22 * block.unit
            color: AppConfig.primaryBlue
            height: 30 * block.unit
        }
        Repeater {
            model: block.view.categories
            DetailChip {
                required property string modelData
                text: modelData
                unit: block.unit
            }
        }
    }
    Flow {
        objectName: "buttonRow"
        width: Math.min(block.buttonRowWidth, block.width)
        spacing: 10 * block.unit
        topPadding: 6 * block.unit

        DetailButton {
            objectName: "configureButton"
            visible: block.view.showConfigure
            text: "Configure"
            icon: "settings"
            unit: block.unit
            onClicked: block.configure()
        }
        DetailCartControl {
            objectName: "cartControl"
            view: block.view
            unit: block.unit
        }
        DetailButton {
            objectName: "checkCodeButton"
            visible: block.view.sourcesUrl !== ""
            text: "Check Code"
            icon: "search"
            unit: block.unit
            onClicked: block.view.checkCode()
        }
        DetailButton {
            objectName: "startStopButton"
            visible: block.view.showStartStop
            text: block.view.running ? "Stop" : "Start"
            icon: block.view.running ? "stop" : "start"
            unit: block.unit
            onClicked: block.view.startOrStop()
        }
        DetailButton {
            objectName: "shareButton"
            visible: block.view.showShare
            text: "Share"
            icon: "share"
            unit: block.unit
            onClicked: block.view.share()
        }
        DetailButton {
            objectName: "saveConfigurationButton"
            visible: block.view.showSaveConfiguration
            text: "Save Configuration"
            icon: "save"
            color: block.saveColor
            unit: block.unit
            onClicked: block.saveConfiguration()
        }
        DropDownSelect {
            id: apiControl
            objectName: "viewApiControl"
            visible: block.view.showApi
            name: block.view.name
            names: block.view.apiNames
            unit: block.unit
            onViewRequested: (selection) => block.viewApi(selection)
            // The choice lasts until the screen next redraws.
            Connections {
                target: block.view
                function onChanged() { apiControl.selectedIndex = 0 }
            }
        }
        DetailButton {
            objectName: "goBackButton"
            text: "Go Back"
            icon: "undo"
            unit: block.unit
            onClicked: block.goBack()
        }
    }
}
