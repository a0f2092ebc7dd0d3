#include "schemaform/JsonSchemaFormObject.h"

#include "schemaform/JsonSchemaFormArray.h"
#include "schemaform/JsonSchemaFormBool.h"
#include "schemaform/JsonSchemaFormNumber.h"
#include "schemaform/JsonSchemaFormString.h"
#include "schemaform/SchemaFormError.h"
#include "schemaform/SchemaFormPattern.h"
#include "schemaform/SchemaFormValues.h"

using SchemaFormValues::fromUtf8;

JsonSchemaFormObject::JsonSchemaFormObject(QString name_, std::optional<QString> title_,
                                           std::optional<QString> description_, Json schema_,
                                           std::optional<Json> config_, bool isRequired_)
    : config(std::move(config_))
    , name(std::move(name_))
    , isRequired(isRequired_)
    , title(std::move(title_))
    , description(std::move(description_))
    , schema(std::move(schema_))
{}

JsonSchemaFormObject::~JsonSchemaFormObject() = default;

JsonSchemaFormObject::Ptr JsonSchemaFormObject::createRoot(const Json &config_, const Json &schema_)
{
    auto root = std::make_unique<JsonSchemaFormObject>(QStringLiteral("root"), std::nullopt, std::nullopt, schema_,
                                                       config_, false);
    // load() is virtual and needs the finished object, so it runs after the constructor; if it
    // throws, the unique_ptr frees the partial tree.
    root->load();
    return root;
}

QString JsonSchemaFormObject::path() const
{
    // The root adds nothing, so its name stays out of the path. For host in element 1 of servers
    // the calls return "", "servers", "servers[1]" and "servers[1].host", from the root inwards.
    if (!parent)
        return {};
    if (index >= 0)
        return parent->path() + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    const QString base = parent->path();
    return base.isEmpty() ? name : base + QLatin1Char('.') + name;
}

void JsonSchemaFormObject::fail(const QString &what) const
{
    throw SchemaFormError(path(), what);
}

QString JsonSchemaFormObject::kindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QStringLiteral("a text");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("a number");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::array:
        return QStringLiteral("an array");
    case Json::value_t::object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("null");
    }
}

void JsonSchemaFormObject::load()
{
    if (config && !config->is_object())
        fail(QStringLiteral("the value is %1, an object was expected").arg(kindName(*config)));
    createChildren();
}

QString JsonSchemaFormObject::getTitle(const Json &schema_, const std::optional<QString> &givenTitle)
{
    if (givenTitle)
        return *givenTitle;
    const auto it = schema_.find("title");
    if (it != schema_.end() && it->is_string())
        return fromUtf8(it->get_ref<const std::string &>());
    return {};
}

std::optional<JsonSchemaFormObject::Json> JsonSchemaFormObject::_getFromConfig(const QString &memberName) const
{
    if (!config)
        return std::nullopt;
    const std::string key = memberName.toStdString();
    if (config->is_object()) {
        const auto it = config->find(key);
        if (it == config->end())
            return std::nullopt;
        return *it;
    }
    // Besides an object, a list that starts with the member's name is accepted and its last entry
    // taken: ["port", 80] gives 80 for "port". A list of one entry would return the name itself,
    // hence the size test.
    if (config->is_array() && config->size() >= 2 && config->front() == Json(key))
        return config->back();
    return std::nullopt;
}

std::vector<JsonSchemaFormObject::Ptr> &JsonSchemaFormObject::createChildren()
{
    children.clear();
    titleLine.reset();
    if (schema.contains("title"))
        titleLine = getTitle(schema);

    const auto requiredIt = schema.find("required");
    const auto isRequiredName = [&](const std::string &key) {
        if (requiredIt == schema.end() || !requiredIt->is_array())
            return false;
        for (const auto &entry : *requiredIt)
            if (entry.is_string() && entry.get_ref<const std::string &>() == key)
                return true;
        return false;
    };

    const auto properties = schema.find("properties");
    if (properties != schema.end() && properties->is_object()) {
        for (auto it = properties->begin(); it != properties->end(); ++it)
            children.push_back(createChild(fromUtf8(it.key()), it.value(), isRequiredName(it.key())));
    }

    const auto patterns = schema.find("patternProperties");
    if (patterns != schema.end() && patterns->is_object() && config && config->is_object()) {
        for (auto p = patterns->begin(); p != patterns->end(); ++p) {
            const SchemaFormPattern expression(fromUtf8(p.key()));
            if (!expression.isValid())
                fail(QStringLiteral("the pattern %1 is not a valid regular expression (%2)")
                         .arg(expression.source(), expression.errorText()));
            for (auto member = config->begin(); member != config->end(); ++member) {
                const QString key = fromUtf8(member.key());
                const std::optional<bool> match = expression.search(key);
                if (!match)
                    fail(QStringLiteral("the pattern %1 could not be checked against the member %2 in time")
                             .arg(expression.source(), key));
                if (*match)
                    children.push_back(createChild(key, p.value(), isRequiredName(member.key()), key));
            }
        }
    }
    return children;
}

