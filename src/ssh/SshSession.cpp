#include "ssh/SshSession.h"

#include "ssh/SshControl.h"
#include "ssh/SshWorker.h"

namespace {

constexpr int kWatchdogMs = 200;

// Results go back to the session's thread; none arrives once the session is gone.
template<typename F> void postBack(const std::shared_ptr<SshControl> &control, SshSession *session, F &&f)
{
    control->deliver([&] { QMetaObject::invokeMethod(session, std::forward<F>(f), Qt::QueuedConnection); });
}

} // namespace

SshSession::SshSession(QObject *parent)
    : QObject(parent)
    , m_control(std::make_shared<SshControl>())
    , m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("ssh-session"));
    m_worker = new SshWorker(m_control);
    m_worker->moveToThread(m_thread);
    // The thread object outlives this session when the worker is still busy: it goes once it ends.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(m_worker, &SshWorker::forwardedConnection, this, &SshSession::forwardedConnection, Qt::QueuedConnection);
    connect(m_worker, &SshWorker::lost, this, &SshSession::lost, Qt::QueuedConnection);
    connect(m_worker, &SshWorker::hostKeyChanged, this, &SshSession::hostKeyChanged, Qt::QueuedConnection);
    m_watchdog.setInterval(kWatchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { m_control->check(m_silenceMs); });
    m_thread->start();
}

// Never waits: the socket is shut so that a blocking step returns at once, and the worker ends
// itself and its thread on its own.
SshSession::~SshSession()
{
    m_control->detach();
    m_control->abort(QStringLiteral("the session was closed"));
    QMetaObject::invokeMethod(m_worker, [w = m_worker] {
        w->shutdown();
        delete w;
        QThread::currentThread()->quit();
    });
}

quint16 SshSession::devicePort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("ORVALE_SSH_PORT", &ok);
    // Unset, "abc", "0" and "70000" all give 22.
    return ok && port > 0 && port <= 65535 ? quint16(port) : quint16(22);
}

QString SshSession::shellQuote(const QString &text)
{
    QString quoted = text;
    // Inside single quotes nothing can be escaped, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void SshSession::open(const Options &options, Done done)
{
    m_silenceMs = options.silenceMs > 0 ? options.silenceMs : 2 * options.keepAliveMs + 1000;
    m_watchdog.start();
    QMetaObject::invokeMethod(m_worker, [w = m_worker, c = m_control, self = this, options, done] {
        QString error;
        const bool ok = w->open(options, &error);
        postBack(c, self, [done, ok, error] { done(ok, error); });
    });
}

void SshSession::listenForward(const QString &address, quint16 port, int timeoutMs, Done done)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, c = m_control, self = this, address, port, timeoutMs, done] {
        QString error;
        const bool ok = w->listenForward(address, port, timeoutMs, &error);
        postBack(c, self, [done, ok, error] { done(ok, error); });
    });
}

void SshSession::routeForwarded(const QString &address, const QString &targetHost, quint16 targetPort,
                                int connectTimeoutMs)
{
    // Call this after open(), because the worker drops all routes when it opens a connection.
    QMetaObject::invokeMethod(m_worker, [w = m_worker, address, targetHost, targetPort, connectTimeoutMs] {
        w->addRoute(address, targetHost, targetPort, connectTimeoutMs);
    });
}

void SshSession::runCommand(const QString &command, std::function<void(const CommandResult &)> done)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, c = m_control, self = this, command, done] {
        const CommandResult r = w->runCommand(command);
        postBack(c, self, [done, r] { done(r); });
    });
}

void SshSession::openSftp(Done done)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, c = m_control, self = this, done] {
        QString error;
        const bool ok = w->openSftp(&error);
        postBack(c, self, [done, ok, error] { done(ok, error); });
    });
}

void SshSession::readFile(const QString &path,
                          std::function<void(bool ok, const QByteArray &data, const QString &error)> done)
{
    QMetaObject::invokeMethod(m_worker, [w = m_worker, c = m_control, self = this, path, done] {
        QString error;
        QByteArray data;
        const bool ok = w->readFile(path, &data, &error);
        postBack(c, self, [done, ok, data, error] { done(ok, data, error); });
    });
}

void SshSession::close()
{
    // Does not wait: calls queued earlier are still carried out first.
    QMetaObject::invokeMethod(m_worker, &SshWorker::shutdown);
}
