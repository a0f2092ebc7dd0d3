#include "discovery/ServiceDiscovery.h"
#include "utils/Logging.h"

#include "config/ConfigModel.h"
#include "discovery/DnsSD.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>

using namespace dns;

DiscoveryRun::DiscoveryRun(const MdnsClient::Options &options, QObject *parent)
    : QObject(parent)
    , m_client(new MdnsClient(options, this))
{}

QString DiscoveryRun::entryName(const DnsName &instance)
{
    return instance.toString().remove(QStringLiteral("._device_info._tcp.local"), Qt::CaseInsensitive);
}

// Since the marker has no line break, the first string alone decides; a marker in a later string
// does not count, and an empty list gives false.
bool DiscoveryRun::hasMarker(const QList<QByteArray> &texts)
{
    return texts.join('\n').startsWith(deviceTxtMarker);
}

void DiscoveryRun::start()
{
    QString error;
    if (!m_client->start(&error)) {
        qCWarning(lcDiscovery).noquote() << "Service discovery failed:" << error;
        // A failed start takes the same way out, so a caller waiting for finished() still gets it.
        end();
        return;
    }
    m_client->lookup(DnsName::fromString(QString::fromLatin1(deviceServiceType)), PTR,
                     [this](const QList<ResourceRecord> &answers) {
                         m_instances = answers;
                         nextInstance();
                     });
}

void DiscoveryRun::nextInstance()
{
    if (m_instances.isEmpty()) {
        end();
        return;
    }
    m_instance = m_instances.takeFirst().target;
    m_client->lookup(m_instance, SRV, [this](const QList<ResourceRecord> &answers) {
        m_services = answers;
        nextService();
    });
}

void DiscoveryRun::nextService()
{
    if (m_services.isEmpty()) {
        nextInstance();
        return;
    }
    const DnsName host = m_services.takeFirst().target;
    m_client->lookup(m_instance, TXT, [this, host](const QList<ResourceRecord> &txts) {
        const bool marked =
            std::any_of(txts.cbegin(), txts.cend(), [](const ResourceRecord &rr) { return hasMarker(rr.texts); });
        if (!marked) {
            // Its address could not change the outcome.
            nextService();
            return;
        }
        m_client->lookup(host, A, [this](const QList<ResourceRecord> &addresses) {
            if (!addresses.isEmpty()) {
                const DnsSDEntry entry{entryName(m_instance), addresses.last().addressText()};
                qCDebug(lcDiscovery).noquote() << "Discovered device" << entry.toString();
                ++m_found;
                onDnsSDDiscovered().fire(entry);
            }
            nextService();
        });
    });
}

void DiscoveryRun::end()
{
    // Stopping first drops pending lookups, so none calls back into a run that is over.
    // deleteLater() is needed because end() can run inside a lookup callback of this object's own
    // client.
    m_client->stop();
    emit finished();
    deleteLater();
}

DiscoveryRun *serviceDiscovery()
{
    return serviceDiscovery(MdnsClient::Options{});
}

DiscoveryRun *serviceDiscovery(const MdnsClient::Options &options)
{
    if (appConfig.isLocal)
        return nullptr;
    auto *run = new DiscoveryRun(options, QCoreApplication::instance());
    DeviceDiscovery::instance()->track(run);
    // Started from the event loop so that the caller can connect to finished() first.
    QMetaObject::invokeMethod(run, &DiscoveryRun::start, Qt::QueuedConnection);
    return run;
}

DeviceDiscovery *DeviceDiscovery::instance()
{
    static DeviceDiscovery *discovery = new DeviceDiscovery();
    return discovery;
}

DeviceDiscovery *DeviceDiscovery::create(QQmlEngine *, QJSEngine *)
{
    DeviceDiscovery *d = instance();
    // QML could otherwise delete the object that instance() keeps handing out.
    QJSEngine::setObjectOwnership(d, QJSEngine::CppOwnership);
    return d;
}

void DeviceDiscovery::track(DiscoveryRun *run)
{
    if (m_runs++ == 0)
        emit runningChanged();
    connect(run, &DiscoveryRun::finished, this, [this, run] {
        const bool nothing = run->found() == 0;
        if (nothing != m_foundNothing) {
            m_foundNothing = nothing;
            emit foundNothingChanged();
        }
        if (--m_runs == 0)
            emit runningChanged();
    });
}

void DeviceDiscovery::serviceDiscovery()
{
    ::serviceDiscovery();
}
