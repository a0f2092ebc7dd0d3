// The detail screen's "Start" and "Stop" against the device simulator on a real broker.
#include "test_detail_harness.h"

#include "DeviceSimulator.h"
#include "TestBroker.h"

#include "catalog/RegistryClient.h"
#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using detailtest::Harness;
using detailtest::waitUntil;

namespace {

TEST(DetailScreenDevice, StartAndStopReachTheDeviceAndTheButtonFollows)
{
    const Configmodel saved = appConfig;
    const QString name = QStringLiteral("orvale-camera-streamer"); // installed, not running on the demo device
    TestBroker broker;
    DeviceSimulator sim;
    ContainerProvider *cp = ContainerProvider::instance();
    ASSERT_TRUE(detailtest::connectToSimulator(broker, sim, {}, [&] { return cp->installed().contains(name); }));
    ASSERT_FALSE(cp->running().contains(name));

    Harness ui;
    ASSERT_TRUE(ui.ok());
    ui.open(name);
    QQuickItem *button = ui.find(QStringLiteral("startStopButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(ui.text(button), QStringLiteral("Start"));

    ui.click(button);
    const QString start = QStringLiteral("/orvale/start [\"orvale-camera-streamer\"]");
    EXPECT_TRUE(waitUntil([&] { return sim.commandLines().contains(start); }, 5000))
        << sim.commandLines().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return ui.text(button) == QLatin1String("Stop"); }, 5000));

    ui.click(button);
    const QString stop = QStringLiteral("/orvale/stop [\"orvale-camera-streamer\"]");
    EXPECT_TRUE(waitUntil([&] { return sim.commandLines().contains(stop); }, 5000))
        << sim.commandLines().join('\n').toStdString();
    EXPECT_TRUE(waitUntil([&] { return ui.text(button) == QLatin1String("Start"); }, 5000));
    EXPECT_EQ(sim.commandLines(), QStringList({start, stop}));

    ContainerService::_instance()->disconnect();
    qunsetenv("ORVALE_MQTT_PORT");
    appConfig = saved;
}

} // namespace
