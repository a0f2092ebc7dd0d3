/*
 * Passes each request to a worker object living on a thread of its own and brings the result back.
 * A call posts a lambda to the worker, whose event queue keeps the order; the lambda makes the
 * blocking call and hands the outcome to postBack(), which queues the callback to the session's
 * thread. The worker's signals are relayed the same way.
 */
#include "ssh/SshSession.h"

#include "ssh/SshWorker.h"

#include <QPointer>

namespace {

// Results go back to the session's thread; none arrives once the session is gone.
template<typename F> void postBack(const QPointer<SshSession> &session, F &&f)
{
    // The session is the context object of the queued call, so Qt drops a callback still waiting
    // when the session is destroyed.
    if (session)
        QMetaObject::invokeMethod(session.data(), std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace

SshSession::SshSession(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("ssh-session"));
    // Without a parent, as Qt does not move an object that has one to another thread. The
    // connection to finished() below deletes it instead.
    m_worker = new SshWorker();
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &SshWorker::forwardedConnection, this, &SshSession::forwardedConnection, Qt::QueuedConnection);
    connect(m_worker, &SshWorker::lost, this, &SshSession::lost, Qt::QueuedConnection);
    connect(m_worker, &SshWorker::hostKeyChanged, this, &SshSession::hostKeyChanged, Qt::QueuedConnection);
    m_thread.start();
}

SshSession::~SshSession()
{
    // Blocks until the worker has done the calls queued earlier and freed its libssh session on
    // its own thread, so a long command delays the destructor. Destroying the session from the
    // worker's thread would deadlock.
    QMetaObject::invokeMethod(m_worker, &SshWorker::shutdown, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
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
    QPointer<SshSession> self(this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, self, options, done] {
        QString error;
        const bool ok = w->open(options, &error);
        postBack(self, [done, ok, error] { done(ok, error); });
    });
}

void SshSession::listenForward(const QString &address, quint16 port, int timeoutMs, Done done)
{
    QPointer<SshSession> self(this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, self, address, port, timeoutMs, done] {
        QString error;
        const bool ok = w->listenForward(address, port, timeoutMs, &error);
        postBack(self, [done, ok, error] { done(ok, error); });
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
    QPointer<SshSession> self(this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, self, command, done] {
        const CommandResult r = w->runCommand(command);
        postBack(self, [done, r] { done(r); });
    });
}

void SshSession::readFile(const QString &path,
                          std::function<void(bool ok, const QByteArray &data, const QString &error)> done)
{
    QPointer<SshSession> self(this);
    QMetaObject::invokeMethod(m_worker, [w = m_worker, self, path, done] {
        QString error;
        QByteArray data;
        const bool ok = w->readFile(path, &data, &error);
        postBack(self, [done, ok, data, error] { done(ok, data, error); });
    });
}

void SshSession::close()
{
    // Does not wait: calls queued earlier are still carried out first.
    QMetaObject::invokeMethod(m_worker, &SshWorker::shutdown);
}
