/*
 * Holds a boolean item: load() refuses other kinds of value, and dumpConfig() writes false even
 * when the member was absent.
 */
#include "schemaform/JsonSchemaFormBool.h"

void JsonSchemaFormBool::load()
{
    if (config && !config->is_boolean())
        fail(QStringLiteral("the value is %1, a boolean was expected").arg(kindName(*config)));
}

bool JsonSchemaFormBool::_getFromConfig() const
{
    return config && config->get<bool>();
}

std::optional<JsonSchemaFormObject::Json> JsonSchemaFormBool::dumpConfig() const
{
    return Json(_getFromConfig());
}
