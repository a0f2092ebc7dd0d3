/*
 * Starts reverse tunnels in two ways and reports only the second to the window. The automatic way
 * hands an address to the replaceable automaticRunner and lets the tunnel delete itself once
 * finished. The by-hand way holds its tunnel in m_manual, and m_creatingTunnel turns away further
 * calls while it runs and after it succeeded.
 */
#include "ssh/TunnelState.h"

#include "config/ConfigModel.h"
#include "ssh/KnownHosts.h"
#include "ssh/ManualTunnel.h"
#include "ssh/ReverseTunnel.h"
#include "ssh/SshSession.h"

TunnelState::TunnelState(QObject *parent)
    : QObject(parent)
{
    automaticRunner = [this](const QString &ip) { runAutomatic(ip); };
}

void TunnelState::setCreatingTunnel(bool value)
{
    if (value == m_creatingTunnel)
        return;
    m_creatingTunnel = value;
    emit creatingTunnelChanged();
}

void TunnelState::runAutomatic(const QString &ip)
{
    // A new object each time, so every call runs the commands.
    auto *tunnel = new ReverseTunnel(appConfig.tunnelHosts, this);
    connect(tunnel, &ReverseTunnel::finished, tunnel, &QObject::deleteLater);
    tunnel->createReverseTunnel(ip);
}

void TunnelState::createReverseTunnel()
{
    if (automaticRunner)
        automaticRunner(linkAddress ? linkAddress() : QString());
}

void TunnelState::createTunnelByHand()
{
    if (m_creatingTunnel)
        return;
    setCreatingTunnel(true);
    delete m_manual;
    m_manual = new ManualTunnel(this);
    connect(m_manual, &ManualTunnel::created, this, [this] {
        // The flag stays set here, so a later call returns early instead of deleting the working
        // tunnel.
        emit noticeRequested(Notice::success(Notice::Kind::Tunnel, createdText(), noticeMs));
        emit byHandFinished(true, QString());
    });
    connect(m_manual, &ManualTunnel::failed, this, [this](const QString &reason) {
        emit noticeRequested(Notice::failure(Notice::Kind::TunnelFailed, failedText(), noticeMs));
        setCreatingTunnel(false);
        // The tunnel may still be inside the emit that called this handler, so the event loop
        // deletes it.
        m_manual->deleteLater();
        m_manual = nullptr;
        emit byHandFinished(false, reason);
    });
    ManualTunnel::Settings settings;
    settings.ip = deviceAddress ? deviceAddress() : QString();
    settings.hosts = appConfig.tunnelHosts;
    settings.sshPort = SshSession::devicePort();
    settings.knownHostsPath = knownHostsPath.isEmpty() ? KnownHosts::defaultPath() : knownHostsPath;
    // The path is copied into the handler, as settings is gone when a later signal arrives.
    connect(m_manual, &ManualTunnel::hostKeyChanged, this,
            [this, path = settings.knownHostsPath](const QString &host, quint16 port, const QString &fingerprint) {
                emit hostKeyChanged(host, port, fingerprint, path);
            });
    m_manual->start(settings);
}
