#pragma once

#include <QObject>
#include <QStringList>

class SshSession;

// The by-hand way: one SSH session in the launcher asks the device to listen on 127.0.n.1 (port 443)
// for each tunnelled host n in turn, each accepted within forwardTimeoutMs, and joins every
// connection made there to a new connection to port 443 of host n. On success the session stays
// open for as long as this object lives, or until the connection is lost.
class ManualTunnel : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString ip;
        QStringList hosts;
        quint16 sshPort = 22;
        quint16 listenPort = 443;
        quint16 targetPort = 443;
        QString knownHostsPath;
        int forwardTimeoutMs = 5000;
        int keepAliveMs = 15000;
        // A device silent this long ends the tunnel; 0: the session's default.
        int silenceMs = 0;
    };

    explicit ManualTunnel(QObject *parent = nullptr);

    void start(const Settings &settings);
    SshSession *session() const { return m_session; }

    // The device's listening address for host n (counted from 1).
    static QString listenAddress(int n);

signals:
    void created();
    void failed(const QString &reason);
    // The connection of a created tunnel ended.
    void lost(const QString &reason);
    void hostKeyChanged(const QString &host, quint16 port, const QByteArray &key);

private:
    void forward(int n);
    void fail(const QString &reason);

    Settings m_settings;
    SshSession *m_session = nullptr;
    bool m_created = false;
};
