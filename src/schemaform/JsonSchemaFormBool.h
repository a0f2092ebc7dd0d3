#pragma once

#include "schemaform/JsonSchemaFormObject.h"

// A "boolean" member; an absent one reads and writes as false.
class JsonSchemaFormBool : public JsonSchemaFormObject {
public:
    using JsonSchemaFormObject::JsonSchemaFormObject;

    Kind kind() const override { return Kind::Bool; }

    bool _getFromConfig() const;
    std::optional<Json> dumpConfig() const override;

protected:
    void load() override;
};
