#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the device panel shows and offers, from the device and session values bound to it.
class SideNavBackend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY onlineChanged)
    Q_PROPERTY(bool isLocal READ isLocal WRITE setIsLocal NOTIFY isLocalChanged)
    // The address last passed to the login.
    Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)
    // The whole catalog, with "name" and "isRunning" roles.
    Q_PROPERTY(QAbstractItemModel *catalog READ catalog WRITE setCatalog NOTIFY catalogChanged)

    // Changes only with the address itself, so that a half-typed address survives other updates.
    Q_PROPERTY(QString addressFieldText READ ip NOTIFY ipChanged)
    // "Private network" (the automatic tunnel).
    Q_PROPERTY(bool showPrivateNetwork READ showPrivateNetwork NOTIFY showPrivateNetworkChanged)
    // "Create tunnel" (the tunnel made by hand).
    Q_PROPERTY(bool showCreateTunnel READ showCreateTunnel NOTIFY showCreateTunnelChanged)
    // Download instructions of the web-page build: [{title, lines: [{text, link}]}].
    Q_PROPERTY(QVariantList webInstructions READ webInstructions CONSTANT)
public:
    static constexpr const char *kDhcpHelper = "orvale-dhcp-helper";

    using QObject::QObject;

    bool connected() const { return m_connected; }
    void setConnected(bool value);
    bool online() const { return m_online; }
    void setOnline(bool value);
    bool isLocal() const { return m_isLocal; }
    void setIsLocal(bool value);
    QString ip() const { return m_ip; }
    void setIp(const QString &value);
    QAbstractItemModel *catalog() const { return m_catalog; }
    void setCatalog(QAbstractItemModel *model);

    // While connected to a device without internet access.
    bool showPrivateNetwork() const { return m_connected && !m_online; }
    // Connected, not in local mode, the device without internet access, and the catalog's
    // orvale-dhcp-helper entry reported running.
    bool showCreateTunnel() const { return m_connected && !m_isLocal && !m_online && m_helperRunning; }
    static QVariantList webInstructions();

    // The catalog name whose detail screen a row opens; empty when the container is not in the catalog.
    Q_INVOKABLE QString detailTarget(const QString &name) const;
    static QString detailTarget(const QStringList &catalogNames, const QString &name);
    static bool dhcpHelperRunning(const QAbstractItemModel *catalog);

signals:
    void connectedChanged();
    void onlineChanged();
    void isLocalChanged();
    void ipChanged();
    void catalogChanged();
    void showPrivateNetworkChanged();
    void showCreateTunnelChanged();

private:
    // Re-evaluates both tunnel buttons and notifies the ones that changed.
    void update(bool readCatalog = false);

    bool m_connected = false;
    bool m_online = false;
    bool m_isLocal = false;
    QString m_ip;
    QPointer<QAbstractItemModel> m_catalog;
    QList<QMetaObject::Connection> m_catalogConnections;
    bool m_helperRunning = false;
    bool m_privateNetwork = false;
    bool m_createTunnel = false;
};
