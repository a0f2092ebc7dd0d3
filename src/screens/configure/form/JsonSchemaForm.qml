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

    SchemaFormModel {
        id: formModel
        configText: schemaForm.config
        schemaText: schemaForm.schema
        onSaved: (document) => schemaForm.save(document)
        onShowErrorsChanged: {
            if (formModel.showErrors && formModel.errorRow >= 0)
                list.positionViewAtIndex(formModel.errorRow, ListView.Contain)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Math.round(8 * schemaForm.uiScale)

        SchemaFormTopLine {
            objectName: "topLine"
            visible: formModel.usable && !formModel.showErrors
            Layout.fillWidth: true
            formStyle: schemaForm.style
            uiScale: schemaForm.uiScale
            onSaveClicked: formModel.save()
            onBackClicked: schemaForm.back()
        }
        SchemaFormBanner {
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
            visible: !formModel.usable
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
                styles: schemaForm.style.elementStyles
                uiScale: schemaForm.uiScale
            }
        }
    }
}
