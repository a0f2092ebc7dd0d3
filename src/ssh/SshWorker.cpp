/*
 * Makes the libssh calls of one connection and joins forwarded channels to TCP sockets. After
 * open() has logged in, a socket notifier and a timer both drive pump(), which lets libssh handle
 * incoming packets and copies channel data to the sockets; the sockets' readyRead handlers copy
 * the other way. New forwarded connections come in through onMessage(), are matched to a route by
 * listening address and live as bridges until their `done` flag is set and sweepBridges() removes
 * them. shutdown() releases everything, and open() begins with it.
 */
#include "ssh/SshWorker.h"

#include "ssh/KnownHosts.h"
#include "ssh/SshLog.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <libssh/sftp.h>

#include <fcntl.h>

namespace {

// The timer is needed beside the notifier: libssh may already have taken data off the socket into
// its own buffers, and the notifier does not fire for that.
constexpr int kPumpMs = 20;
constexpr int kCommandTimeoutMs = 120000;
constexpr int kChunk = 16384;

void setTimeoutMs(ssh_session session, int ms)
{
    // libssh takes the limit in two parts: 1500 ms become 1 s and 500000 µs.
    long sec = ms / 1000;
    long usec = long(ms % 1000) * 1000;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &sec);
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT_USEC, &usec);
}

} // namespace

// The timers are made children of the worker so that moveToThread() takes them along; a member
// without a parent would stay behind in the creating thread.
SshWorker::SshWorker()
    : m_pumpTimer(this)
    , m_keepAlive(this)
{
    m_pumpTimer.setInterval(kPumpMs);
    connect(&m_pumpTimer, &QTimer::timeout, this, &SshWorker::pump);
    connect(&m_keepAlive, &QTimer::timeout, this, [this] {
        // A failure is only logged here; pump() is what notices a lost connection and ends it.
        if (m_session && ssh_send_ignore(m_session, "keepalive") != SSH_OK)
            qCWarning(lcSsh).noquote() << "Keep-alive failed:" << lastError();
    });
}

SshWorker::~SshWorker()
{
    shutdown();
}

QString SshWorker::lastError() const
{
    // The text is kept inside the session, so it has to be fetched before shutdown() frees that.
    return m_session ? QString::fromUtf8(ssh_get_error(m_session)) : QStringLiteral("no SSH session");
}

bool SshWorker::open(const SshSession::Options &options, QString *error)
{
    // Opening again drops the former connection together with its bridges and routes.
    shutdown();
    m_session = ssh_new();
    if (!m_session) {
        *error = QStringLiteral("cannot create an SSH session");
        return false;
    }
    const QByteArray host = options.host.toUtf8();
    const QByteArray user = options.user.toUtf8();
    const QByteArray knownHosts = options.knownHostsPath.toUtf8();
    const unsigned int port = options.port;
    // Keeps libssh from reading the ssh configuration files, which could override the options set
    // here.
    const bool noConfig = false;
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    // An empty system-wide list, so that the launcher's own file alone decides whether a host is
    // known.
    ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    setTimeoutMs(m_session, options.connectTimeoutMs);

    // Callers put lastError() into the text before the call, while the session still exists.
    auto fail = [&](const QString &text) {
        *error = text;
        qCWarning(lcSsh).noquote() << "SSH to" << options.host << "failed:" << text;
        shutdown();
        return false;
    };
    if (ssh_connect(m_session) != SSH_OK)
        return fail(QStringLiteral("cannot connect: ") + lastError());
    QString keyError;
    QString fingerprint;
    const auto verdict = KnownHosts::verify(m_session, options.knownHostsPath, &keyError, &fingerprint);
    if (verdict == KnownHosts::Result::Changed) {
        // Before the failure, so that the owner learns which key it was when the failure arrives.
        emit hostKeyChanged(options.host, options.port, fingerprint);
        return fail(keyError);
    }
    if (verdict == KnownHosts::Result::Failed)
        return fail(keyError);
    // The "none" method offers no credential, so it succeeds only where the device lets this user
    // in without one.
    if (ssh_userauth_none(m_session, nullptr) != SSH_AUTH_SUCCESS)
        return fail(QStringLiteral("login as %1 refused: ").arg(options.user) + lastError());

    ssh_set_message_callback(m_session, &SshWorker::onMessage, this);
    // The event lets pump() and listenForward() poll the session with a time limit of their own.
    m_event = ssh_event_new();
    ssh_event_add_session(m_event, m_session);
    m_notifier = new QSocketNotifier(qintptr(ssh_get_fd(m_session)), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SshWorker::pump);
    m_pumpTimer.start();
    m_keepAlive.start(options.keepAliveMs);
    qCInfo(lcSsh).noquote() << "Logged in to" << options.host << "port" << options.port;
    return true;
}

