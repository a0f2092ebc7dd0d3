#include "state/ContainerProvider.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "discovery/DnsSD.h"

#include <QDesktopServices>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {
// Set only by instance(); a provider constructed directly does not register here.
ContainerProvider *g_instance = nullptr;
}

ContainerProvider::ContainerProvider(DeviceLink *service, QObject *parent)
    : QObject(parent)
    , openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
    , m_service(service)
    , m_device(new DeviceState(this))
    , m_session(new SessionState(this))
    , m_catalog(new CatalogState(this))
    , m_filters(new FilterState(this))
    , m_shownModel(new ShownContainersModel(m_catalog->model(), m_filters, m_catalog, this))
    , m_cartModel(new CartContainersModel(m_catalog->model(), this))
    , m_cartState(new CartState(m_cartModel, this))
    , m_tunnel(new TunnelState(this))
    , m_hostKeyPrompt(new HostKeyPrompt(this))
{
    ContainerListModel *model = m_catalog->model();
    model->setArchSource({
        [this] { return m_filters->architectureFilter(); },
        [this] { return m_catalog->allArchitectures(); },
    });
    model->setRenderer([this](const ContainerModel &e) { return renderEntryDescription(e); });
    DescriptionTemplate::watch(m_device, m_session, model, [model](DescriptionTemplate::Inputs changed) {
        model->invalidateDescriptions(changed);
    });

    connect(m_filters, &FilterState::testsChanged, this, &ContainerProvider::applyFilters);
    connect(m_filters, &FilterState::cleared, this, [this] {
        m_shownModel->setFiltered(false);
        m_shownModel->refilter();
        notifyListeners();
    });
    // Screens choose the entry through the part; the detail screen still follows the coarse signal.
    connect(m_catalog, &CatalogState::selectedContainerChanged, this, &ContainerProvider::notifyListeners);

    if (m_service) {
        connect(m_service, &DeviceLink::messageReceived, this, &ContainerProvider::onMessage);
        connect(m_service, &DeviceLink::connectionChanged, this, &ContainerProvider::onConnectionStatusChanged);
        connect(m_service, &DeviceLink::connectingChanged, this, &ContainerProvider::onConnectingStatusChanged);
    }
    connect(&onDnsSDDiscovered(), &DnsSDDiscoveredEvent::discovered, this, &ContainerProvider::onDiscovered);

    m_tunnel->deviceAddress = [this] { return m_session->ip(); };
    m_tunnel->linkAddress = [this] { return m_service ? m_service->address() : m_session->ip(); };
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
    // Destroying a separately built provider must leave the shared one registered. Once the shared
    // one is gone, the next instance() call makes a new one.
    if (g_instance == this)
        g_instance = nullptr;
}

ContainerProvider *ContainerProvider::instance()
{
    if (!g_instance)
        g_instance = new ContainerProvider(ContainerService::_instance());
    return g_instance;
}

ContainerProvider *ContainerProvider::create(QQmlEngine *, QJSEngine *)
{
    ContainerProvider *provider = instance();
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

void ContainerProvider::notifyListeners()
{
    // A call made during a hold is dropped, not queued. Whoever holds must notify again after the
    // counter is back at 0.
    if (m_notifyHold == 0)
        emit changed();
}

QList<QMetaObject::Connection> ContainerProvider::onEntryStateChanged(QObject *context,
                                                                      const std::function<void()> &react) const
{
    QList<QMetaObject::Connection> out;
    for (auto signal :
         {&DeviceState::installedChanged, &DeviceState::runningChanged, &DeviceState::processingChanged,
          &DeviceState::capabilitiesChanged, &DeviceState::connectedChanged, &DeviceState::documentsChanged})
        out << connect(m_device, signal, context, react);
    out << connect(m_session, &SessionState::ipChanged, context, react);
    out << connect(m_filters, &FilterState::architectureFilterChanged, context, react);
    out << connect(m_cartState, &CartState::contentsChanged, context, react);
    // After the values above: the entries' own flags, once per evaluation that changed any.
    out << connect(m_catalog, &CatalogState::statusChanged, context, react);
    out << connect(m_catalog->model(), &ContainerListModel::replaced, context, react);
    return out;
}

void ContainerProvider::setSelectedContainer(const QString &value)
{
    // No notifyListeners() here: the constructor connects selectedContainerChanged to it, and a
    // second call would emit `changed` twice.
    m_catalog->setSelectedContainer(value);
}

void ContainerProvider::onDiscovered(const DnsSDEntry &entry)
{
    m_session->addDiscovered(entry.name, entry.address);
    notifyListeners();
}

void ContainerProvider::setCart(const ContainerList &cart)
{
    std::vector<const ContainerModel *> changed;
    for (const ContainerPtr &e : m_catalog->containers()) {
        // Compares pointers, not names, so an entry that is not in the current catalog is ignored
        // even if its name matches. With A and B in the cart, passing B and C reports A and C as
        // changed and leaves B alone.
        const bool inCart = std::find(cart.cbegin(), cart.cend(), e) != cart.cend();
        if (e->inCart != inCart) {
            e->inCart = inCart;
            changed.push_back(e.get());
        }
    }
    cartChanged(changed);
}

bool ContainerProvider::hasDynamicConfiguration(const QString &name) const
{
    return m_device->dynamicConfiguration().hasDynamicConfiguration(name);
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
    // Calling an empty std::function throws, hence the check. Past it, the result is the opener's
    // own, so false can also mean that it failed to open the page.
    if (appConfig.isLocal || !openUrl)
        return false;
    return openUrl(QUrl(appConfig.documentationUrl));
}