JsonSchemaFormObject::Ptr JsonSchemaFormObject::createChild(const QString &memberName, const Json &memberSchema,
                                                            bool required, const std::optional<QString> &childTitle)
{
    // The child does not exist yet, so fail() would name the parent; the child's path is put
    // together here for the errors below.
    const QString base = path();
    const QString where = base.isEmpty() ? memberName : base + QLatin1Char('.') + memberName;
    if (!memberSchema.is_object())
        throw SchemaFormError(where, QStringLiteral("the schema is not an object"));
    const auto type = memberSchema.find("type");
    if (type == memberSchema.end() || !type->is_string())
        throw SchemaFormError(where, QStringLiteral("the schema has no text \"type\""));

    std::optional<QString> description_;
    const auto desc = memberSchema.find("description");
    if (desc != memberSchema.end())
        description_ =
            desc->is_string() ? fromUtf8(desc->get_ref<const std::string &>()) : SchemaFormValues::valueText(*desc);

    const auto enumIt = memberSchema.find("enum");
    Json enumList = enumIt != memberSchema.end() ? *enumIt : Json::array();
    if (!enumList.is_array())
        throw SchemaFormError(where, QStringLiteral("\"enum\" is not a list"));

    // createChildAs() copies this into the new item, and path() prints an index of 0 or more as
    // "[n]", so a member must have -1.
    m_nextIndex = -1;
    return createChildAs(memberName, getTitle(memberSchema, childTitle), description_, memberSchema,
                         _getFromConfig(memberName), fromUtf8(type->get_ref<const std::string &>()), required, enumList,
                         std::nullopt);
}

JsonSchemaFormObject::Ptr JsonSchemaFormObject::createChildAs(const QString &childName,
                                                              const std::optional<QString> &childTitle,
                                                              const std::optional<QString> &childDescription,
                                                              const Json &childSchema, std::optional<Json> value,
                                                              const QString &type, bool required, const Json &enumList,
                                                              const std::optional<QString> &itemTitle)
{
    // An unknown type falls to the object item, whose load() takes only an object or no value:
    // type "null" with the value 3 throws.
    Ptr item;
    if (type == QLatin1String("integer") || type == QLatin1String("number"))
        item = std::make_unique<JsonSchemaFormNumber>(childName, childTitle, childDescription, childSchema,
                                                      std::move(value), required, type == QLatin1String("integer"),
                                                      enumList);
    else if (type == QLatin1String("string"))
        item = std::make_unique<JsonSchemaFormString>(childName, childTitle, childDescription, childSchema,
                                                      std::move(value), required, enumList);
    else if (type == QLatin1String("boolean"))
        item = std::make_unique<JsonSchemaFormBool>(childName, childTitle, childDescription, childSchema,
                                                    std::move(value), required);
    else if (type == QLatin1String("array"))
        item = std::make_unique<JsonSchemaFormArray>(childName, childTitle, childDescription, childSchema,
                                                     std::move(value), required, itemTitle);
    else
        item = std::make_unique<JsonSchemaFormObject>(childName, childTitle, childDescription, childSchema,
                                                      std::move(value), required);
    // Parent and index must be set before load(): its errors call path(), and it creates the
    // item's own children, whose paths run through this one.
    item->parent = this;
    item->index = m_nextIndex;
    item->load();
    return item;
}

std::optional<JsonSchemaFormObject::Json> JsonSchemaFormObject::dumpConfig() const
{
    // With {"a": 1, "x": 2} and one child a now holding 5, the result is {"a": 5, "x": 2};
    // ordered_json keeps a replaced key in its place.
    Json out = config && config->is_object() ? *config : Json::object();
    for (const auto &child : children) {
        // A child without a value adds no key, while an object child returns at least {} and so is
        // written even if it was absent.
        if (auto value = child->dumpConfig())
            out[child->name.toStdString()] = std::move(*value);
    }
    return out;
}

std::optional<QString> JsonSchemaFormObject::validate(const std::optional<Json> &) const
{
    return std::nullopt;
}

std::optional<QString> JsonSchemaFormObject::currentMessage() const
{
    return std::nullopt;
}

const JsonSchemaFormObject *JsonSchemaFormObject::firstInvalid(QString *message) const
{
    // Each child is tested before its own subtree, and message is written only when a problem is
    // found. This item's own value is not tested.
    for (const auto &child : children) {
        if (auto problem = child->currentMessage()) {
            if (message)
                *message = *problem;
            return child.get();
        }
        if (const auto *inner = child->firstInvalid(message))
            return inner;
    }
    return nullptr;
}

bool JsonSchemaFormObject::isValid() const
{
    // An item without a value is not valid, even if firstInvalid() finds nothing wrong below it.
    return config.has_value() && firstInvalid() == nullptr;
}
