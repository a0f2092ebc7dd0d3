pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// The demo wizard: pick a demo, answer its questions, put its containers into the cart.
Item {
    id: page
    objectName: "wizardScreen"

    property ContainerProvider cp: ContainerProvider
    readonly property alias wizard: wizard
    readonly property real uiScale: HomeLayout.scale(width, height)
    readonly property real gap: Math.round(14 * uiScale)
    readonly property real boxWidth: Math.min(width - 2 * gap, 900 * uiScale)

    WizardState { id: wizard }
    // Taken once: bundles that arrive later must not reset the answers on screen.
    Component.onCompleted: wizard.load(cp.catalog)

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop()
    }
    function putIntoCart() {
        cp.addAllToCart(wizard.cartItems())
        close()
    }

    Rectangle {
        anchors.fill: parent
        color: AppConfig.secondaryDark
    }

    Flickable {
        objectName: "wizardFlickable"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 2 * page.gap
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: (page.width - page.boxWidth) / 2
            y: page.gap
            width: page.boxWidth
            spacing: page.gap

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: bundleList.implicitHeight + 2 * page.gap
                radius: 12
                color: AppConfig.secondaryMedium
                WizardList {
                    id: bundleList
                    objectName: "bundleList"
                    anchors.fill: parent
                    anchors.margins: page.gap
                    hint: "Choose a demo"
                    entries: wizard.bundles
                    chosen: wizard.bundleIndex
                    ground: AppConfig.secondaryLight
                    uiScale: page.uiScale
                    onPicked: (index) => wizard.chooseBundle(index)
                }
            }

            Repeater {
                objectName: "choiceRows"
                model: wizard.choices
                Rectangle {
                    id: choiceRow
                    objectName: "choiceRow_" + index
                    required property int index
                    required property var modelData
                    Layout.fillWidth: true
                    implicitHeight: Math.max(question.implicitHeight, answers.implicitHeight) + 2 * page.gap
                    color: AppConfig.secondaryLight
                    border.color: AppConfig.tertiaryBlack
                    radius: 6
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: page.gap
                        spacing: page.gap
                        Label {
                            id: question
                            objectName: "choiceQuestion"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            text: choiceRow.modelData.description
                            wrapMode: Text.Wrap
                            color: AppConfig.tertiaryBlack
                            font.bold: true
                            font.pixelSize: Math.round(15 * page.uiScale)
                        }
                        WizardList {
                            id: answers
                            objectName: "answerList"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            entries: choiceRow.modelData.options
                            chosen: wizard.answers[choiceRow.index] !== undefined ? wizard.answers[choiceRow.index] : -1
                            iconColor: AppConfig.primaryWhite
                            ground: AppConfig.secondaryMedium
                            uiScale: page.uiScale
                            onPicked: (answer) => wizard.choose(choiceRow.index, answer)
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: page.gap
                WizardButton {
                    objectName: "backButton"
                    text: "Back"
                    iconName: "undo"
                    uiScale: page.uiScale
                    onClicked: page.close()
                }
                WizardButton {
                    objectName: "putIntoCartButton"
                    visible: wizard.bundleIndex >= 0
                    text: "Put into cart"
                    iconName: "save"
                    uiScale: page.uiScale
                    onClicked: page.putIntoCart()
                }
            }
        }
    }
}
