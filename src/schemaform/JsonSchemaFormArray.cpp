#include "schemaform/JsonSchemaFormArray.h"

#include "schemaform/SchemaFormValues.h"

using SchemaFormValues::fromUtf8;
using SchemaFormValues::valueText;

JsonSchemaFormArray::JsonSchemaFormArray(QString name_, std::optional<QString> title_,
                                         std::optional<QString> description_, Json schema_, std::optional<Json> config_,
                                         bool isRequired_, const std::optional<QString> &itemTitle_)
    : JsonSchemaFormObject(std::move(name_), std::move(title_), std::move(description_), std::move(schema_),
                           std::move(config_), isRequired_)
    , itemTitle(itemTitle_.value_or(QString()))
{}

// The code after each check uses what was just tested, so it counts on fail() not returning.
// Without a config the array ends up with no children.
void JsonSchemaFormArray::load()
{
    if (config && !config->is_array())
        fail(QStringLiteral("the value is %1, an array was expected").arg(kindName(*config)));
    const auto items = schema.find("items");
    if (items == schema.end() || !items->is_object())
        fail(QStringLiteral("the array schema has no \"items\" object"));
    const auto type = items->find("type");
    if (type == items->end() || !type->is_string())
        fail(QStringLiteral("the \"items\" schema has no text \"type\""));
    itemType = fromUtf8(type->get_ref<const std::string &>());

    const auto enumIt = items->find("enum");
    if (enumIt != items->end()) {
        if (!enumIt->is_array())
            fail(QStringLiteral("the \"items\" \"enum\" is not a list"));
        const bool numbers = itemType == QLatin1String("integer") || itemType == QLatin1String("number");
        // Entries are checked against text and number types only; for other item types they are
        // taken as they are.
        for (const auto &entry : *enumIt) {
            if (numbers && !entry.is_number())
                fail(QStringLiteral("the \"items\" \"enum\" entry %1 is not a number").arg(valueText(entry)));
            if (itemType == QLatin1String("string") && !entry.is_string())
                fail(QStringLiteral("the \"items\" \"enum\" entry %1 is not a text").arg(valueText(entry)));
        }
        itemEnum = *enumIt;
    }
    // Both limits are read from the "items" object and are optional. The second letter tells the
    // keywords apart: 'i' for minItems, 'a' for maxItems.
    for (const char *keyword : {"minItems", "maxItems"}) {
        const auto it = items->find(keyword);
        if (it == items->end())
            continue;
        if (!it->is_number())
            fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(keyword)));
        (keyword[1] == 'i' ? minItems : maxItems) = *it;
    }
    // The iterators above point into schema, so the element schema is copied out before schema is
    // overwritten, and they must not be used afterwards. From here on schema describes one
    // element, so a second load() would look for "items" inside that.
    Json itemsSchema = *items;
    schema = std::move(itemsSchema);

    children.clear();
    if (config) {
        children.reserve(config->size());
        for (size_t i = 0; i < config->size(); ++i)
            children.push_back(createElement(int(i), (*config)[i]));
    }
}

JsonSchemaFormObject::Ptr JsonSchemaFormArray::createElement(int elementIndex, const Json &value)
{
    // Set before the child is made, so that it holds this element's position during the call.
    m_nextIndex = elementIndex;
    // The titles swap roles: the child is titled with itemTitle, and the array's own title goes
    // along as the item title.
    return createChildAs(name, itemTitle, description, schema, value, itemType, isRequired, itemEnum, title);
}

// The unnamed parameters are ignored on purpose of the signature: name, schema and type come from
// the array itself, so a child is made as an element whatever the caller passes for them.
JsonSchemaFormObject::Ptr JsonSchemaFormArray::createChildAs(const QString &, const std::optional<QString> &childTitle,
                                                             const std::optional<QString> &childDescription,
                                                             const Json &, std::optional<Json> value, const QString &,
                                                             bool required, const Json &enumList,
                                                             const std::optional<QString> &childItemTitle)
{
    return JsonSchemaFormObject::createChildAs(name, childTitle, childDescription, schema, std::move(value), itemType,
                                               required, enumList, childItemTitle);
}

JsonSchemaFormObject::Json JsonSchemaFormArray::_getFromConfig() const
{
    return config ? *config : Json::array();
}

// The returned child stays owned by children, so the pointer ends with that element's removal or a
// new load().
JsonSchemaFormObject *JsonSchemaFormArray::_addToConfig()
{
    if (!config)
        config = Json::array();
    // Text and number items start as the first enum entry, or as empty text when there is no enum.
    // Any type not named here starts as an object.
    Json element;
    if (itemType == QLatin1String("string") || itemType == QLatin1String("number") ||
        itemType == QLatin1String("integer"))
        element = itemEnum.empty() ? Json("") : itemEnum.front();
    else if (itemType == QLatin1String("boolean"))
        element = false;
    else if (itemType == QLatin1String("array"))
        element = Json::array();
    else
        element = Json::object();
    config->push_back(element);
    // The size is read before the push, so with two children the new one gets index 2.
    children.push_back(createElement(int(children.size()), element));
    return children.back().get();
}

bool JsonSchemaFormArray::_removeFromConfig(int elementIndex)
{
    // Returns false and changes nothing when there is no such element.
    if (!config || elementIndex < 0 || size_t(elementIndex) >= children.size())
        return false;
    config->erase(config->begin() + elementIndex);
    children.erase(children.begin() + elementIndex);
    // Later elements move down by one: after removing 1 from 0 to 3, the former 2 and 3 become 1
    // and 2.
    for (size_t i = size_t(elementIndex); i < children.size(); ++i)
        children[i]->index = int(i);
    return true;
}

std::optional<JsonSchemaFormObject::Json> JsonSchemaFormArray::dumpConfig() const
{
    Json out = Json::array();
    for (const auto &child : children) {
        if (auto value = child->dumpConfig())
            out.push_back(std::move(*value));
    }
    return out;
}

std::optional<QString> JsonSchemaFormArray::validate(const std::optional<Json> &value) const
{
    const Json list = value && value->is_array() ? *value : Json::array();
    const Json count(std::uint64_t(list.size()));
    if (minItems && SchemaFormValues::compareNumbers(count, *minItems) < 0)
        return valueText(list) + QStringLiteral(" must contain at least ") + valueText(*minItems) +
               QStringLiteral(" items");
    if (maxItems && SchemaFormValues::compareNumbers(count, *maxItems) > 0)
        return valueText(list) + QStringLiteral(" must be less than ") + valueText(*maxItems) +
               QStringLiteral(" items");
    return std::nullopt;
}

std::optional<QString> JsonSchemaFormArray::currentMessage() const
{
    // The array is always written, so its count is always checked.
    return validate(dumpConfig());
}
