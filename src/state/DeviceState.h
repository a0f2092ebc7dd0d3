#pragma once

#include "device/DynamicConfiguration.h"
#include "state/DeviceListModel.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>

// The mirror of the device: what its retained topics last said and the state of the link to it.
// Each value notifies on its own, so a message redraws only what shows that value.
class DeviceState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(QStringList installed READ installed NOTIFY installedChanged)
    Q_PROPERTY(QStringList running READ running NOTIFY runningChanged)
    Q_PROPERTY(QStringList processing READ processing NOTIFY processingChanged)
    Q_PROPERTY(QStringList capabilities READ capabilities NOTIFY capabilitiesChanged)
    Q_PROPERTY(QStringList locked READ locked NOTIFY lockedChanged)
    Q_PROPERTY(QStringList screensAvailable READ screensAvailable NOTIFY screensAvailableChanged)
    // [{key, value}] in the order the device listed its interfaces.
    Q_PROPERTY(QVariantList ipAddresses READ ipAddressesVariant NOTIFY ipAddressesChanged)
    // The same lists as rows for views: installed containers with running and locked flags, and
    // the interfaces (name) with their addresses (value).
    Q_PROPERTY(DeviceListModel *installedModel READ installedModel CONSTANT)
    Q_PROPERTY(DeviceListModel *ipAddressModel READ ipAddressModel CONSTANT)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(QString architecture READ architecture NOTIFY architectureChanged)
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)
    Q_PROPERTY(bool replicationRunning READ replicationRunning NOTIFY replicationChanged)
    Q_PROPERTY(QString replicationSource READ replicationSource NOTIFY replicationChanged)
    // Bumped whenever a configuration document, schema or API document arrives.
    Q_PROPERTY(int documentsRevision READ documentsRevision NOTIFY documentsChanged)
public:
    explicit DeviceState(QObject *parent = nullptr);

    // What a message did beyond storing its value; the owner acts on it.
    struct MessageOutcome {
        bool rejected = false;     // a payload of the wrong form on a topic that needs a form
        bool architecture = false; // the device reported its architecture
        bool checkMessage = false; // the link's check message while no architecture is known
        std::optional<bool> authenticated;
        std::optional<QStringList> errors; // unique, in order
    };
    // Stores what the message says; a payload of the wrong form changes nothing.
    MessageOutcome handleMessage(const QString &topic, const QString &message);

    QStringList installed() const { return m_installed; }
    QStringList running() const { return m_running; }
    QStringList processing() const { return m_processing; }
    QStringList capabilities() const { return m_capabilities; }
    QStringList locked() const { return m_locked; }
    QStringList screensAvailable() const { return m_screensAvailable; }
    const ordered_json &ipAddresses() const { return m_ipAddresses; }
    QVariantList ipAddressesVariant() const;
    bool connected() const { return m_connected; }
    bool connecting() const { return m_connecting; }
    bool online() const { return m_online; }
    QString architecture() const { return m_architecture; }
    QString version() const { return m_version; }
    bool replicationRunning() const { return m_replicationRunning; }
    QString replicationSource() const { return m_replicationSource; }
    int documentsRevision() const { return m_documentsRevision; }
    DeviceListModel *installedModel() const { return m_installedModel; }
    DeviceListModel *ipAddressModel() const { return m_ipAddressModel; }
    DynamicConfiguration &dynamicConfiguration() { return m_dynamicConfiguration; }
    const DynamicConfiguration &dynamicConfiguration() const { return m_dynamicConfiguration; }
    const std::map<QString, ordered_json> &apiDocs() const { return m_apiDocs; }

    void setConnected(bool value);
    void setConnecting(bool value);

signals:
    void installedChanged();
    void runningChanged();
    void processingChanged();
    void capabilitiesChanged();
    void lockedChanged();
    void screensAvailableChanged();
    void ipAddressesChanged();
    void connectedChanged();
    void connectingChanged();
    void onlineChanged();
    void architectureChanged();
    void versionChanged();
    void replicationChanged();
    void documentsChanged();

private:
    QStringList m_installed;
    QStringList m_running;
    QStringList m_processing;
    QStringList m_capabilities;
    QStringList m_locked;
    QStringList m_screensAvailable;
    ordered_json m_ipAddresses = ordered_json::object();
    bool m_connected = false;
    bool m_connecting = false;
    bool m_online = false;
    QString m_architecture;
    QString m_version;
    bool m_replicationRunning = false;
    QString m_replicationSource;
    int m_documentsRevision = 0;
    DynamicConfiguration m_dynamicConfiguration;
    std::map<QString, ordered_json> m_apiDocs;
    DeviceListModel *m_installedModel;
    DeviceListModel *m_ipAddressModel;
};
