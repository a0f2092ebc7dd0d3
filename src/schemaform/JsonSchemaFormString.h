#pragma once

#include "schemaform/JsonSchemaFormObject.h"

#include "schemaform/SchemaFormPattern.h"

#include <QStringList>

// A text member: free text, or one of the "enum" texts.
class JsonSchemaFormString : public JsonSchemaFormObject {
public:
    JsonSchemaFormString(QString name, std::optional<QString> title, std::optional<QString> description, Json schema,
                         std::optional<Json> config, bool isRequired, const Json &enumList);

    Kind kind() const override { return Kind::String; }

    QStringList enumValues;
    // Both limits stay empty when the schema does not set them, and validate() then skips that
    // test.
    std::optional<Json> minLength;
    std::optional<Json> maxLength;
    std::optional<QString> pattern;

    // The value, or nothing.
    std::optional<QString> _getFromConfig() const;
    std::optional<Json> dumpConfig() const override;
    std::optional<QString> validate(const std::optional<Json> &value) const override;
    std::optional<QString> currentMessage() const override;

protected:
    void load() override;

private:
    Json m_enumList;
    SchemaFormPattern m_expression;
};
