#include "ssh/HostKeyPrompt.h"

#include "ssh/KnownHosts.h"
#include "ssh/SshLog.h"

HostKeyPrompt::HostKeyPrompt(QObject *parent)
    : QObject(parent)
{}

void HostKeyPrompt::raise(const QString &address, quint16 port, const QByteArray &key, const QString &knownHostsPath)
{
    m_pending = true;
    m_address = address;
    m_port = port;
    m_key = key;
    m_fingerprint = KnownHosts::fingerprint(key);
    m_knownHostsPath = knownHostsPath;
    qCWarning(lcSsh).noquote() << "The device at" << KnownHosts::hostField(address, port) << "shows a changed host key"
                               << m_fingerprint;
    emit changed();
}

bool HostKeyPrompt::forgetHostKey()
{
    if (!m_pending)
        return false;
    const QString address = m_address;
    const quint16 port = m_port;
    const bool ok = KnownHosts::replace(m_knownHostsPath, address, port, m_key);
    if (ok)
        qCInfo(lcSsh).noquote() << "Now trusting" << m_fingerprint << "for" << KnownHosts::hostField(address, port);
    else
        qCWarning(lcSsh).noquote() << "Cannot rewrite" << m_knownHostsPath << "to forget the host key of"
                                   << KnownHosts::hostField(address, port);
    clear();
    if (ok)
        emit forgotten(address, port);
    return ok;
}

void HostKeyPrompt::dismissHostKey()
{
    if (m_pending)
        clear();
}

// Address and fingerprint stay, so that a closing dialog does not go blank.
void HostKeyPrompt::clear()
{
    m_pending = false;
    m_key.clear();
    m_knownHostsPath.clear();
    emit changed();
}
