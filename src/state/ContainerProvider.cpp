#include "state/ContainerProvider.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "discovery/DnsSD.h"
#include "state/PictureImageProvider.h"
#include "utils/JsonVariant.h"

#include <QDesktopServices>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

namespace {
ContainerProvider *g_instance = nullptr;
}

ContainerProvider::ContainerProvider(DeviceLink *service, QObject *parent)
    : QObject(parent)
    , openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_service(service)
    , m_containersModel(new ContainerListModel(this))
    , m_shownModel(new ContainerListModel(this))
    , m_cartModel(new ContainerListModel(this))
    , m_tunnel(new TunnelState(this))
    , m_hostKeyPrompt(new HostKeyPrompt(this))
    , m_pictures(std::make_shared<PictureStore>())
{
    const ContainerListModel::ArchSource arch{
        [this] { return m_architectureFilter; },
        [this] { return m_allArchitectures; },
    };
    for (ContainerListModel *model : {m_containersModel, m_shownModel, m_cartModel})
        model->setArchSource(arch);

    if (m_service) {
        connect(m_service, &DeviceLink::messageReceived, this, &ContainerProvider::onMessage);
        connect(m_service, &DeviceLink::connectionChanged, this, &ContainerProvider::onConnectionStatusChanged);
        connect(m_service, &DeviceLink::connectingChanged, this, &ContainerProvider::onConnectingStatusChanged);
    }
    connect(&onDnsSDDiscovered(), &DnsSDDiscoveredEvent::discovered, this, &ContainerProvider::onDiscovered);

    m_tunnel->deviceAddress = [this] { return m_ip; };
    m_tunnel->linkAddress = [this] { return m_service ? m_service->address() : m_ip; };
    connect(m_tunnel, &TunnelState::noticeRequested, this, &ContainerProvider::noticeRequested);
    connect(m_tunnel, &TunnelState::hostKeyChanged, m_hostKeyPrompt, &HostKeyPrompt::raise);
    reverseTunnelStarter = [this] { createReverseTunnel(); };
}

void ContainerProvider::createReverseTunnel()
{
    m_tunnel->createReverseTunnel();
}

ContainerProvider::~ContainerProvider()
{
    if (g_instance == this)
        g_instance = nullptr;
}

ContainerProvider *ContainerProvider::instance()
{
    if (!g_instance)
        g_instance = new ContainerProvider(ContainerService::_instance());
    return g_instance;
}

ContainerProvider *ContainerProvider::create(QQmlEngine *engine, QJSEngine *)
{
    ContainerProvider *provider = instance();
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    if (engine && !engine->imageProvider(QStringLiteral("picture")))
        engine->addImageProvider(QStringLiteral("picture"), new PictureImageProvider(provider->pictureStore()));
    return provider;
}

std::shared_ptr<const PictureStore> ContainerProvider::pictureStore() const
{
    return m_pictures;
}

void ContainerProvider::notifyListeners()
{
    emit changed();
}

void ContainerProvider::onDiscovered(const DnsSDEntry &entry)
{
    if (!m_discoveredDevices.contains(entry.name))
        m_discoveredNames.append(entry.name);
    m_discoveredDevices.insert(entry.name, entry.address);
    notifyListeners();
}

void ContainerProvider::setCart(ContainerList cart)
{
    m_cart = std::move(cart);
    m_cartModel->setEntries(m_cart);
}

QVariantList ContainerProvider::availabilityFilterVariant() const
{
    QVariantList out;
    for (bool b : m_availabilityFilter)
        out.append(b);
    return out;
}

QVariantList ContainerProvider::bundlesVariant() const
{
    QVariantList out;
    out.reserve(qsizetype(m_bundles.size()));
    for (const auto &b : m_bundles)
        out.append(jsonToVariant(b));
    return out;
}

QVariantList ContainerProvider::ipAddressesVariant() const
{
    QVariantList out;
    for (const auto &[key, value] : m_ipAddresses.items())
        out.append(QVariantMap{{QStringLiteral("key"), QString::fromStdString(key)},
                               {QStringLiteral("value"), jsonDisplayText(value)}});
    return out;
}

QVariantMap ContainerProvider::dynamicConfigurationVariant() const
{
    QVariantMap out;
    for (auto it = m_dynamicConfiguration.data.cbegin(); it != m_dynamicConfiguration.data.cend(); ++it) {
        QVariantMap kinds;
        for (auto k = it.value().cbegin(); k != it.value().cend(); ++k)
            kinds.insert(k.key(), k.value() ? jsonToVariant(*k.value()) : QVariant());
        out.insert(it.key(), kinds);
    }
    return out;
}

QVariantMap ContainerProvider::apiDocsVariant() const
{
    QVariantMap out;
    for (const auto &[name, doc] : m_apiDocs)
        out.insert(name, jsonToVariant(doc));
    return out;
}

bool ContainerProvider::hasDynamicConfiguration(const QString &name) const
{
    return m_dynamicConfiguration.hasDynamicConfiguration(name);
}

QVariant ContainerProvider::getConfig(const QString &name) const
{
    const auto doc = m_dynamicConfiguration.getConfig(name);
    return doc ? jsonToVariant(*doc) : QVariant();
}

QVariant ContainerProvider::getSchema(const QString &name) const
{
    const auto doc = m_dynamicConfiguration.getSchema(name);
    return doc ? jsonToVariant(*doc) : QVariant();
}

QVariant ContainerProvider::apiDoc(const QString &name) const
{
    const auto it = m_apiDocs.find(name);
    return it == m_apiDocs.end() ? QVariant() : jsonToVariant(it->second);
}

void ContainerProvider::setSelectedContainer(const QString &value)
{
    if (value == m_selectedContainer)
        return;
    m_selectedContainer = value;
    notifyListeners();
}

QString ContainerProvider::unsupportedDeviceText()
{
    return QStringLiteral("The base image doesn't support Orvale launcher.");
}

QString ContainerProvider::unsupportedDeviceLinkText()
{
    return QStringLiteral("Click here to learn how to update the base image");
}

bool ContainerProvider::openDocumentation()
{
    if (appConfig.isLocal || !openUrl)
        return false;
    return openUrl(QUrl(appConfig.documentationUrl));
}
