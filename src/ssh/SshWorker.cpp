#include "ssh/SshWorker.h"

#include "ssh/KnownHosts.h"
#include "ssh/SshControl.h"
#include "ssh/SshLog.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <libssh/libssh.h>
#include <libssh/server.h>
#include <libssh/sftp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kPumpMs = 20;
constexpr int kChunk = 65536;
constexpr qsizetype kMaxOutput = 1 << 20;

void setTimeoutMs(ssh_session session, int ms)
{
    // libssh takes the limit in two parts: 1500 ms become 1 s and 500000 µs.
    long sec = ms / 1000;
    long usec = long(ms % 1000) * 1000;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &sec);
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT_USEC, &usec);
}

// Key types already remembered for the device go first, so that the device shows the key it was
// remembered with rather than another one it also has.
QByteArray hostKeyPreference(const QStringList &known)
{
    QStringList order;
    for (const QString &type : known) {
        if (type == QLatin1String("ssh-rsa"))
            order << QStringLiteral("rsa-sha2-512") << QStringLiteral("rsa-sha2-256");
        else
            order << type;
    }
    order << QStringLiteral("ssh-ed25519") << QStringLiteral("ecdsa-sha2-nistp521")
          << QStringLiteral("ecdsa-sha2-nistp384") << QStringLiteral("ecdsa-sha2-nistp256")
          << QStringLiteral("rsa-sha2-512") << QStringLiteral("rsa-sha2-256");
    order.removeDuplicates();
    return order.join(QLatin1Char(',')).toLatin1();
}

QByteArray serverKey(ssh_session session)
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(session, &key) != SSH_OK)
        return {};
    char *base64 = nullptr;
    QByteArray blob;
    if (ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK) {
        blob = QByteArray::fromBase64(base64);
        ssh_string_free_char(base64);
    }
    ssh_key_free(key);
    return blob;
}

// Whether two descriptors name the same open socket. While `ours` stays open no other descriptor
// can come to name its socket, so a match means `fd` was not closed and reused.
bool sameSocket(int fd, int ours)
{
    struct stat a {};
    struct stat b {};
    return ours >= 0 && ::fstat(fd, &a) == 0 && ::fstat(ours, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

SshWorker::SshWorker(std::shared_ptr<SshControl> control)
    : m_control(std::move(control))
    , m_pumpTimer(this)
    , m_keepAlive(this)
{
    m_pumpTimer.setInterval(kPumpMs);
    connect(&m_pumpTimer, &QTimer::timeout, this, &SshWorker::pump);
    connect(&m_keepAlive, &QTimer::timeout, this, &SshWorker::sendKeepAlive);
}

SshWorker::~SshWorker()
{
    shutdown();
}

QString SshWorker::lastError() const
{
    if (m_control->aborted())
        return m_control->reason();
    return m_session ? QString::fromUtf8(ssh_get_error(m_session)) : QStringLiteral("no SSH session");
}

// A request that the device must answer, so that a silent device shows as silence.
void SshWorker::sendKeepAlive()
{
    if (m_session && ssh_send_keepalive(m_session) != SSH_OK)
        qCWarning(lcSsh).noquote() << "Keep-alive failed:" << lastError();
}

// Our own non-blocking connect, so that the socket is known (and can be shut) from the first moment.
int SshWorker::connectSocket(const QString &host, quint16 port, int timeoutMs, QString *error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0) {
        *error = QStringLiteral("cannot resolve %1: %2").arg(host, QString::fromUtf8(::gai_strerror(rc)));
        return -1;
    }
    const QDeadlineTimer deadline(timeoutMs);
    *error = QStringLiteral("no address for ") + host;
    int fd = -1;
    for (addrinfo *ai = found; ai && fd < 0 && !m_control->aborted(); ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0)
            continue;
        m_control->setSocket(s);
        int err = ::connect(s, ai->ai_addr, ai->ai_addrlen) == 0 ? 0 : errno;
        while (err == EINPROGRESS) {
            if (m_control->aborted())
                break;
            if (deadline.hasExpired()) {
                err = ETIMEDOUT;
                break;
            }
            pollfd p{s, POLLOUT, 0};
            const int n = ::poll(&p, 1, int(qBound(qint64(1), deadline.remainingTime(), qint64(100))));
            if (n > 0) {
                socklen_t size = sizeof err;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &size) != 0)
                    err = errno;
            } else if (n < 0 && errno != EINTR) {
                err = errno;
            }
        }
        if (err == 0 && !m_control->aborted()) {
            fd = s;
            break;
        }
        *error = m_control->aborted() ? m_control->reason() : QString::fromUtf8(std::strerror(err));
        m_control->releaseSocket();
        ::close(s);
    }
    ::freeaddrinfo(found);
    return fd;
}

