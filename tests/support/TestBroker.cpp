#include "TestBroker.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

quint16 freeLoopbackPort()
{
    // Port 0 makes the system pick a free one. The server closes on return, which releases the
    // port for the broker to bind.
    QTcpServer server;
    if (!server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0))
        return 0;
    return server.serverPort();
}

TestBroker::TestBroker() = default;

TestBroker::~TestBroker()
{
    stop();
}

bool TestBroker::start()
{
    m_port = freeLoopbackPort();
    return launch();
}

bool TestBroker::restart()
{
    stop();
    return m_port != 0 && launch();
}

bool TestBroker::launch()
{
    const QString conf = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n"
                           "log_dest file %2\nlog_type all\nconnection_messages true\n")
                .arg(m_port)
                .arg(m_dir.filePath(QStringLiteral("broker.log")))
                .toUtf8());
    f.write(m_extraConfig.toUtf8());
    f.close();
    m_process.setProgram(QStringLiteral("mosquitto"));
    m_process.setArguments({QStringLiteral("-c"), conf});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), m_port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void TestBroker::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        // Waits for a killed process to be gone; after a normal exit it returns at once.
        m_process.waitForFinished(1000);
    }
}

QString TestBroker::log() const
{
    QFile f(m_dir.filePath(QStringLiteral("broker.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

bool TestBroker::waitForLog(const QString &needle, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (log().contains(needle))
            return true;
        // Processes events while waiting, so a client in this thread can cause the awaited log
        // line.
        QTest::qWait(50);
    }
    // One last look catches text written during the final wait.
    return log().contains(needle);
}
