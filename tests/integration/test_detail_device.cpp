// The detail screen's "Start" and "Stop" against the device simulator on a real broker.
#include "test_detail_harness.h"

#include "TestBroker.h"

#include "models/ConfigModel.h"
#include "providers/container/ContainerProvider.h"
#include "services/ContainerService.h"
#include "services/RegistryClient.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using detailtest::Harness;
using detailtest::waitUntil;

namespace {

// tools/device-sim playing the demo device; its command log is the device-side record.
class Simulator {
public:
    bool start(quint16 mqttPort)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(ORVALE_SOURCE_DIR "/tools/device-sim/device_sim.py"), QStringLiteral("--mqtt-port"),
                         QString::number(mqttPort), QStringLiteral("--ready-file"), m_dir.filePath(QStringLiteral("ready")),
                         QStringLiteral("--log"), logPath()});
        return m_process.waitForStarted(5000)
               && waitUntil([&] { return QFile::exists(m_dir.filePath(QStringLiteral("ready"))); }, 20000);
    }
    ~Simulator()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    QString logPath() const { return m_dir.filePath(QStringLiteral("commands.jsonl")); }
    // Commands received, as "topic payload".
    QStringList commands() const
    {
        QFile file(logPath());
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (!o.isEmpty())
                out << o.value(QStringLiteral("topic")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("payload")).toString();
        }
        return out;
    }
    QString output() { return QString::fromUtf8(m_process.readAll()); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

TEST(DetailScreenDevice, StartAndStopReachTheDeviceAndTheButtonFollows)
{
    const Configmodel saved = appConfig;
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    Simulator sim;
    ASSERT_TRUE(sim.start(broker.port())) << sim.output().toStdString();
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));

    ContainerProvider *cp = ContainerProvider::instance();
    QFile catalog(QStringLiteral(ORVALE_SOURCE_DIR "/assets/data.json"));
    ASSERT_TRUE(catalog.open(QIODevice::ReadOnly));
    ordered_json doc = ordered_json::parse(catalog.readAll().toStdString());
    ContainerList list;
    RegistryClient::appendCatalog(doc, list, QDateTime::currentDateTimeUtc());
    cp->loadCatalog(list);

    const QString name = QStringLiteral("orvale-camera-streamer"); // installed, not running on the demo device
    ContainerService::_instance()->connect();
    ASSERT_TRUE(waitUntil([&] { return cp->connected() && cp->installed().contains(name); }, 15000));
    ASSERT_FALSE(cp->running().contains(name));

    Harness ui;
    ASSERT_TRUE(ui.ok());
    ui.open(name);
    QQuickItem *button = ui.find(QStringLiteral("startStopButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(ui.text(button), QStringLiteral("Start"));

    ui.click(button);
    const QString start = QStringLiteral("/orvale/start [\"orvale-camera-streamer\"]");
    EXPECT_TRUE(waitUntil([&] { return sim.commands().contains(start); }, 5000)) << sim.commands().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return ui.text(button) == QLatin1String("Stop"); }, 5000));

    ui.click(button);
    const QString stop = QStringLiteral("/orvale/stop [\"orvale-camera-streamer\"]");
    EXPECT_TRUE(waitUntil([&] { return sim.commands().contains(stop); }, 5000)) << sim.commands().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return ui.text(button) == QLatin1String("Start"); }, 5000));
    EXPECT_EQ(sim.commands(), QStringList({start, stop}));

    ContainerService::_instance()->disconnect();
    qunsetenv("ORVALE_MQTT_PORT");
    appConfig = saved;
}

} // namespace
