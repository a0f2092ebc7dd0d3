#pragma once

#include "ssh/ManualTunnel.h"
#include "state/Notice.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The reverse tunnel as the application state holds it: the automatic way ("Private network" and
// new connections of an offline device) and the by-hand way ("Create tunnel") with its busy flag.
class TunnelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(bool creatingTunnel READ creatingTunnel NOTIFY creatingTunnelChanged)
public:
    explicit TunnelState(QObject *parent = nullptr);

    // True while the by-hand way runs and while the tunnel it made is up.
    bool creatingTunnel() const { return m_creatingTunnel; }

    // The automatic way, with a new ReverseTunnel, towards the device link's address.
    Q_INVOKABLE void createReverseTunnel();
    // The by-hand way towards the address last used to log in; ignored while creatingTunnel.
    Q_INVOKABLE void createTunnelByHand();

    // Wired by the owner: the address last used to log in (empty when none) and the link's address.
    std::function<QString()> deviceAddress;
    std::function<QString()> linkAddress;
    // Runs the automatic way; tests replace it.
    std::function<void(const QString &ip)> automaticRunner;
    // Starts the by-hand way's tunnel, whose signals end the run; tests replace it.
    std::function<void(ManualTunnel *tunnel, const ManualTunnel::Settings &settings)> byHandStarter;
    // Where device host keys are remembered; KnownHosts::defaultPath() when empty.
    QString knownHostsPath;
    // The by-hand way's keep-alive, and the silence after which its device counts as gone.
    int keepAliveMs = 15000;
    int silenceMs = 0;

    static constexpr int noticeMs = 10000;
    static QString createdText() { return QStringLiteral("Reverse tunnel created"); }
    static QString failedText() { return QStringLiteral("Creating a reverse tunnel failed"); }

signals:
    void creatingTunnelChanged();
    // A transient notice for the window.
    void noticeRequested(const Notice &notice);
    // The by-hand way ended; `reason` is empty on success.
    void byHandFinished(bool ok, const QString &reason);
    // The connection carrying a created tunnel ended; the button is active again.
    void tunnelLost(const QString &reason);
    // The by-hand way met a changed host key (emitted before its failure); for a HostKeyPrompt.
    void hostKeyChanged(const QString &address, quint16 port, const QByteArray &key, const QString &knownHostsPath);

private:
    void setCreatingTunnel(bool value);
    void runAutomatic(const QString &ip);

    bool m_creatingTunnel = false;
    ManualTunnel *m_manual = nullptr;
};
