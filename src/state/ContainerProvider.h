#pragma once

#include "catalog/CategoryModel.h"
#include "catalog/ContainerModel.h"
#include "catalog/LicenseTerms.h"
#include "device/DynamicConfiguration.h"
#include "ssh/HostKeyPrompt.h"
#include "ssh/TunnelState.h"
#include "state/CartContainersModel.h"
#include "state/CartState.h"
#include "state/CatalogState.h"
#include "state/ContainerListModel.h"
#include "state/ContainerProxyModel.h"
#include "state/DeviceState.h"
#include "state/FilterState.h"
#include "state/Notice.h"
#include "state/SessionState.h"
#include "state/ShownContainersModel.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DeviceLink;
class PictureStore;
class QJSEngine;
class QQmlEngine;
struct DnsSDEntry;

// The facade the screens call: it owns the parts of the application state (device mirror, session,
// catalog, filters, cart) and runs the operations that span them. Each part notifies its own
// changes; `changed` still follows every change for code that wants one coarse notification.
class ContainerProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(DeviceState *device READ device CONSTANT)
    Q_PROPERTY(SessionState *session READ session CONSTANT)
    Q_PROPERTY(CatalogState *catalog READ catalogState CONSTANT)
    Q_PROPERTY(FilterState *filters READ filters CONSTANT)
    Q_PROPERTY(CartState *cartState READ cartState CONSTANT)
    // The catalog's source model and its two views.
    Q_PROPERTY(ContainerListModel *containers READ containersModel CONSTANT)
    Q_PROPERTY(ContainerProxyModel *shownContainers READ shownContainersModel CONSTANT)
    Q_PROPERTY(ContainerProxyModel *cart READ cartModel CONSTANT)
    // The reverse tunnel: its busy flag and its two ways.
    Q_PROPERTY(TunnelState *tunnel READ tunnel CONSTANT)
    // A changed SSH host key met by any SSH operation, waiting for the user's answer.
    Q_PROPERTY(HostKeyPrompt *hostKeyPrompt READ hostKeyPrompt CONSTANT)
    // The dialog shown when the device never reported its architecture.
    Q_PROPERTY(QString unsupportedDeviceText READ unsupportedDeviceText CONSTANT)
    Q_PROPERTY(QString unsupportedDeviceLinkText READ unsupportedDeviceLinkText CONSTANT)
    Q_PROPERTY(int unsupportedDeviceCloseMs READ unsupportedDeviceCloseMs CONSTANT)
