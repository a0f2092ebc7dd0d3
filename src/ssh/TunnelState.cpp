#include "ssh/TunnelState.h"

#include "config/ConfigModel.h"
#include "ssh/KnownHosts.h"
#include "ssh/ManualTunnel.h"
#include "ssh/ReverseTunnel.h"
#include "ssh/SshSession.h"

#include <QColor>

namespace {

const QColor kRed(0xF4, 0x43, 0x36);

} // namespace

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
        emit noticeRequested({{QStringLiteral("kind"), QStringLiteral("tunnel")},
                              {QStringLiteral("text"), createdText()},
                              {QStringLiteral("background"), appConfig.primaryBlue},
                              {QStringLiteral("foreground"), appConfig.primaryWhite},
                              {QStringLiteral("durationMs"), noticeMs}});
        emit byHandFinished(true, QString());
    });
    connect(m_manual, &ManualTunnel::failed, this, [this](const QString &reason) {
        emit noticeRequested({{QStringLiteral("kind"), QStringLiteral("tunnelFailed")},
                              {QStringLiteral("text"), failedText()},
                              {QStringLiteral("background"), kRed},
                              {QStringLiteral("foreground"), appConfig.primaryWhite},
                              {QStringLiteral("durationMs"), noticeMs}});
        setCreatingTunnel(false);
        m_manual->deleteLater();
        m_manual = nullptr;
        emit byHandFinished(false, reason);
    });
    ManualTunnel::Settings settings;
    settings.ip = deviceAddress ? deviceAddress() : QString();
    settings.hosts = appConfig.tunnelHosts;
    settings.sshPort = SshSession::devicePort();
    settings.knownHostsPath = knownHostsPath.isEmpty() ? KnownHosts::defaultPath() : knownHostsPath;
    connect(m_manual, &ManualTunnel::hostKeyChanged, this,
            [this, path = settings.knownHostsPath](const QString &host, quint16 port, const QString &fingerprint) {
                emit hostKeyChanged(host, port, fingerprint, path);
            });
    m_manual->start(settings);
}
