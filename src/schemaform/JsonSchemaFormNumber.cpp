#include "schemaform/JsonSchemaFormNumber.h"

#include "schemaform/SchemaFormValues.h"

using SchemaFormValues::fromUtf8;
using SchemaFormValues::valueText;

JsonSchemaFormNumber::JsonSchemaFormNumber(QString name_, std::optional<QString> title_,
                                           std::optional<QString> description_, Json schema_,
                                           std::optional<Json> config_, bool isRequired_, bool integer_,
                                           const Json &enumList)
    : JsonSchemaFormObject(std::move(name_), std::move(title_), std::move(description_), std::move(schema_),
                           std::move(config_), isRequired_)
    , integer(integer_)
    , m_enumList(enumList)
{}

void JsonSchemaFormNumber::load()
{
    if (config && config->is_string()) {
        const QString text = fromUtf8(config->get_ref<const std::string &>());
        if (!text.isEmpty()) {
            const auto number = SchemaFormValues::readNumber(text);
            if (!number)
                fail(QStringLiteral("the value %1 does not read as a number").arg(text));
            config = *number;
        }
    } else if (config && !config->is_number()) {
        fail(QStringLiteral("the value is %1, a number was expected").arg(kindName(*config)));
    }
    if (m_enumList.is_array()) {
        for (const auto &entry : m_enumList) {
            if (!entry.is_number())
                fail(QStringLiteral("the \"enum\" entry %1 is not a number").arg(valueText(entry)));
            enumValues.push_back(entry);
        }
    }
    const std::pair<const char *, std::optional<Json> *> keywords[] = {{"multipleOf", &multipleOf},
                                                                       {"minimum", &minimum},
                                                                       {"exclusiveMinimum", &exclusiveMinimum},
                                                                       {"maximum", &maximum},
                                                                       {"exclusiveMaximum", &exclusiveMaximum}};
    for (const auto &[keyword, field] : keywords) {
        const auto it = schema.find(keyword);
        if (it == schema.end())
            continue;
        if (!it->is_number())
            fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(keyword)));
        *field = *it;
    }
    // A divisor of zero or less has no multiples to check against.
    if (multipleOf && SchemaFormValues::compareNumbers(*multipleOf, Json(0)) <= 0)
        multipleOf.reset();
}

QString JsonSchemaFormNumber::_getFromConfig() const
{
    return config ? valueText(*config) : QString();
}

std::optional<JsonSchemaFormObject::Json> JsonSchemaFormNumber::dumpConfig() const
{
    // Edited text such as "8080" is written as the number 8080; a value already held as a number
    // goes out unchanged.
    if (config && config->is_string()) {
        // A text that does not read is refused by validate() before anything is written.
        if (auto number = SchemaFormValues::readNumber(fromUtf8(config->get_ref<const std::string &>())))
            return number;
    }
    return config;
}

std::optional<QString> JsonSchemaFormNumber::validate(const std::optional<Json> &value) const
{
    const QString text = valueText(value);
    if (value && value->is_string() && value->get_ref<const std::string &>().empty())
        return QStringLiteral(" must be non-empty");
    std::optional<Json> number = value;
    if (value && value->is_string())
        number = SchemaFormValues::readNumber(text);
    if (!number || !number->is_number())
        return text + QStringLiteral(" must be a number");
    if (integer && !SchemaFormValues::isWhole(*number))
        return text + QStringLiteral(" must be an integer");
    if (multipleOf && !SchemaFormValues::isMultipleOf(*number, *multipleOf))
        return text + QStringLiteral(" is not a multiple of ") + valueText(*multipleOf);
    using SchemaFormValues::compareNumbers;
    if (minimum && compareNumbers(*number, *minimum) < 0)
        return text + QStringLiteral(" must be >= ") + valueText(*minimum);
    if (exclusiveMinimum && compareNumbers(*number, *exclusiveMinimum) <= 0)
        return text + QStringLiteral(" must be > ") + valueText(*exclusiveMinimum);
    if (maximum && compareNumbers(*number, *maximum) > 0)
        return text + QStringLiteral(" must be <= ") + valueText(*maximum);
    if (exclusiveMaximum && compareNumbers(*number, *exclusiveMaximum) >= 0)
        return text + QStringLiteral(" must be < ") + valueText(*exclusiveMaximum);
    return std::nullopt;
}

std::optional<QString> JsonSchemaFormNumber::currentMessage() const
{
    // An absent value must stop here, since validate() would report it as not being a number.
    if (!config)
        return std::nullopt;
    return validate(config);
}