bool SshWorker::listenForward(const QString &address, quint16 port, int timeoutMs, QString *error)
{
    if (!m_session) {
        *error = QStringLiteral("not connected");
        return false;
    }
    // Non-blocking, so that the wait for the answer has its own limit whatever libssh's defaults are.
    const QByteArray host = address.toUtf8();
    const QDeadlineTimer deadline(timeoutMs);
    int bound = 0;
    ssh_set_blocking(m_session, 0);
    int rc = ssh_channel_listen_forward(m_session, host.constData(), port, &bound);
    // With SSH_AGAIN the request is already on its way, and calling again goes on with it rather
    // than sending another. Each wait is between 1 and 50 ms: 300 ms left gives 50, 20 left gives
    // 20.
    while (rc == SSH_AGAIN && !deadline.hasExpired()) {
        ssh_event_dopoll(m_event, int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
        rc = ssh_channel_listen_forward(m_session, host.constData(), port, &bound);
    }
    // Back to blocking on success and failure alike, because runCommand() and readFile() count on
    // calls that wait.
    ssh_set_blocking(m_session, 1);
    if (rc == SSH_OK) {
        qCInfo(lcSsh).noquote() << "The device listens on" << address << "port" << port;
        return true;
    }
    *error =
        rc == SSH_AGAIN
            ? QStringLiteral("no answer to the forwarding of %1:%2 within %3 ms").arg(address).arg(port).arg(timeoutMs)
            : QStringLiteral("forwarding of %1:%2 refused: %3").arg(address).arg(port).arg(lastError());
    qCWarning(lcSsh).noquote() << *error;
    return false;
}

void SshWorker::addRoute(const QString &address, const QString &host, quint16 port, int connectTimeoutMs)
{
    // A second route for an address replaces the first. Connections already joined keep their
    // socket.
    m_routes.insert(address, Route{host, port, connectTimeoutMs});
}

int SshWorker::onMessage(ssh_session_struct *, ssh_message_struct *message, void *self)
{
    auto *worker = static_cast<SshWorker *>(self);
    // Returning 1 tells libssh that the message was not handled, and it then sends its default
    // refusal; 0 means it was dealt with.
    if (ssh_message_type(message) == SSH_REQUEST_CHANNEL_OPEN &&
        ssh_message_subtype(message) == SSH_CHANNEL_FORWARDED_TCPIP)
        return worker->acceptForwarded(message);
    return 1;
}

int SshWorker::acceptForwarded(ssh_message_struct *message)
{
    // This is the address the device listens on, so it must be spelled as it was given to
    // addRoute().
    const QString address = QString::fromUtf8(ssh_message_channel_request_open_destination(message));
    const auto route = m_routes.constFind(address);
    if (route == m_routes.cend()) {
        qCWarning(lcSsh).noquote() << "Refused a forwarded connection for" << address << "(no route)";
        emit forwardedConnection(address, false);
        return 1;
    }
    // The channel is accepted before the target is reached, so an unreachable target shows at the
    // far end as a closed connection, not as a refused one.
    ssh_channel channel = ssh_message_channel_request_open_reply_accept(message);
    if (!channel) {
        qCWarning(lcSsh).noquote() << "Cannot accept a forwarded connection:" << lastError();
        return 0;
    }
    auto bridge = std::make_unique<Bridge>();
    // The lambdas keep this plain pointer. It stays valid when m_bridges grows, because the vector
    // moves the unique_ptr and not the bridge.
    Bridge *b = bridge.get();
    b->channel = channel;
    b->address = address;
    b->socket = new QTcpSocket(this);
    connect(b->socket, &QTcpSocket::connected, this, [this, b] {
        b->joined = true;
        emit forwardedConnection(b->address, true);
        // Bytes that arrived before the socket was connected have waited in the channel, as pump()
        // passes over bridges not yet joined.
        pump();
    });
    connect(b->socket, &QTcpSocket::readyRead, this, [this, b] {
        const QByteArray data = b->socket->readAll();
        if (!b->done && ssh_channel_write(b->channel, data.constData(), uint32_t(data.size())) == SSH_ERROR) {
            qCWarning(lcSsh).noquote() << "Writing to a forwarded connection failed:" << lastError();
            b->done = true;
        }
    });
    // The handlers only set the flag. Closing the bridge here would take the socket apart inside
    // its own signal, so that is left to the next pump().
    connect(b->socket, &QTcpSocket::disconnected, this, [b] { b->done = true; });
    connect(b->socket, &QTcpSocket::errorOccurred, this, [this, b](QAbstractSocket::SocketError) {
        // Once joined, the connection has been reported as such, and a later error merely ends it.
        if (!b->joined) {
            qCWarning(lcSsh).noquote() << "Cannot reach" << b->socket->peerName() << "for" << b->address << ":"
                                       << b->socket->errorString();
            emit forwardedConnection(b->address, false);
        }
        b->done = true;
    });
    const int timeout = route->connectTimeoutMs;
    QTimer::singleShot(timeout, b->socket, [this, b] {
        if (!b->joined && !b->done) {
            qCWarning(lcSsh).noquote() << "No connection to the target of" << b->address << "in time";
            emit forwardedConnection(b->address, false);
            b->done = true;
        }
    });
    // Started after the handlers are connected, so no signal of the socket is missed.
    b->socket->connectToHost(route->host, route->port);
    m_bridges.push_back(std::move(bridge));
    return 0;
}

void SshWorker::pump()
{
    // A nested call, such as one from a socket's connected handler, returns at once; it would
    // otherwise sweep m_bridges in the middle of the loop below.
    if (!m_session || m_pumping)
        return;
    m_pumping = true;
    // A zero timeout handles what is there without waiting. onMessage() may run in here and add
    // bridges.
    ssh_event_dopoll(m_event, 0);
    char buffer[kChunk];
    for (auto &b : m_bridges) {
        if (b->done || !b->joined)
            continue;
        // Reads until the channel has nothing more: 40000 waiting bytes take reads of up to 16384,
        // 16384 and 7232.
        for (;;) {
            const int n = ssh_channel_read_nonblocking(b->channel, buffer, sizeof buffer, 0);
            if (n > 0) {
                b->socket->write(buffer, n);
                continue;
            }
            // Looked at only when a read brought nothing, so data sent ahead of the end is passed
            // on first.
            if (n == SSH_ERROR || ssh_channel_is_eof(b->channel) || ssh_channel_is_closed(b->channel))
                b->done = true;
            break;
        }
    }
    // Removed after the loop, since erasing inside it would invalidate its iterators.
    sweepBridges();
    m_pumping = false;
    // close() does not get here, as shutdown() has cleared m_session by then, so lost() is kept
    // for connections that ended by themselves.
    if (m_session && !ssh_is_connected(m_session)) {
        const QString reason = lastError();
        qCWarning(lcSsh).noquote() << "SSH connection lost:" << reason;
        shutdown();
        emit lost(reason);
    }
}

void SshWorker::closeBridge(Bridge &b)
{
    if (b.socket) {
        // Must come first: disconnectFromHost() can emit disconnected(), and the handlers point to
        // a bridge that is about to be erased.
        b.socket->disconnect(this);
        b.socket->flush();
        b.socket->disconnectFromHost();
        b.socket->deleteLater();
        b.socket = nullptr;
    }
    if (b.channel) {
        // End-of-file and close are sent only while the channel is open, but it is freed either
        // way. The pointers are then cleared, so closing a bridge twice does nothing.
        if (ssh_channel_is_open(b.channel)) {
            ssh_channel_send_eof(b.channel);
            ssh_channel_close(b.channel);
        }
        ssh_channel_free(b.channel);
        b.channel = nullptr;
    }
}

void SshWorker::sweepBridges()
{
    for (auto it = m_bridges.begin(); it != m_bridges.end();) {
        if ((*it)->done) {
            closeBridge(**it);
            // erase() returns the element after the removed one, so the iterator is not advanced
            // here.
            it = m_bridges.erase(it);
        } else {
            ++it;
        }
    }
}

SshSession::CommandResult SshWorker::runCommand(const QString &command)
{
    SshSession::CommandResult r;
    if (!m_session) {
        r.error = QStringLiteral("not connected");
        return r;
    }
    ssh_channel channel = ssh_channel_new(m_session);
    if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
        ssh_channel_request_exec(channel, command.toUtf8().constData()) != SSH_OK) {
        r.error = QStringLiteral("cannot run the command: ") + lastError();
        if (channel)
            ssh_channel_free(channel);
        return r;
    }
    char buffer[kChunk];
    // Covers the whole command, not a single read. The thread is busy until then, so timers,
    // bridges and later calls wait for the command.
    const QDeadlineTimer deadline(kCommandTimeoutMs);
    for (;;) {
        // Waits up to 100 ms for standard output, then takes whatever standard error holds without
        // waiting. Both are read in each round, because a command stalls once a stream that nobody
        // reads has filled its window.
        const int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 100);
        if (n > 0)
            r.out.append(buffer, n);
        const int e = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, 1);
        if (e > 0)
            r.err.append(buffer, e);
        if (n == SSH_ERROR || e == SSH_ERROR) {
            r.error = QStringLiteral("reading the command's output failed: ") + lastError();
            break;
        }
        // An end of the channel counts only when both reads came back empty, so the last output is
        // not cut off.
        if (n <= 0 && e <= 0 && (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel))) {
            r.ok = true;
            break;
        }
        // The output read so far is still returned, with `ok` false and the exit status left at
        // -1.
        if (deadline.hasExpired()) {
            r.error = QStringLiteral("the command did not end in time");
            break;
        }
    }
    // `ok` means that the output was read to its end; a command that failed by itself also gets
    // here and shows it in exitStatus.
    if (r.ok) {
        ssh_channel_send_eof(channel);
        r.exitStatus = ssh_channel_get_exit_status(channel);
    }
    ssh_channel_close(channel);
    ssh_channel_free(channel);
    return r;
}