bool SshWorker::open(const SshSession::Options &options, QString *error)
{
    shutdown();
    m_options = options;
    auto fail = [&](const QString &text) {
        *error = text;
        qCWarning(lcSsh).noquote() << "SSH to" << options.host << "port" << options.port << "failed:" << text;
        shutdown();
        return false;
    };
    m_control->setDeadline(options.connectTimeoutMs, QStringLiteral("connecting"));
    QString connectError;
    m_fd = connectSocket(options.host, options.port, options.connectTimeoutMs, &connectError);
    if (m_fd < 0)
        return fail(QStringLiteral("cannot connect: ") + connectError);

    m_session = ssh_new();
    if (!m_session)
        return fail(QStringLiteral("cannot create an SSH session"));
    const QByteArray host = options.host.toUtf8();
    const QByteArray user = options.user.toUtf8();
    const unsigned int port = options.port;
    const bool noConfig = false;
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData());
    // libssh gets a copy: it closes its copy on some errors, while ours stays valid for the
    // watchdog until we release it.
    int libsshFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (libsshFd < 0)
        return fail(QStringLiteral("cannot connect: ") + QString::fromUtf8(std::strerror(errno)));
    ssh_options_set(m_session, SSH_OPTIONS_FD, &libsshFd);
    // Host keys are checked here, against our own file, not by libssh.
    ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
    ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    const QStringList known = KnownHosts::keyTypes(options.knownHostsPath, options.host, options.port);
    if (!known.isEmpty())
        ssh_options_set(m_session, SSH_OPTIONS_HOSTKEYS, hostKeyPreference(known).constData());
    setTimeoutMs(m_session, options.connectTimeoutMs);

    if (ssh_connect(m_session) != SSH_OK)
        return fail(QStringLiteral("cannot connect: ") + lastError());
    const QByteArray key = serverKey(m_session);
    QString keyError;
    const auto verdict = KnownHosts::verify(options.knownHostsPath, options.host, options.port, key, &keyError);
    if (verdict == KnownHosts::Result::Changed) {
        // Before the failure, so that the owner learns which key it was when the failure arrives.
        emit hostKeyChanged(options.host, options.port, key);
        return fail(keyError);
    }
    if (verdict == KnownHosts::Result::Failed)
        return fail(keyError);
    m_control->setDeadline(options.loginTimeoutMs, QStringLiteral("logging in"));
    if (ssh_userauth_none(m_session, nullptr) != SSH_AUTH_SUCCESS)
        return fail(QStringLiteral("login as %1 refused: ").arg(options.user) + lastError());
    m_control->setDeadline(0, {});

    ssh_set_message_callback(m_session, &SshWorker::onMessage, this);
    m_event = ssh_event_new();
    ssh_event_add_session(m_event, m_session);
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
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
    while (rc == SSH_AGAIN && !deadline.hasExpired()) {
        ssh_event_dopoll(m_event, int(qMin<qint64>(50, qMax<qint64>(1, deadline.remainingTime()))));
        rc = ssh_channel_listen_forward(m_session, host.constData(), port, &bound);
    }
    ssh_set_blocking(m_session, 1);
    // No keep-alive answer may arrive while a forwarding waits for its own.
    m_keepAlive.start();
    if (rc == SSH_OK) {
        qCInfo(lcSsh).noquote() << "The device listens on" << address << "port" << port;
        return true;
    }
    if (rc == SSH_AGAIN) {
        *error =
            QStringLiteral("no answer to the forwarding of %1:%2 within %3 ms").arg(address).arg(port).arg(timeoutMs);
        qCWarning(lcSsh).noquote() << *error;
        return false;
    }
    *error = QStringLiteral("forwarding of %1:%2 refused: %3").arg(address).arg(port).arg(lastError());
    // OpenSSH without "GatewayPorts clientspecified" (and Dropbear without -a) binds every forwarding
    // to its own loopback address, so the second of two such requests on one port is the one refused.
    qCWarning(lcSsh).noquote()
        << "The device refused to listen on" << address << "port" << port << "; its answer:" << lastError()
        << "(an OpenSSH server needs \"GatewayPorts clientspecified\" for this, Dropbear the option -a)";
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
    m_control->setDeadline(m_options.commandTimeoutMs, QStringLiteral("the command"));
    ssh_channel channel = ssh_channel_new(m_session);
    if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
        ssh_channel_request_exec(channel, command.toUtf8().constData()) != SSH_OK) {
        r.error = QStringLiteral("cannot run the command: ") + lastError();
        if (channel)
            ssh_channel_free(channel);
        m_control->setDeadline(0, {});
        return r;
    }
    char buffer[kChunk];
    QElapsedTimer sinceKeepAlive;
    sinceKeepAlive.start();
    // A device that floods its output costs no more than kMaxOutput per stream.
    auto keep = [](QByteArray &to, const char *data, int n) {
        if (to.size() < kMaxOutput)
            to.append(data, qMin<qsizetype>(n, kMaxOutput - to.size()));
    };
    for (;;) {
        const int n = ssh_channel_read_timeout(channel, buffer, sizeof buffer, 0, 100);
        if (n > 0)
            keep(r.out, buffer, n);
        const int e = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, 1);
        if (e > 0)
            keep(r.err, buffer, e);
        if (n == SSH_ERROR || e == SSH_ERROR || m_control->aborted()) {
            r.error = QStringLiteral("reading the command's output failed: ") + lastError();
            break;
        }
        if (n <= 0 && e <= 0 && (ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel))) {
            r.ok = true;
            break;
        }
        // The channel is read here, not in the event loop: the keep-alive goes out from here too.
        if (sinceKeepAlive.elapsed() >= m_options.keepAliveMs) {
            sendKeepAlive();
            sinceKeepAlive.restart();
        }
    }
    if (r.ok) {
        ssh_channel_send_eof(channel);
        r.exitStatus = ssh_channel_get_exit_status(channel);
    }
    ssh_channel_close(channel);
    ssh_channel_free(channel);
    m_control->setDeadline(0, {});
    return r;
}

