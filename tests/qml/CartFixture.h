#pragma once

#include "FakeDeviceLink.h"
#include "state/ContainerProvider.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

class ManualTunnel;

// A real provider over a fake device link, for Qt Quick tests of screens that read the state. The
// link starts up; the tunnels only count their runs.
class CartFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(ContainerProvider *provider READ provider CONSTANT)
    // "Private network" and "Create tunnel" runs.
    Q_PROPERTY(int automaticTunnelRuns READ automaticTunnelRuns NOTIFY tunnelRunsChanged)
    Q_PROPERTY(int byHandTunnelRuns READ byHandTunnelRuns NOTIFY tunnelRunsChanged)
public:
    explicit CartFixture(QObject *parent = nullptr);

    ContainerProvider *provider() { return &m_provider; }

    // Loads arm64 catalog entries: [{name, isPublic, isRunning, versions, capabilities, conflicts,
    // dependencies}]; only the name is required.
    Q_INVOKABLE void load(const QVariantList &entries);
    // A device message, as the broker would deliver it.
    Q_INVOKABLE void deliver(const QString &topic, const QString &message);
    // The registry's demo bundles, from their JSON text.
    Q_INVOKABLE void setBundles(const QString &json);
    // The names in the cart, in cart order.
    Q_INVOKABLE QStringList cartNames() const;
    // What went out through the link, "topic payload" each.
    Q_INVOKABLE QStringList published() const;

    // The link's reports: up or down, and a connection under way or not.
    Q_INVOKABLE void setLinkUp(bool up);
    Q_INVOKABLE void setConnecting(bool connecting);
    // The address of the last login, and a device found on the network.
    Q_INVOKABLE void setLoginAddress(const QString &ip);
    Q_INVOKABLE void addFoundDevice(const QString &name, const QString &address);
    // The last by-hand tunnel fails.
    Q_INVOKABLE void failTunnel();

    int automaticTunnelRuns() const { return m_automaticRuns; }
    int byHandTunnelRuns() const { return m_byHandRuns; }

signals:
    void tunnelRunsChanged();

private:
    FakeDeviceLink m_link;
    ContainerProvider m_provider{&m_link};
    int m_automaticRuns = 0;
    int m_byHandRuns = 0;
    QPointer<ManualTunnel> m_byHand;
};