bool SshWorker::readFile(const QString &path, QByteArray *data, QString *error)
{
    if (!m_session) {
        *error = QStringLiteral("not connected");
        return false;
    }
    sftp_session sftp = sftp_new(m_session);
    if (!sftp || sftp_init(sftp) != SSH_OK) {
        *error = QStringLiteral("cannot open SFTP: ") + lastError();
        if (sftp)
            sftp_free(sftp);
        return false;
    }
    bool ok = false;
    sftp_file file = sftp_open(sftp, path.toUtf8().constData(), O_RDONLY, 0);
    // The reason lies in the SFTP session's status code, so that is reported instead of
    // lastError().
    if (!file) {
        *error = QStringLiteral("cannot open %1 (SFTP error %2)").arg(path).arg(sftp_get_error(sftp));
    } else {
        char buffer[kChunk];
        for (;;) {
            const ssize_t n = sftp_read(file, buffer, sizeof buffer);
            if (n > 0) {
                // Appends, so the caller passes an empty array. After a failed read it holds the
                // part read so far.
                data->append(buffer, qsizetype(n));
                continue;
            }
            // Zero is the end of the file, a negative count an error. An empty file therefore
            // succeeds with no data.
            ok = n == 0;
            if (!ok)
                *error = QStringLiteral("reading %1 failed: ").arg(path) + lastError();
            break;
        }
        sftp_close(file);
    }
    sftp_free(sftp);
    return ok;
}

void SshWorker::shutdown()
{
    // May be called in any state, also twice, as each part is checked or cleared. The order
    // matters: channels are closed while the session still exists, and the session leaves the
    // event before it is freed.
    m_pumpTimer.stop();
    m_keepAlive.stop();
    for (auto &b : m_bridges)
        closeBridge(*b);
    m_bridges.clear();
    m_routes.clear();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_event) {
        if (m_session)
            ssh_event_remove_session(m_event, m_session);
        ssh_event_free(m_event);
        m_event = nullptr;
    }
    if (m_session) {
        ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
    }
}
