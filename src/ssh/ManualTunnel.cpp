#include "ssh/ManualTunnel.h"

#include "ssh/SshLog.h"
#include "ssh/SshSession.h"

ManualTunnel::ManualTunnel(QObject *parent)
    : QObject(parent)
{}

QString ManualTunnel::listenAddress(int n)
{
    return QStringLiteral("127.0.%1.1").arg(n);
}

void ManualTunnel::start(const Settings &settings)
{
    m_settings = settings;
    if (settings.ip.isEmpty()) {
        fail(QStringLiteral("no device address: log in to a device first"));
        return;
    }
    if (settings.hosts.isEmpty()) {
        fail(QStringLiteral("no tunnelled hosts configured"));
        return;
    }
    delete m_session;
    m_created = false;
    m_session = new SshSession(this);
    // Before it is created, a lost connection fails the step under way instead.
    connect(m_session, &SshSession::lost, this, [this](const QString &reason) {
        if (!m_created)
            return;
        m_created = false;
        qCWarning(lcSsh).noquote() << "The reverse tunnel through" << m_settings.ip << "ended:" << reason;
        emit lost(reason);
    });
    connect(m_session, &SshSession::hostKeyChanged, this, &ManualTunnel::hostKeyChanged);
    SshSession::Options options;
    options.host = settings.ip;
    options.port = settings.sshPort;
    options.knownHostsPath = settings.knownHostsPath;
    options.keepAliveMs = settings.keepAliveMs;
    options.silenceMs = settings.silenceMs;
    m_session->open(options, [this](bool ok, const QString &error) {
        if (!ok) {
            fail(error);
            return;
        }
        forward(1);
    });
}

void ManualTunnel::forward(int n)
{
    if (n > m_settings.hosts.size()) {
        qCInfo(lcSsh).noquote() << "Reverse tunnel created through" << m_settings.ip;
        m_created = true;
        emit created();
        return;
    }
    const QString address = listenAddress(n);
    m_session->routeForwarded(address, m_settings.hosts.at(n - 1), m_settings.targetPort);
    m_session->listenForward(address, m_settings.listenPort, m_settings.forwardTimeoutMs,
                             [this, n](bool ok, const QString &error) {
                                 if (!ok) {
                                     fail(error);
                                     return;
                                 }
                                 forward(n + 1);
                             });
}

void ManualTunnel::fail(const QString &reason)
{
    qCWarning(lcSsh).noquote() << "Creating a reverse tunnel failed:" << reason;
    // Null when start() gave up before a first session was made.
    if (m_session)
        m_session->close();
    emit failed(reason);
}
