#pragma once

#include "schemaform/JsonSchemaFormObject.h"

// An "integer" or "number" member. While edited its value is the field's text; it is read as a
// number when checked and written.
class JsonSchemaFormNumber : public JsonSchemaFormObject {
public:
    JsonSchemaFormNumber(QString name, std::optional<QString> title, std::optional<QString> description, Json schema,
                         std::optional<Json> config, bool isRequired, bool integer, const Json &enumList);

    Kind kind() const override { return Kind::Number; }

    std::vector<Json> enumValues;
    std::optional<Json> multipleOf;
    std::optional<Json> minimum;
    std::optional<Json> exclusiveMinimum;
    std::optional<Json> maximum;
    std::optional<Json> exclusiveMaximum;
    // The schema says "integer": the value must be whole and the field takes no point or exponent.
    bool integer = false;

    // The value's text form; empty when there is none.
    QString _getFromConfig() const;
    std::optional<Json> dumpConfig() const override;
    std::optional<QString> validate(const std::optional<Json> &value) const override;
    std::optional<QString> currentMessage() const override;

protected:
    void load() override;

private:
    Json m_enumList;
};
