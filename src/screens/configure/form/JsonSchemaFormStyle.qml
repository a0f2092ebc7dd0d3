import QtQuick
import Orvale

// Texts and look of a JsonSchemaForm.
QtObject {
    property string saveText: "Save Configuration"
    property string backText: "Go Back"
    property JsonSchemaFormElementStyles elementStyles: JsonSchemaFormElementStyles {}
    property JsonSchemaFormButtonStyle buttonStyle: JsonSchemaFormButtonStyle {}
}
