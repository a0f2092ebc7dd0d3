pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Orvale

// A configuration document edited through its JSON Schema. Both documents are JSON texts, so that
// member order survives; the form edits a private copy. The host learns the outcome through
// save(document), with the written document as compact JSON, and back().
Item {
    id: schemaForm
    property string config: ""
    property string schema: ""
    property JsonSchemaFormStyle style: JsonSchemaFormStyle {}
    property real uiScale: 1
    readonly property SchemaFormModel model: formModel
    signal save(string document)
    signal back()

    // True when saving would hand the document over.
    function isValid() { return formModel.isValid() }

    // The keyboard goes from row `from` to the next row with a control, scrolled into view; past
    // the last or the first row it goes to the buttons above.
    function moveFocus(from, forward) {
        const step = forward ? 1 : -1
        for (let row = from + step; row >= 0 && row < list.count; row += step) {
            list.positionViewAtIndex(row, ListView.Contain)
            const item = list.itemAtIndex(row)
            if (item && item.takeFocus())
                return
        }
        if (formModel.showErrors)
            banner.takeFocus()
        else
            topLine.takeFocus(forward)
    }

    // Rows not made yet have estimated heights, so one jump may fall short of a far row, and the
    // rows made on the way move it again: jump again, frame by frame, until the row has stayed
    // wholly in view for a few frames, then give it the keyboard.
    Timer {
        id: revealer
        property int row: -1
        property int tries: 0
        property int steady: 0
        interval: 16
        repeat: true
        function start(target) {
            row = target
            tries = 90
            steady = 0
            list.positionViewAtIndex(row, ListView.Contain)
            restart()
        }
        onTriggered: {
            const item = list.itemAtIndex(row)
            const inView = item !== null && item.height > 0 && item.y >= list.contentY - 0.5
                           && item.y + item.height <= list.contentY + list.height + 0.5
            steady = inView ? steady + 1 : 0
            if (steady >= 4 || --tries <= 0) {
                stop()
                if (item)
                    item.takeFocus()
                return
            }
            if (!inView)
                list.positionViewAtIndex(row, ListView.Contain)
        }
    }

    SchemaFormModel {
        id: formModel
        configText: schemaForm.config
        schemaText: schemaForm.schema
        onSaved: (document) => schemaForm.save(document)
        onShowErrorsChanged: {
            if (formModel.showErrors && formModel.errorRow >= 0)
                revealer.start(formModel.errorRow)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Math.round(8 * schemaForm.uiScale)

        SchemaFormTopLine {
            id: topLine
            objectName: "topLine"
            visible: formModel.usable && !formModel.showErrors
            Layout.fillWidth: true
            formStyle: schemaForm.style
            uiScale: schemaForm.uiScale
            onSaveClicked: formModel.save()
            onBackClicked: schemaForm.back()
        }
        SchemaFormBanner {
            id: banner
            objectName: "errorBanner"
            visible: formModel.showErrors
            Layout.fillWidth: true
            formStyle: schemaForm.style
            path: formModel.errorPath
            message: formModel.errorMessage
            uiScale: schemaForm.uiScale
            onOk: formModel.dismissErrors()
        }
        SchemaFormUnusable {
            objectName: "unusable"
            // Nothing while the host has not handed over both documents yet.
            visible: !formModel.usable && formModel.unusableReason !== ""
            Layout.fillWidth: true
            Layout.fillHeight: true
            formStyle: schemaForm.style
            reason: formModel.unusableReason
            uiScale: schemaForm.uiScale
            onBack: schemaForm.back()
        }
        ListView {
            id: list
            objectName: "formList"
            highlightFollowsCurrentItem: false
            visible: formModel.usable
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: formModel
            spacing: 0
            cacheBuffer: 400
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: SchemaFormRow {
                width: list.width - 12
                form: formModel
                onTabbed: (forward) => schemaForm.moveFocus(index, forward)
                styles: schemaForm.style.elementStyles
                uiScale: schemaForm.uiScale
            }
        }
    }
}
