pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Orvale

// One-line input of the device panel. Typing counts as user activity for the idle timer.
Rectangle {
    id: box
    property string hint: ""
    property bool obscured: false
    property real uiScale: 1
    property alias text: field.text
    readonly property alias field: field
    // Only the user's own typing, not text set from outside.
    signal edited(string text)
    // Enter or Return in the field.
    signal accepted()

    implicitHeight: HomeLayout.touchHeight(uiScale)
    radius: 4
    color: AppConfig.secondaryLight
    border.color: AppConfig.secondaryLight

    TextField {
        id: field
        objectName: "inputField"
        Accessible.name: box.hint
        anchors.fill: parent
        leftPadding: Math.round(10 * box.uiScale)
        rightPadding: Math.round(6 * box.uiScale)
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        placeholderText: box.hint
        placeholderTextColor: AppConfig.tertiaryBlack
        color: AppConfig.tertiaryBlack
        font.weight: Font.DemiBold
        font.pixelSize: Math.round(14 * box.uiScale)
        echoMode: box.obscured ? TextInput.Password : TextInput.Normal
        passwordCharacter: "\u2022"
        // No predictive replacement of dashes or quotes in a token.
        inputMethodHints: box.obscured ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                                       : Qt.ImhNoPredictiveText
        selectByMouse: true
        background: Item {}
        cursorDelegate: Rectangle {
            width: 2
            color: AppConfig.primaryBlue
            visible: field.cursorVisible
        }
        onTextEdited: {
            UserEvent.raiseEvent()
            box.edited(text)
        }
        onAccepted: box.accepted()
    }
    FocusFrame {
        visible: field.activeFocus
    }
}
