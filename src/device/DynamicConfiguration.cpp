/*
 * Stores the configuration documents received from the device by container name and document kind,
 * both taken from the MQTT topic. updateData() checks topic and document before it touches the
 * map, so a rejected message leaves the stored data as it was. The getters return the stored
 * shared pointer, or null when the container or the kind is absent.
 */
#include "device/DynamicConfiguration.h"

namespace {
const QString kConfiguration = QStringLiteral("configuration");
const QString kSchema = QStringLiteral("schema");
} // namespace

void DynamicConfiguration::updateData(const QString &topic, Document document)
{
    // "/orvale/_configuration/web/schema" becomes "web/schema", hence name "web" and kind
    // "schema". Further segments are ignored, while "/orvale/_configuration/web" has one piece and
    // throws.
    QString rest = topic;
    const qsizetype at = rest.indexOf(prefix);
    if (at >= 0)
        rest.remove(at, prefix.size());
    const QStringList pieces = rest.split(QLatin1Char('/'));
    if (pieces.size() < 2)
        throw DynamicConfigurationError("configuration topic without a document kind: " + topic.toStdString());
    const QString &name = pieces.at(0);
    const QString &kind = pieces.at(1);

    if (document && !document->is_null() && !document->is_object())
        throw DynamicConfigurationError("configuration document is not an object");
    // A null pointer, a JSON null and {} all end here. The whole container entry goes, so an empty
    // schema also removes its configuration.
    if (!document || document->empty()) {
        data.remove(name);
        return;
    }
    // Replaces the pointer, not the object: whoever still holds the previous document keeps that
    // one and does not see the new content.
    data[name].insert(kind, std::move(document));
}

void DynamicConfiguration::updateData(const QString &topic, ordered_json document)
{
    updateData(topic, std::make_shared<ordered_json>(std::move(document)));
}

DynamicConfiguration::Document DynamicConfiguration::get(const QString &name, const QString &kind) const
{
    const auto entry = data.constFind(name);
    if (entry == data.cend())
        return nullptr;
    return entry->value(kind);
}

DynamicConfiguration::Document DynamicConfiguration::getConfig(const QString &name) const
{
    return get(name, kConfiguration);
}

DynamicConfiguration::Document DynamicConfiguration::getSchema(const QString &name) const
{
    return get(name, kSchema);
}

QString DynamicConfiguration::getUpdateTopic(const QString &name)
{
    return prefix + name + QStringLiteral("/configuration");
}

bool DynamicConfiguration::hasDynamicConfiguration(const QString &name) const
{
    // True as soon as one kind is stored, so getConfig() may still return null when just the
    // schema has arrived.
    return data.contains(name);
}
