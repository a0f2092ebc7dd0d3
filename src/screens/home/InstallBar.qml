import QtQuick
import QtQuick.Controls
import Orvale

// What the device is busy with; takes no room while it is idle.
Item {
    id: root
    objectName: "installBar"
    property real windowWidth: 1200
    property real uiScale: 1
    property bool replicationRunning: ContainerProvider.device.replicationRunning
    property var processing: ContainerProvider.device.processing
    readonly property string barText: status.installBarText

    HomeHeaderBackend {
        id: status
        replicationRunning: root.replicationRunning
        processing: root.processing
    }

    visible: barText !== ""
    implicitWidth: visible ? windowWidth * 0.4 : 0
    implicitHeight: visible ? Math.round(40 * uiScale) : 0

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: AppConfig.primaryBlue

        Label {
            objectName: "installBarLabel"
            anchors.fill: parent
            leftPadding: Math.round(12 * root.uiScale)
            rightPadding: leftPadding
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: root.barText
            color: AppConfig.primaryWhite
            font.pixelSize: Math.round(15 * root.uiScale)
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        // The bar only informs; taps stop here.
        MouseArea { anchors.fill: parent }
    }
}
