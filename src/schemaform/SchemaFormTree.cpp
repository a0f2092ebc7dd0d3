/*
 * Holds the item tree for one configuration, or the reason there is none. loadText() parses both
 * texts and hands them to load(), which replaces any former tree. Failures go through fail(),
 * which leaves no tree, keeps the reason and logs it.
 */
#include "schemaform/SchemaFormTree.h"

#include "schemaform/SchemaFormError.h"
#include "schemaform/SchemaFormLog.h"

void SchemaFormTree::fail(const QString &reason)
{
    m_root.reset();
    m_reason = reason;
    qCWarning(lcSchemaForm) << "cannot edit the configuration:" << reason;
}

void SchemaFormTree::load(const Json &config, const Json &schema)
{
    m_root.reset();
    m_reason.clear();
    if (!schema.is_object())
        return fail(QStringLiteral("the schema is not a JSON object"));
    if (!config.is_object())
        return fail(QStringLiteral("the configuration is not a JSON object"));
    try {
        // The result is assigned only after the whole build succeeds, so a throw leaves m_root
        // empty.
        m_root = JsonSchemaFormObject::createRoot(config, schema);
    } catch (const SchemaFormError &error) {
        fail(error.reason);
    } catch (const nlohmann::json::exception &error) {
        fail(QString::fromUtf8(error.what()));
    }
}

void SchemaFormTree::loadText(const QString &configText, const QString &schemaText)
{
    const auto parse = [](const QString &text, Json *out) {
        try {
            *out = Json::parse(text.toStdString());
            return true;
        } catch (const nlohmann::json::exception &) {
            return false;
        }
    };
    Json config;
    Json schema;
    // The schema is parsed first, so when both texts are broken the reason names the schema.
    if (!parse(schemaText, &schema)) {
        m_root.reset();
        return fail(QStringLiteral("the schema is not valid JSON"));
    }
    if (!parse(configText, &config)) {
        m_root.reset();
        return fail(QStringLiteral("the configuration is not valid JSON"));
    }
    load(config, schema);
}

bool SchemaFormTree::isValid() const
{
    return m_root && m_root->isValid();
}

const JsonSchemaFormObject *SchemaFormTree::firstInvalid(QString *message) const
{
    // Null also comes back when there is no tree, so ask isValid() to tell the two cases apart.
    // The item belongs to the tree and dies with the next load.
    return m_root ? m_root->firstInvalid(message) : nullptr;
}

SchemaFormTree::Json SchemaFormTree::written() const
{
    // Without a tree the result is a JSON null, not an empty object.
    if (!m_root)
        return {};
    return m_root->dumpConfig().value_or(Json::object());
}
