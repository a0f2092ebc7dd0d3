/*
 * Runs the Python device simulator as a child process and exchanges files with it in a temporary
 * folder. The simulator announces its ports through a ready file, which start() waits for and
 * reads. It logs received commands as one JSON object per line, and commands() reads that log
 * afresh on each call. The folder lives as long as the object, so logs stay readable after stop().
 */
#include "DeviceSimulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// timeout. The waits process events, which lets clients in the test's own thread make progress.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

DeviceSimulator::~DeviceSimulator()
{
    stop();
}

bool DeviceSimulator::start(quint16 mqttPort, const QStringList &extraArguments)
{
    const QString ready = m_dir.filePath(QStringLiteral("ready.json"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("sim.out")));
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(ORVALE_SOURCE_DIR "/tools/device-sim/device_sim.py"),
                                QStringLiteral("--mqtt-port"), QString::number(mqttPort),
                                QStringLiteral("--ready-file"), ready, QStringLiteral("--log"),
                                m_dir.filePath(QStringLiteral("commands.jsonl"))} +
                        extraArguments);
    // A started process is not yet a usable one, so the ready file marks the end of its setup.
    if (!m_process.waitForStarted(5000) || !waitUntil([&] { return QFile::exists(ready); }, 20000))
        return false;
    QFile f(ready);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A service the simulator does not report leaves its default here: an empty URL or port 0.
    const QJsonObject info = QJsonDocument::fromJson(f.readAll()).object();
    m_registryUrl = info.value(QStringLiteral("registry_url")).toString();
    m_sshPort = quint16(info.value(QStringLiteral("ssh_port")).toInt());
    return true;
}

void DeviceSimulator::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

QList<std::pair<QString, QString>> DeviceSimulator::commands() const
{
    QList<std::pair<QString, QString>> out;
    QFile file(m_dir.filePath(QStringLiteral("commands.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // The log ends in a newline, so the split yields an empty last piece, which parses to an
        // empty object and is dropped.
        if (!o.isEmpty())
            out.append({o.value(QStringLiteral("topic")).toString(), o.value(QStringLiteral("payload")).toString()});
    }
    return out;
}

QStringList DeviceSimulator::commandLines() const
{
    QStringList out;
    for (const auto &[topic, payload] : commands())
        out << topic + QLatin1Char(' ') + payload;
    return out;
}

QString DeviceSimulator::output() const
{
    QFile f(m_dir.filePath(QStringLiteral("sim.out")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