public:
    explicit ContainerProvider(DeviceLink *service, QObject *parent = nullptr);
    ~ContainerProvider() override;

    // The application's instance, made on first use with the single ContainerService.
    static ContainerProvider *instance();
    static ContainerProvider *create(QQmlEngine *engine, QJSEngine *);

    DeviceLink *service() const { return m_service; }

    // Device messages and connection events.
    void onMessage(const QString &topic, const QString &message);
    void onConnectionStatusChanged(bool value);
    void onConnectingStatusChanged(bool value);
    Q_INVOKABLE void showErrorDialog();
    Q_INVOKABLE void displayErrors(const QStringList &errors);
    // Opens documentationUrl unless in local mode; false when nothing was opened.
    Q_INVOKABLE bool openDocumentation();

    // Logs in; `done` tells whether the login was published.
    Q_INVOKABLE void authentication(const QString &user, const QString &token, const QString &ip);
    void authentication(const QString &user, const QString &token, const QString &ip, std::function<void(bool)> done);
    // Ends a connection the user started and has not come up yet; the panel's buttons come back.
    Q_INVOKABLE void cancelConnection();

    // Catalog and registry.
    Q_INVOKABLE void getContainers();
    void getContainers(std::function<void(bool)> done);
    // The part of getContainers after the download, all of it on this thread. getContainers itself
    // reads and prepares the catalog on a worker thread and only takes the result in here; a load that
    // a newer one overtook is dropped (its `done` gets false, and no containersLoaded is sent).
    void loadCatalog(ContainerList containers);
    Q_INVOKABLE void getBundles();
    void getBundles(std::function<void(bool)> done);
    Q_INVOKABLE void getBuildnumber();
    void getBuildnumber(std::function<void(QString)> done);
    void getFiltersData();

    // Filters.
    Q_INVOKABLE void applyFilters();
    Q_INVOKABLE void clearAllFilters();
    Q_INVOKABLE void set_section_filter(const QString &section, const QString &subsection = QString());
    ContainerList filterBySection(const ContainerList &list) const;
    ContainerList filterBySubSection(const ContainerList &list) const;
    ContainerList filterByArchitecture(const ContainerList &list) const;
    ContainerList filterByLicense(const ContainerList &list) const;
    ContainerList filterByPublic(const ContainerList &list) const;
    ContainerList filterByName(const ContainerList &list) const;

    // Status.
    Q_INVOKABLE void updateContainerStatus();
    std::optional<QString> getSafeArchitecture(const ContainerModel &entry) const;
    // What the status evaluation reads of the state now.
    StatusInputs statusInputs() const;

    // Cart and installation.
    Q_INVOKABLE void addToCart(const QString &name);
    // addToCart of each name in order, with one evaluation at the end (the wizard's bundle).
    Q_INVOKABLE void addAllToCart(const QStringList &names);
    Q_INVOKABLE void removeFromCartByName(const QString &name);
    Q_INVOKABLE void refreshCart();
    Q_INVOKABLE void clearCart();
    // The version selector of the cart screen.
    Q_INVOKABLE void setCartVersion(const QString &name, const QString &version);
    // Starts the installation; when terms must be accepted it waits for answerAdditionalLicense.
    Q_INVOKABLE void onInstall();
    Q_INVOKABLE void answerAdditionalLicense(bool accepted);
    // False when the list could not be handed to the link (no connection).
    bool installContainers(const QStringList &items);
    struct InstallPlan {
        QStringList items;
        std::vector<TermMap> terms;
        QString error;
    };
    InstallPlan planInstall() const;
    static constexpr int installReloadDelayMs = 1000;

    // Commands on installed containers; nothing at all while disconnected.
    Q_INVOKABLE void startOrStop(const QStringList &names, bool start);
    Q_INVOKABLE void removeContainers(const QStringList &names);
    Q_INVOKABLE void screenChange(const QString &name, const QString &screen);
    // The rendered description, from the catalog model's cache; the description as written when its
    // template fails.
    Q_INVOKABLE QString formattedDescription(const QString &name) const;
    // Renders one entry's description with the device's current template variables.
    std::optional<QString> renderEntryDescription(const ContainerModel &entry) const;
    Q_INVOKABLE void showInfoMsg(const QString &text);
    Q_INVOKABLE void showErrorMsg(const QString &text);
    Q_INVOKABLE void showSidNavMsg(const QString &text);
    static constexpr int sideNavNoticeMs = 2000;

    // Observers: emits `changed` once.
    void notifyListeners();
    // Calls `react` in `context` whenever something an entry's own screen shows may have changed: its
    // status or cart flags, the device values its description reads, the architecture, the link, the
    // configuration documents, a new catalog. Filters and keystrokes do not count.
    QList<QMetaObject::Connection> onEntryStateChanged(QObject *context, const std::function<void()> &react) const;

    // The automatic reverse tunnel towards the device link's address.
    Q_INVOKABLE void createReverseTunnel();
    TunnelState *tunnel() const { return m_tunnel; }
    HostKeyPrompt *hostKeyPrompt() const { return m_hostKeyPrompt; }
    // Started on a connection while the device is offline and autoReverseTunnel is on;
    // createReverseTunnel unless replaced.
    std::function<void()> reverseTunnelStarter;
    // How the documentation link opens; replaced by tests.
    std::function<bool(const QUrl &)> openUrl;
    // How long a connection the user started may take (a seam for tests).
    int connectDeadline = connectDeadlineMs;
    // How long after connecting the login goes out (a seam for tests).
    int loginDelay = loginDelayMs;
    // Called when a downloaded catalog goes to be read on its worker, after its inputs were taken;
    // tests change the state here to meet a load halfway.
    std::function<void()> catalogReading;

    // The parts.
    DeviceState *device() const { return m_device; }
    SessionState *session() const { return m_session; }
    CatalogState *catalogState() const { return m_catalog; }
    FilterState *filters() const { return m_filters; }
    CartState *cartState() const { return m_cartState; }

    // Plain state, for C++ callers.
    const ContainerList &containers() const { return m_catalog->containers(); }
    ContainerList shownContainers() const { return m_shownModel->entries(); }
    ContainerList cart() const { return m_cartModel->entries(); }
    // Makes exactly these entries the cart.
    void setCart(const ContainerList &cart);
    Categories &categories() { return m_catalog->categories(); }
    ContainerListModel *containersModel() const { return m_catalog->model(); }
    ContainerProxyModel *shownContainersModel() const { return m_shownModel; }
    ContainerProxyModel *cartModel() const { return m_cartModel; }
    QVariantList categoriesVariant() const { return m_catalog->categoriesVariant(); }
    QStringList allArchitectures() const { return m_catalog->allArchitectures(); }
    QStringList allLicenses() const { return m_catalog->allLicenses(); }
    QString sectionFilter() const { return m_filters->sectionFilter(); }
    QString subSectionFilter() const { return m_filters->subSectionFilter(); }
    QStringList architectureFilter() const { return m_filters->architectureFilter(); }
    QStringList licenseFilter() const { return m_filters->licenseFilter(); }
    QString nameFilter() const { return m_filters->nameFilter(); }
    const std::vector<bool> &availabilityFilter() const { return m_filters->availabilityFilter(); }
    QVariantList availabilityFilterVariant() const { return m_filters->availabilityFilterVariant(); }
    QStringList locked() const { return m_device->locked(); }
    QString selectedContainer() const { return m_catalog->selectedContainer(); }
    QVariantMap discoveredDevices() const { return m_session->discoveredDevices(); }
    QStringList discoveredDeviceNames() const { return m_session->discoveredDeviceNames(); }
    const std::vector<ordered_json> &bundles() const { return m_catalog->bundles(); }
    QStringList installed() const { return m_device->installed(); }
    QStringList running() const { return m_device->running(); }
    QStringList processing() const { return m_device->processing(); }
    QStringList capabilities() const { return m_device->capabilities(); }
    const ordered_json &ipAddresses() const { return m_device->ipAddresses(); }
    QVariantList ipAddressesVariant() const { return m_device->ipAddressesVariant(); }
    bool authenticated() const { return m_session->authenticated(); }
    bool connected() const { return m_device->connected(); }
    bool connecting() const { return m_device->connecting(); }
    bool online() const { return m_device->online(); }
    QString architecture() const { return m_device->architecture(); }
    QString version() const { return m_device->version(); }
    QString ip() const { return m_session->ip(); }
    bool replicationRunning() const { return m_device->replicationRunning(); }
    QString replicationSource() const { return m_device->replicationSource(); }
    QStringList screensAvailable() const { return m_device->screensAvailable(); }
    DynamicConfiguration &dynamicConfiguration() { return m_device->dynamicConfiguration(); }
    const std::map<QString, ordered_json> &apiDocs() const { return m_device->apiDocs(); }
    std::shared_ptr<const PictureStore> pictureStore() const { return m_catalog->pictureStore(); }

    Q_INVOKABLE bool hasDynamicConfiguration(const QString &name) const;

    // Filter setters; each applies the filters and notifies once.
    void setSectionFilter(const QString &value);
    void setSubSectionFilter(const QString &value);
    void setLicenseFilter(const QStringList &value);
    void setNameFilter(const QString &value);
    void setAvailabilityFilter(std::vector<bool> value);
    void setAvailabilityFilterVariant(const QVariantList &value);
    void setSelectedContainer(const QString &value);

    static QString unsupportedDeviceText();
    static QString unsupportedDeviceLinkText();
    static int unsupportedDeviceCloseMs() { return 10000; }
    static constexpr int loginDelayMs = 3000;
    static constexpr int errorNoticeMs = 4000;
    // A connection the user started gives up after this long, with a notice naming the address.
    static constexpr int connectDeadlineMs = 15000;

