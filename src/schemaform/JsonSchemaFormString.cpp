#include "schemaform/JsonSchemaFormString.h"

#include "schemaform/SchemaFormPattern.h"
#include "schemaform/SchemaFormValues.h"

using SchemaFormValues::fromUtf8;
using SchemaFormValues::valueText;

JsonSchemaFormString::JsonSchemaFormString(QString name_, std::optional<QString> title_,
                                           std::optional<QString> description_, Json schema_,
                                           std::optional<Json> config_, bool isRequired_, const Json &enumList)
    : JsonSchemaFormObject(std::move(name_), std::move(title_), std::move(description_), std::move(schema_),
                           std::move(config_), isRequired_)
    , m_enumList(enumList)
{}

void JsonSchemaFormString::load()
{
    if (config && !config->is_string())
        fail(QStringLiteral("the value is %1, a text was expected").arg(kindName(*config)));
    if (m_enumList.is_array()) {
        for (const auto &entry : m_enumList) {
            if (!entry.is_string())
                fail(QStringLiteral("the \"enum\" entry %1 is not a text").arg(valueText(entry)));
            enumValues.append(fromUtf8(entry.get_ref<const std::string &>()));
        }
    }
    for (const char *keyword : {"minLength", "maxLength"}) {
        const auto it = schema.find(keyword);
        if (it == schema.end())
            continue;
        if (!it->is_number())
            fail(QStringLiteral("\"%1\" is not a number").arg(QLatin1String(keyword)));
        (keyword[1] == 'i' ? minLength : maxLength) = *it;
    }
    const auto patternIt = schema.find("pattern");
    if (patternIt != schema.end()) {
        if (!patternIt->is_string())
            fail(QStringLiteral("\"pattern\" is not a text"));
        pattern = fromUtf8(patternIt->get_ref<const std::string &>());
        m_expression = SchemaFormPattern(*pattern);
        if (!m_expression.isValid())
            fail(QStringLiteral("the pattern %1 is not a valid regular expression (%2)")
                     .arg(*pattern, m_expression.errorText()));
    }
}

std::optional<QString> JsonSchemaFormString::_getFromConfig() const
{
    if (!config)
        return std::nullopt;
    // get_ref() throws for any other JSON kind, so whoever edits config must store a text in it.
    return fromUtf8(config->get_ref<const std::string &>());
}

std::optional<JsonSchemaFormObject::Json> JsonSchemaFormString::dumpConfig() const
{
    return config;
}

std::optional<QString> JsonSchemaFormString::validate(const std::optional<Json> &value) const
{
    const QString text =
        value && value->is_string() ? fromUtf8(value->get_ref<const std::string &>()) : valueText(value);
    // Lengths count UTF-16 code units.
    const Json length(std::int64_t(text.size()));
    if (minLength && SchemaFormValues::compareNumbers(length, *minLength) < 0)
        return text + QStringLiteral(" must be at least ") + valueText(*minLength) + QStringLiteral(" characters long");
    if (maxLength && SchemaFormValues::compareNumbers(length, *maxLength) > 0)
        return text + QStringLiteral(" must be shorter than ") + valueText(*maxLength) + QStringLiteral(" characters");
    if (pattern) {
        // A search stopped at its time limit proves nothing: the value is not taken as valid.
        const std::optional<bool> match = m_expression.search(text);
        if (!match)
            return text + QStringLiteral(" could not be checked against ") + *pattern + QStringLiteral(" in time");
        if (!*match)
            return text + QStringLiteral(" does not match ") + *pattern;
    }
    return std::nullopt;
}

std::optional<QString> JsonSchemaFormString::currentMessage() const
{
    // An absent value gives no message, even where minLength would reject an empty text.
    if (!config)
        return std::nullopt;
    return validate(config);
}