bool SshWorker::openSftp(QString *error)
{
    if (m_sftp)
        return true;
    if (!m_session) {
        *error = QStringLiteral("not connected");
        return false;
    }
    m_control->setDeadline(m_options.stepTimeoutMs, QStringLiteral("opening SFTP"));
    m_sftp = sftp_new(m_session);
    const bool ok = m_sftp && sftp_init(m_sftp) == SSH_OK;
    m_control->setDeadline(0, {});
    if (!ok) {
        *error = QStringLiteral("cannot open SFTP: ") + lastError();
        if (m_sftp)
            sftp_free(m_sftp);
        m_sftp = nullptr;
        qCWarning(lcSsh).noquote() << *error;
    }
    return ok;
}

bool SshWorker::readFile(const QString &path, QByteArray *data, QString *error)
{
    if (!openSftp(error))
        return false;
    const QString step = QStringLiteral("reading ") + path;
    m_control->setDeadline(m_options.stepTimeoutMs, step);
    bool ok = false;
    sftp_file file = sftp_open(m_sftp, path.toUtf8().constData(), O_RDONLY, 0);
    if (!file) {
        *error = m_control->aborted()
                     ? m_control->reason()
                     : QStringLiteral("cannot open %1 (SFTP error %2)").arg(path).arg(sftp_get_error(m_sftp));
    } else {
        const qint64 limit = m_options.maxFileBytes;
        sftp_attributes attributes = sftp_fstat(file);
        if (attributes) {
            if (attributes->size > quint64(limit))
                *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
            else
                data->reserve(qsizetype(attributes->size));
            sftp_attributes_free(attributes);
        }
        char buffer[kChunk];
        while (error->isEmpty()) {
            const ssize_t n = sftp_read(file, buffer, sizeof buffer);
            if (n > 0) {
                if (data->size() + n > limit) {
                    *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(limit);
                    break;
                }
                data->append(buffer, qsizetype(n));
                // Progress: the next read has its full time again.
                m_control->setDeadline(m_options.stepTimeoutMs, step);
                continue;
            }
            ok = n == 0 && !m_control->aborted();
            if (!ok)
                *error = QStringLiteral("reading %1 failed: ").arg(path) + lastError();
            break;
        }
        sftp_close(file);
    }
    m_control->setDeadline(0, {});
    if (!ok)
        data->clear();
    return ok;
}

void SshWorker::shutdown()
{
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
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
    }
    if (m_session) {
        // libssh closes the descriptor it was given on some paths and not on others. Its number is
        // closed only while it still refers to our socket: once libssh closed it, another thread may
        // already hold that number for a pipe or a file of its own.
        const socket_t libsshFd = ssh_get_fd(m_session);
        ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
        if (libsshFd != SSH_INVALID_SOCKET && sameSocket(libsshFd, m_fd))
            ::close(libsshFd);
    }
    // Released first, so that no abort reaches its number once it is reused.
    if (m_fd >= 0) {
        m_control->releaseSocket();
        ::close(m_fd);
        m_fd = -1;
    }
}
