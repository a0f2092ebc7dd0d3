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
    byHandStarter = [](ManualTunnel *tunnel, const ManualTunnel::Settings &settings) { tunnel->start(settings); };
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
        emit noticeRequested(Notice::success(Notice::Kind::Tunnel, createdText(), noticeMs));
        emit byHandFinished(true, QString());
    });
    // A failed attempt and a tunnel lost later end the same way: the notice, and the button active again.
    auto ended = [this] {
        emit noticeRequested(Notice::failure(Notice::Kind::TunnelFailed, failedText(), noticeMs));
        setCreatingTunnel(false);
        m_manual->deleteLater();
        m_manual = nullptr;
    };
    connect(m_manual, &ManualTunnel::failed, this, [this, ended](const QString &reason) {
        ended();
        emit byHandFinished(false, reason);
    });
    connect(m_manual, &ManualTunnel::lost, this, [this, ended](const QString &reason) {
        ended();
        emit tunnelLost(reason);
    });
    ManualTunnel::Settings settings;
    settings.ip = deviceAddress ? deviceAddress() : QString();
    settings.hosts = appConfig.tunnelHosts;
    settings.sshPort = SshSession::devicePort();
    settings.knownHostsPath = knownHostsPath.isEmpty() ? KnownHosts::defaultPath() : knownHostsPath;
    settings.keepAliveMs = keepAliveMs;
    settings.silenceMs = silenceMs;
    connect(m_manual, &ManualTunnel::hostKeyChanged, this,
            [this, path = settings.knownHostsPath](const QString &host, quint16 port, const QByteArray &key) {
                emit hostKeyChanged(host, port, key, path);
            });
    byHandStarter(m_manual, settings);
}
