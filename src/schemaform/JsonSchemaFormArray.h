#pragma once

#include "schemaform/JsonSchemaFormObject.h"

// An "array" member. Its `schema` is the "items" schema and its `children` are the element items,
// which keep their edits when other elements are added or removed.
class JsonSchemaFormArray : public JsonSchemaFormObject {
public:
    JsonSchemaFormArray(QString name, std::optional<QString> title, std::optional<QString> description, Json schema,
                        std::optional<Json> config, bool isRequired, const std::optional<QString> &itemTitle);

    Kind kind() const override { return Kind::Array; }

    QString itemType;
    QString itemTitle;
    Json itemEnum = Json::array();
    std::optional<Json> minItems;
    std::optional<Json> maxItems;

    // Every item an array makes is one of its elements.
    Ptr createChildAs(const QString &childName, const std::optional<QString> &childTitle,
                      const std::optional<QString> &childDescription, const Json &childSchema,
                      std::optional<Json> value, const QString &type, bool required, const Json &enumList,
                      const std::optional<QString> &childItemTitle) override;

    // The list, or an empty one.
    Json _getFromConfig() const;
    // Appends an element (and its item); returns the new item.
    JsonSchemaFormObject *_addToConfig();
    // Removes the element (and its item) at that index; false when there is none.
    bool _removeFromConfig(int elementIndex);

    std::optional<Json> dumpConfig() const override;
    std::optional<QString> validate(const std::optional<Json> &value) const override;
    std::optional<QString> currentMessage() const override;

protected:
    void load() override;

private:
    Ptr createElement(int elementIndex, const Json &value);
};