signals:
    void changed();
    // Requests the UI draws: the unsupported-device dialog and a transient notice.
    void errorDialogRequested();
    void noticeRequested(const Notice &notice);
    void containersLoaded(bool ok);
    void bundlesLoaded(bool ok);
    void buildnumberReady(const QString &buildNumber);
    // The additional licence terms dialog: [{title, url}] in table order.
    void additionalLicenseRequested(const QVariantList &terms);
    // After an installation started: close every page above the home page and load it anew.
    void homeResetRequested();

private:
    // What a new catalog takes of the state: the cart to keep and the status inputs.
    struct CatalogInputs {
        QHash<QString, std::optional<QString>> cart; // name -> selected version
        StatusInputs status;
        bool operator==(const CatalogInputs &) const = default;
    };
    CatalogInputs catalogInputs() const;
    // Cart flags and status of a catalog not shown yet, from `inputs` alone; safe on any thread.
    static void evaluateNewCatalog(const ContainerList &containers, ContainerStatusIndex &status,
                                   const CatalogInputs &inputs);
    // The evaluation of the catalog shown, from the state as it is now; `changed` are entries whose
    // cart flags changed already. Their rows and the evaluation's redraw; true when the cart was told.
    bool evaluateStatus(std::vector<const ContainerModel *> changed);
    // A new catalog with the rows each list shows of it, so that taking it in only swaps data.
    struct ReadyCatalog {
        PreparedCatalog catalog;
        // The tests the home list filtered it by (none: it lets every entry in), and the rows of
        // catalog.byName each list lets in; empty when not worked out.
        std::optional<FilterState::Tests> tests;
        std::vector<bool> shown;
        std::vector<bool> cart;
    };
    // Cart flags and status of a new catalog from `inputs`, then the rest of it; safe on any thread.
    static ReadyCatalog prepareCatalog(ContainerList containers, const CatalogInputs &inputs, Categories categories,
                                       std::optional<FilterState::Tests> tests);
    // The tests of the home list as the next catalog will be filtered, as far as they are known now.
    std::optional<FilterState::Tests> shownTests() const;
    // Takes a prepared catalog in; `inputs` are those it was prepared from.
    void takeCatalog(ReadyCatalog ready, const CatalogInputs &inputs);

    void onDiscovered(const DnsSDEntry &entry);
    void addToCartNoNotify(const QString &name, std::vector<const ContainerModel *> &changed);
    void cartChanged(const std::vector<const ContainerModel *> &changed);
    void finishInstall(const QStringList &items);
    bool publishLogin(const QString &user, const QString &token, const QString &ip);
    void onConnectDeadline();

    DeviceLink *m_service = nullptr;
    DeviceState *m_device = nullptr;
    SessionState *m_session = nullptr;
    CatalogState *m_catalog = nullptr;
    FilterState *m_filters = nullptr;
    ShownContainersModel *m_shownModel = nullptr;
    CartContainersModel *m_cartModel = nullptr;
    CartState *m_cartState = nullptr;
    TunnelState *m_tunnel = nullptr;
    HostKeyPrompt *m_hostKeyPrompt = nullptr;
    // While a device message is applied, the notifications of its steps become the one at its end.
    int m_notifyHold = 0;
    // The number of the newest catalog load; an older one finishing is dropped.
    quint64 m_catalogLoad = 0;
    QTimer m_connectDeadline;
    // A login was sent and the device has not answered it yet.
    bool m_loginPending = false;
};
