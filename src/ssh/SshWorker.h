#pragma once

#include "ssh/SshSession.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <list>
#include <memory>

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_event_struct;
struct ssh_message_struct;
class QSocketNotifier;
class QTcpSocket;

// The libssh side of an SshSession; lives on the session's worker thread and is only called there.
class SshWorker : public QObject {
    Q_OBJECT
public:
    SshWorker();
    ~SshWorker() override;

    bool open(const SshSession::Options &options, QString *error);
    bool listenForward(const QString &address, quint16 port, int timeoutMs, QString *error);
    void addRoute(const QString &address, const QString &host, quint16 port, int connectTimeoutMs);
    SshSession::CommandResult runCommand(const QString &command);
    bool readFile(const QString &path, QByteArray *data, QString *error);
    void shutdown();

signals:
    void forwardedConnection(const QString &address, bool joined);
    void lost(const QString &reason);
    void hostKeyChanged(const QString &host, quint16 port, const QString &fingerprint);

private:
    struct Route {
        QString host;
        quint16 port = 0;
        int connectTimeoutMs = 5000;
    };
    // One forwarded connection joined to a TCP connection on this side.
    struct Bridge {
        ssh_channel_struct *channel = nullptr;
        QTcpSocket *socket = nullptr;
        QString address;
        bool joined = false;
        bool done = false;
    };

    static int onMessage(ssh_session_struct *session, ssh_message_struct *message, void *self);
    int acceptForwarded(ssh_message_struct *message);
    void pump();
    void closeBridge(Bridge &bridge);
    void sweepBridges();
    QString lastError() const;

    ssh_session_struct *m_session = nullptr;
    ssh_event_struct *m_event = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    // Children, so that they move to the worker thread with this object.
    QTimer m_pumpTimer;
    QTimer m_keepAlive;
    QHash<QString, Route> m_routes;
    std::list<std::unique_ptr<Bridge>> m_bridges;
    bool m_pumping = false;
};
