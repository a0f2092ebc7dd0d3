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
struct sftp_session_struct;
class QSocketNotifier;
class QTcpSocket;
class SshControl;

// The libssh side of an SshSession; lives on the session's worker thread and is only called there.
// Every step gives the control block its deadline, so the session's watchdog can end it.
class SshWorker : public QObject {
    Q_OBJECT
public:
    explicit SshWorker(std::shared_ptr<SshControl> control);
    ~SshWorker() override;

    bool open(const SshSession::Options &options, QString *error);
    bool listenForward(const QString &address, quint16 port, int timeoutMs, QString *error);
    void addRoute(const QString &address, const QString &host, quint16 port, int connectTimeoutMs);
    SshSession::CommandResult runCommand(const QString &command);
    bool openSftp(QString *error);
    bool readFile(const QString &path, QByteArray *data, QString *error);
    void shutdown();

signals:
    void forwardedConnection(const QString &address, bool joined);
    void lost(const QString &reason);
    void hostKeyChanged(const QString &host, quint16 port, const QByteArray &key);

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

    int connectSocket(const QString &host, quint16 port, int timeoutMs, QString *error);
    static int onMessage(ssh_session_struct *session, ssh_message_struct *message, void *self);
    int acceptForwarded(ssh_message_struct *message);
    void pump();
    void sendKeepAlive();
    void closeBridge(Bridge &bridge);
    void sweepBridges();
    // libssh's last error, or why the session was aborted when it was.
    QString lastError() const;

    std::shared_ptr<SshControl> m_control;
    SshSession::Options m_options;
    ssh_session_struct *m_session = nullptr;
    sftp_session_struct *m_sftp = nullptr;
    ssh_event_struct *m_event = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    int m_fd = -1;
    // Children, so that they move to the worker thread with this object.
    QTimer m_pumpTimer;
    QTimer m_keepAlive;
    QHash<QString, Route> m_routes;
    std::list<std::unique_ptr<Bridge>> m_bridges;
    bool m_pumping = false;
};
