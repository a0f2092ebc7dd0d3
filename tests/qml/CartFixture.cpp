#include "CartFixture.h"

#include "CatalogEntries.h"

#include "ssh/ManualTunnel.h"
#include "ssh/TunnelState.h"

#include <QCoreApplication>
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
    m_link.setUp(true);
    // A login goes out as soon as the link is up: the tests read it at once.
    m_provider.loginDelay = 0;
    m_provider.tunnel()->automaticRunner = [this](const QString &) {
        ++m_automaticRuns;
        emit tunnelRunsChanged();
    };
    m_provider.tunnel()->byHandStarter = [this](ManualTunnel *tunnel, const ManualTunnel::Settings &) {
        m_byHand = tunnel;
        ++m_byHandRuns;
        emit tunnelRunsChanged();
    };
}

void CartFixture::setLinkUp(bool up)
{
    m_link.setUp(up);
}

void CartFixture::setConnecting(bool connecting)
{
    emit m_link.connectingChanged(connecting);
    // The provider takes the report one loop step later; the test looks at once.
    QCoreApplication::sendPostedEvents(&m_provider, QEvent::MetaCall);
}

void CartFixture::setLoginAddress(const QString &ip)
{
    m_provider.session()->setIp(ip);
}

void CartFixture::addFoundDevice(const QString &name, const QString &address)
{
    m_provider.session()->addDiscovered(name, address);
}

void CartFixture::failTunnel()
{
    if (m_byHand)
        emit m_byHand->failed(QStringLiteral("no answer"));
}

void CartFixture::load(const QVariantList &entries)
{
    ordered_json document = ordered_json::object();
    for (const QVariant &value : entries) {
        const QVariantMap e = value.toMap();
        catalog_test::Arch arm64{"arm64", std::nullopt, {}};
        if (e.contains("isPublic"))
            arm64.isPublic = e.value("isPublic").toBool();
        for (const auto &v : texts(e.contains("versions") ? e.value("versions") : QVariant(QStringLiteral("1.0"))))
            arm64.versions.push_back(v.get<std::string>());
        ordered_json extra = {{"dependencies.mandatory", texts(e.value("dependencies"))},
                              {"conflicts", texts(e.value("conflicts"))},
                              {"capabilities", texts(e.value("capabilities"))}};
        if (e.contains("isRunning"))
            extra["isRunning"] = e.value("isRunning").toBool();
        document[e.value("name").toString().toStdString()] = catalog_test::entry({arm64}, std::move(extra));
    }
    m_provider.loadCatalog(catalog_test::parse(std::move(document)));
}

void CartFixture::setBundles(const QString &json)
{
    const ordered_json array = ordered_json::parse(json.toStdString());
    m_provider.catalogState()->setBundles({array.begin(), array.end()});
}

QStringList CartFixture::cartNames() const
{
    QStringList out;
    for (const ContainerPtr &e : m_provider.cart())
        out << e->nameOrEmpty();
    return out;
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
