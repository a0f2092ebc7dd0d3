#pragma once

#include "catalog/CategoryModel.h"
#include "catalog/ContainerModel.h"
#include "catalog/LicenseTerms.h"
#include "device/DynamicConfiguration.h"
#include "ssh/HostKeyPrompt.h"
#include "ssh/TunnelState.h"
#include "state/ContainerListModel.h"

#include <QColor>
#include <QObject>
#include <QStringList>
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

// The one observable application state: catalog, filters, cart and the mirror of the device.
// Every change ends in one emission of `changed`, the NOTIFY signal of every property.
class ContainerProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The models stay the same objects; their own signals report their rows.
    Q_PROPERTY(ContainerListModel *containers READ containersModel CONSTANT)
    Q_PROPERTY(ContainerListModel *shownContainers READ shownContainersModel CONSTANT)
    Q_PROPERTY(ContainerListModel *cart READ cartModel CONSTANT)
    // The reverse tunnel: its busy flag and its two ways.
    Q_PROPERTY(TunnelState *tunnel READ tunnel CONSTANT)
    // A changed SSH host key met by any SSH operation, waiting for the user's answer.
    Q_PROPERTY(HostKeyPrompt *hostKeyPrompt READ hostKeyPrompt CONSTANT)
    Q_PROPERTY(QVariantList categories READ categoriesVariant NOTIFY changed)
    Q_PROPERTY(QStringList allArchitectures READ allArchitectures NOTIFY changed)
    Q_PROPERTY(QStringList allLicenses READ allLicenses NOTIFY changed)
    Q_PROPERTY(QString sectionFilter READ sectionFilter WRITE setSectionFilter NOTIFY changed)
    Q_PROPERTY(QString subSectionFilter READ subSectionFilter WRITE setSubSectionFilter NOTIFY changed)
    Q_PROPERTY(QStringList architectureFilter READ architectureFilter NOTIFY changed)
    Q_PROPERTY(QStringList licenseFilter READ licenseFilter WRITE setLicenseFilter NOTIFY changed)
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter NOTIFY changed)
    Q_PROPERTY(QVariantList availabilityFilter READ availabilityFilterVariant WRITE setAvailabilityFilterVariant NOTIFY
                   changed)
    Q_PROPERTY(QStringList locked READ locked NOTIFY changed)
    Q_PROPERTY(QString selectedContainer READ selectedContainer WRITE setSelectedContainer NOTIFY changed)
    Q_PROPERTY(QVariantMap discoveredDevices READ discoveredDevices NOTIFY changed)
    Q_PROPERTY(QStringList discoveredDeviceNames READ discoveredDeviceNames NOTIFY changed)
    Q_PROPERTY(QVariantList bundles READ bundlesVariant NOTIFY changed)
    Q_PROPERTY(QStringList installed READ installed NOTIFY changed)
    Q_PROPERTY(QStringList running READ running NOTIFY changed)
    Q_PROPERTY(QStringList processing READ processing NOTIFY changed)
    Q_PROPERTY(QStringList capabilities READ capabilities NOTIFY changed)
    Q_PROPERTY(QVariantList ipAddresses READ ipAddressesVariant NOTIFY changed)
    Q_PROPERTY(bool authenticated READ authenticated NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(QString architecture READ architecture NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString ip READ ip NOTIFY changed)
    Q_PROPERTY(bool replicationRunning READ replicationRunning NOTIFY changed)
    Q_PROPERTY(QString replicationSource READ replicationSource NOTIFY changed)
    Q_PROPERTY(QStringList screensAvailable READ screensAvailable NOTIFY changed)
    Q_PROPERTY(QVariantMap dynamicConfiguration READ dynamicConfigurationVariant NOTIFY changed)
    Q_PROPERTY(QVariantMap apiDocs READ apiDocsVariant NOTIFY changed)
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

    // Catalog and registry.
    Q_INVOKABLE void getContainers();
    void getContainers(std::function<void(bool)> done);
    // The part of getContainers after the download.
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
    // Entries were changed in place: every list model redraws them.
    void refreshModels();

    // Cart and installation.
    Q_INVOKABLE void addToCart(const QString &name);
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
    // The rendered description; {ok, text, error}: text is the unrendered description when not ok.
    Q_INVOKABLE QVariantMap renderDescription(const QString &name) const;
    Q_INVOKABLE QString formattedDescription(const QString &name) const;
    Q_INVOKABLE void showInfoMsg(const QString &text);
    Q_INVOKABLE void showErrorMsg(const QString &text);
    Q_INVOKABLE void showSidNavMsg(const QString &text);
    static constexpr int sideNavNoticeMs = 2000;

    // Observers: emits `changed` once.
    void notifyListeners();

    // The automatic reverse tunnel towards the device link's address.
    Q_INVOKABLE void createReverseTunnel();
    TunnelState *tunnel() const { return m_tunnel; }
    HostKeyPrompt *hostKeyPrompt() const { return m_hostKeyPrompt; }
    // Started on a connection while the device is offline and autoReverseTunnel is on;
    // createReverseTunnel unless replaced.
    std::function<void()> reverseTunnelStarter;
    // How the documentation link opens; replaced by tests.
    std::function<bool(const QUrl &)> openUrl;

    // Plain state, for C++ callers.
    const ContainerList &containers() const { return m_containers; }
    const ContainerList &shownContainers() const { return m_shownContainers; }
    const ContainerList &cart() const { return m_cart; }
    void setCart(ContainerList cart);
    Categories &categories() { return m_categories; }
    ContainerListModel *containersModel() const { return m_containersModel; }
    ContainerListModel *shownContainersModel() const { return m_shownModel; }
    ContainerListModel *cartModel() const { return m_cartModel; }
    QVariantList categoriesVariant() const { return m_categoriesVariant; }
    QStringList allArchitectures() const { return m_allArchitectures; }
    QStringList allLicenses() const { return m_allLicenses; }
    QString sectionFilter() const { return m_sectionFilter; }
    QString subSectionFilter() const { return m_subSectionFilter; }
    QStringList architectureFilter() const { return m_architectureFilter; }
    QStringList licenseFilter() const { return m_licenseFilter; }
    QString nameFilter() const { return m_nameFilter; }
    const std::vector<bool> &availabilityFilter() const { return m_availabilityFilter; }
    QVariantList availabilityFilterVariant() const;
    QStringList locked() const { return m_locked; }
    QString selectedContainer() const { return m_selectedContainer; }
    QVariantMap discoveredDevices() const { return m_discoveredDevices; }
    QStringList discoveredDeviceNames() const { return m_discoveredNames; }
    const std::vector<ordered_json> &bundles() const { return m_bundles; }
    QVariantList bundlesVariant() const;
    QStringList installed() const { return m_installed; }
    QStringList running() const { return m_running; }
    QStringList processing() const { return m_processing; }
    QStringList capabilities() const { return m_capabilities; }
    const ordered_json &ipAddresses() const { return m_ipAddresses; }
    QVariantList ipAddressesVariant() const;
    bool authenticated() const { return m_authenticated; }
    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    bool online() const { return m_online; }
    QString architecture() const { return m_architecture; }
    QString version() const { return m_version; }
    QString ip() const { return m_ip; }
    bool replicationRunning() const { return m_replicationRunning; }
    QString replicationSource() const { return m_replicationSource; }
    QStringList screensAvailable() const { return m_screensAvailable; }
    DynamicConfiguration &dynamicConfiguration() { return m_dynamicConfiguration; }
    QVariantMap dynamicConfigurationVariant() const;
    const std::map<QString, ordered_json> &apiDocs() const { return m_apiDocs; }
    QVariantMap apiDocsVariant() const;
    std::shared_ptr<const PictureStore> pictureStore() const;

    Q_INVOKABLE bool hasDynamicConfiguration(const QString &name) const;
    Q_INVOKABLE QVariant getConfig(const QString &name) const;
    Q_INVOKABLE QVariant getSchema(const QString &name) const;
    Q_INVOKABLE QVariant apiDoc(const QString &name) const;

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

signals:
    void changed();
    // Requests the UI draws: the unsupported-device dialog and a transient notice
    // ({kind, text, background, foreground, durationMs}).
    void errorDialogRequested();
    void noticeRequested(const QVariantMap &notice);
    void containersLoaded(bool ok);
    void bundlesLoaded(bool ok);
    void buildnumberReady(const QString &buildNumber);
    // The additional licence terms dialog: [{title, url}] in table order.
    void additionalLicenseRequested(const QVariantList &terms);
    // After an installation started: close every page above the home page and load it anew.
    void homeResetRequested();

private:
    struct FilterTests;
    void onDiscovered(const DnsSDEntry &entry);
    // Recomputes shownContainers without notifying.
    void computeShownContainers();
    void setShownContainers(ContainerList list);
    void rebuildCategoriesVariant();
    void runStatusEvaluation();
    void addToCartNoNotify(const QString &name);
    void finishInstall(const QStringList &items);
    bool publishLogin(const QString &user, const QString &token, const QString &ip);

    DeviceLink *m_service = nullptr;
    ContainerList m_containers;
    ContainerList m_shownContainers;
    // The catalog sorted by name once per load; the home list is a filtered view of it.
    ContainerList m_containersByName;
    ContainerList m_cart;
    ContainerListModel *m_containersModel = nullptr;
    ContainerListModel *m_shownModel = nullptr;
    ContainerListModel *m_cartModel = nullptr;
    TunnelState *m_tunnel = nullptr;
    HostKeyPrompt *m_hostKeyPrompt = nullptr;
    Categories m_categories;
    QVariantList m_categoriesVariant;
    QStringList m_allArchitectures;
    QStringList m_allLicenses;
    QString m_sectionFilter;
    QString m_subSectionFilter;
    QStringList m_architectureFilter;
    QStringList m_licenseFilter;
    QStringList m_locked;
    QString m_nameFilter;
    std::vector<bool> m_availabilityFilter{true, false};
    QString m_selectedContainer;
    QVariantMap m_discoveredDevices;
    QStringList m_discoveredNames;
    std::vector<ordered_json> m_bundles;
    QStringList m_installed;
    QStringList m_running;
    QStringList m_processing;
    QStringList m_capabilities;
    ordered_json m_ipAddresses = ordered_json::object();
    bool m_authenticated = false;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_online = false;
    QString m_architecture;
    QString m_version;
    QString m_ip;
    bool m_replicationRunning = false;
    QString m_replicationSource;
    QStringList m_screensAvailable;
    DynamicConfiguration m_dynamicConfiguration;
    std::map<QString, ordered_json> m_apiDocs;
    std::shared_ptr<PictureStore> m_pictures;
    bool m_installPending = false;
    QStringList m_pendingItems;
};
