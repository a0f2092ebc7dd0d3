#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The user's session with a device: the login, the address it went to, and the devices found nearby.
class SessionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(bool authenticated READ authenticated NOTIFY authenticatedChanged)
    // The address last passed to the login.
    Q_PROPERTY(QString ip READ ip NOTIFY ipChanged)
    // Device name -> address, and the names in the order they were found.
    Q_PROPERTY(QVariantMap discoveredDevices READ discoveredDevices NOTIFY discoveredChanged)
    Q_PROPERTY(QStringList discoveredDeviceNames READ discoveredDeviceNames NOTIFY discoveredChanged)
    // What the login fields hold: kept here, so that it outlives the pages that show the fields (the
    // home page is made anew after every installation).
    Q_PROPERTY(QString typedUserName READ typedUserName WRITE setTypedUserName NOTIFY typedUserNameChanged)
    Q_PROPERTY(QString typedToken READ typedToken WRITE setTypedToken NOTIFY typedTokenChanged)
public:
    using QObject::QObject;

    bool authenticated() const { return m_authenticated; }
    QString ip() const { return m_ip; }
    QVariantMap discoveredDevices() const { return m_discoveredDevices; }
    QStringList discoveredDeviceNames() const { return m_discoveredNames; }

    void setAuthenticated(bool value)
    {
        if (value == m_authenticated)
            return;
        m_authenticated = value;
        emit authenticatedChanged();
    }
    void setIp(const QString &value)
    {
        if (value == m_ip)
            return;
        m_ip = value;
        emit ipChanged();
    }
    QString typedUserName() const { return m_typedUserName; }
    void setTypedUserName(const QString &value)
    {
        if (value == m_typedUserName)
            return;
        m_typedUserName = value;
        emit typedUserNameChanged();
    }
    QString typedToken() const { return m_typedToken; }
    void setTypedToken(const QString &value)
    {
        if (value == m_typedToken)
            return;
        m_typedToken = value;
        emit typedTokenChanged();
    }
    void addDiscovered(const QString &name, const QString &address)
    {
        if (!m_discoveredDevices.contains(name))
            m_discoveredNames.append(name);
        m_discoveredDevices.insert(name, address);
        emit discoveredChanged();
    }

signals:
    void authenticatedChanged();
    void ipChanged();
    void discoveredChanged();
    void typedUserNameChanged();
    void typedTokenChanged();

private:
    bool m_authenticated = false;
    QString m_ip;
    QVariantMap m_discoveredDevices;
    QStringList m_discoveredNames;
    QString m_typedUserName;
    QString m_typedToken;
};
