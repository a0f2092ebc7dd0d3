#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

class SshControl;
class SshWorker;

// One SSH connection to a device. libssh sessions are not thread-safe, so every libssh call of a
// session runs on the session's own worker thread; results come back as callbacks on the thread
// that owns this object. Calls are carried out one after another in the order they were made.
// Every step has a deadline, and a device that sends nothing for silenceMs (its answers to the
// keep-alive included) ends the session. Destroying the session never waits for its thread: a step
// under way is cut short and no callback arrives afterwards.
class SshSession : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString host;
        quint16 port = 22;
        QString user = QStringLiteral("root");
        QString knownHostsPath;
        int connectTimeoutMs = 10000;
        int loginTimeoutMs = 15000;
        int keepAliveMs = 15000;
        // Opening SFTP, and each SFTP read without progress.
        int stepTimeoutMs = 30000;
        int commandTimeoutMs = 120000;
        // 0: two keep-alive intervals and a second.
        int silenceMs = 0;
        // Largest file readFile accepts.
        qint64 maxFileBytes = qint64(512) << 20;
    };
    using Done = std::function<void(bool ok, const QString &error)>;
    struct CommandResult {
        bool ok = false;
        int exitStatus = -1;
        QByteArray out;
        QByteArray err;
        QString error;
    };

    explicit SshSession(QObject *parent = nullptr);
    ~SshSession() override;

    // 22, or ORVALE_SSH_PORT when it holds a valid port (development and test seam).
    static quint16 devicePort();
    // One word for a POSIX shell, whatever it holds.
    static QString shellQuote(const QString &text);

    // Connects, checks the host key against the known hosts, logs in with the "none" method and
    // then sends a keep-alive message every keepAliveMs.
    void open(const Options &options, Done done);
    // Asks the device to listen on address:port and to carry connections made there back here;
    // fails when the device refuses or does not answer within timeoutMs.
    void listenForward(const QString &address, quint16 port, int timeoutMs, Done done);
    // Forwarded connections whose listening address is `address` are each joined to a new TCP
    // connection to targetHost:targetPort (made within connectTimeoutMs), bytes copied both ways
    // until either side closes. Forwarded connections without a route are refused.
    void routeForwarded(const QString &address, const QString &targetHost, quint16 targetPort,
                        int connectTimeoutMs = 5000);
    // Runs one command through the device's shell and waits until both output streams close.
    void runCommand(const QString &command, std::function<void(const CommandResult &)> done);
    // Opens the SFTP subsystem that readFile then uses.
    void openSftp(Done done);
    // Reads a whole file over SFTP (opening SFTP first when openSftp was not called).
    void readFile(const QString &path, std::function<void(bool ok, const QByteArray &data, const QString &error)> done);
    // Disconnects; later calls fail.
    void close();

signals:
    // A forwarded connection arrived for `address`; `joined` tells whether it reached its target.
    void forwardedConnection(const QString &address, bool joined);
    // The connection ended other than by close().
    void lost(const QString &reason);
    // open() is about to fail because host:port showed another key than the one remembered; `key`
    // is the key blob it showed. Nothing was trusted.
    void hostKeyChanged(const QString &host, quint16 port, const QByteArray &key);

private:
    std::shared_ptr<SshControl> m_control;
    QThread *m_thread = nullptr;
    SshWorker *m_worker = nullptr;
    QTimer m_watchdog;
    int m_silenceMs = 0;
};
