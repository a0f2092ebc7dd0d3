/*
 * Feeds a real provider with made-up catalog entries and device messages, and reads back what it
 * published through the fake link. Each entry becomes a registry-style JSON document that goes
 * through the same catalog parser as the shipped data, so tests exercise the real parsing. The
 * type is registered with QML at application startup, before a test can import it.
 */
#include "CartFixture.h"

#include "catalog/RegistryClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QQmlEngine>

namespace {

ordered_json texts(const QVariant &value)
{
    ordered_json out = ordered_json::array();
    for (const QString &text : value.toStringList())
        out.push_back(text.toStdString());
    return out;
}

void registerFixture()
{
    qmlRegisterType<CartFixture>("OrvaleTest", 1, 0, "CartFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(registerFixture)

CartFixture::CartFixture(QObject *parent)
    : QObject(parent)
{
    // A link that is down refuses to publish, so without this nothing would show up in
    // published().
    m_link.setUp(true);
}

void CartFixture::load(const QVariantList &entries)
{
    ordered_json document = ordered_json::object();
    for (const QVariant &value : entries) {
        const QVariantMap e = value.toMap();
        ordered_json specific = {{"size", 1048576},
                                 {"versions", e.contains("versions") ? texts(e.value("versions")) : texts("1.0")},
                                 {"additionalterms", ordered_json::object()}};
        if (e.contains("isPublic"))
            specific["public"] = e.value("isPublic").toBool();
        // Brace lists of string-led pairs become JSON objects, while {"arm64"} becomes a
        // one-element array. Entries sharing a name overwrite each other, so the last one wins.
        document[e.value("name").toString().toStdString()] = {
            {"description", "text"},
            {"arch", {"arm64"}},
            {"arch.specific", {{"arm64", specific}}},
            {"dependencies.mandatory", texts(e.value("dependencies"))},
            {"dependencies.recommended", ordered_json::array()},
            {"categories", ordered_json::array()},
            {"conflicts", texts(e.value("conflicts"))},
            {"capabilities", texts(e.value("capabilities"))},
        };
    }
    ContainerList list;
    RegistryClient::appendCatalog(document, list, QDateTime::currentDateTimeUtc());
    m_provider.loadCatalog(std::move(list));
}

void CartFixture::deliver(const QString &topic, const QString &message)
{
    m_provider.onMessage(topic, message);
}

QStringList CartFixture::published() const
{
    QStringList out;
    for (const auto &p : m_link.published)
        out << p.topic + QLatin1Char(' ') + p.payload;
    return out;
}
