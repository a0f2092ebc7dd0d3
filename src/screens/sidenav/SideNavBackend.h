#pragma once

#include "state/SessionState.h"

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

    // What the login fields hold. They live here, not in the fields, so that what was typed survives
    // the drawer closing and the switch between the drawer and the panel in place.
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    // Where userName and token are kept beyond this panel; null keeps them here only.
    Q_PROPERTY(SessionState *session READ session WRITE setSession NOTIFY sessionChanged)
    // The address last used to log in, or what was typed or picked since; a new login address
    // replaces it.
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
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
    QString userName() const { return m_userName; }
    void setUserName(const QString &value);
    QString token() const { return m_token; }
    void setToken(const QString &value);
    SessionState *session() const { return m_session; }
    void setSession(SessionState *session);
    QString address() const { return m_address; }
    void setAddress(const QString &value);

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
    void userNameChanged();
    void tokenChanged();
    void sessionChanged();
    void addressChanged();
    void showPrivateNetworkChanged();
    void showCreateTunnelChanged();

private:
    // Re-evaluates both tunnel buttons and notifies the ones that changed.
    void update(bool readCatalog = false);

    bool m_connected = false;
    bool m_online = false;
    bool m_isLocal = false;
    QString m_ip;
    QString m_userName;
    QString m_token;
    QString m_address;
    QPointer<SessionState> m_session;
    QPointer<QAbstractItemModel> m_catalog;
    QList<QMetaObject::Connection> m_catalogConnections;
    bool m_helperRunning = false;
    int m_helperRow = -1; // the helper's row in a ContainerListModel catalog

    bool m_privateNetwork = false;
    bool m_createTunnel = false;
};
