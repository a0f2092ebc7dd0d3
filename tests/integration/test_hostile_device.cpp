// The whole launcher state and its home screen against a real broker on which a hostile peer left
// retained messages before the launcher came: it must stay connected and keep drawing.
#include "DeviceSimulator.h"
#include "LogCapture.h"
#include "TestBroker.h"
#include "TestWindow.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"

#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

const char *kWindowQml = R"(
import QtQuick
import QtQuick.Controls
import Orvale

ApplicationWindow {
    width: 1400
    height: 1000
    visible: true
    StackView {
        anchors.fill: parent
        initialItem: HomeScreen { startDownloads: false }
    }
}
)";

bool rawPublish(const TestBroker &broker, const QString &topic, const QByteArray &payload)
{
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(broker.port()),
               QStringLiteral("-t"), topic, QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-r"),
               QStringLiteral("-s")});
    if (!pub.waitForStarted(5000))
        return false;
    pub.write(payload);
    pub.closeWriteChannel();
    return pub.waitForFinished(10000) && pub.exitCode() == 0;
}

// The first visible item of that name.
QQuickItem *findVisible(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name)
            return child;
        if (QQuickItem *hit = findVisible(child, name))
            return hit;
    }
    return nullptr;
}

// Every item of that name, shown or not.
void findAll(QQuickItem *root, const QString &name, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            out << child;
        findAll(child, name, out);
    }
}

// The window still renders: a grab gives a picture of the window's size.
bool draws(QQuickWindow *window)
{
    const QImage image = window->grabWindow();
    return !image.isNull() && image.width() >= window->width();
}

TEST(HostileDevice, DeeplyNestedRetainedMessagesLeaveTheLauncherConnectedAndDrawing)
{
    const Configmodel saved = appConfig;
    appConfig.isLocal = false;
    LogCapture log;

    TestBroker broker;
    ASSERT_TRUE(broker.start());
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));
    // About 60 000 nested arrays (120 KB), retained before the launcher connects.
    const QByteArray deep = QByteArray(60000, '[') + QByteArray(60000, ']');
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_ip"), "{\"eth0\":" + deep + "}"));
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_installed"), deep));
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_arch"), "arm64"));

    ContainerProvider *cp = ContainerProvider::instance();
    cp->loadCatalog(shippedCatalog());
    QQmlApplicationEngine engine;
    QQuickWindow *window = loadTestWindow(engine, kWindowQml, QStringLiteral("qrc:/hostiletest/Window.qml"));
    ASSERT_TRUE(window);

    // The address list open, as a user looking at the device would have it.
    QList<QQuickItem *> networkSections;
    findAll(window->contentItem(), QStringLiteral("networkSection"), networkSections);
    ASSERT_FALSE(networkSections.isEmpty());
    for (QQuickItem *section : networkSections)
        section->setProperty("expanded", true);

    ContainerService *service = ContainerService::_instance();
    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        log.clear();
        service->connect();
        ASSERT_TRUE(waitUntil([&] { return cp->connected(); }, 15000));
        // The retained messages reach the launcher on every (re)connection.
        ASSERT_TRUE(waitUntil([&] { return cp->architecture() == QLatin1String("arm64"); }, 10000));
        ASSERT_TRUE(
            waitUntil([&] { return log.filter(QStringLiteral("Dropped a device payload of ")).size() >= 2; }, 10000))
            << log.lines().join('\n').toStdString();
        QTest::qWait(300);
        EXPECT_TRUE(cp->connected());
        EXPECT_TRUE(draws(window));
        EXPECT_TRUE(cp->installed().isEmpty());
        if (connection == 1) {
            EXPECT_TRUE(cp->ipAddressesVariant().isEmpty());
            // A good list drawn after the bad one: the panel shows it.
            ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_ip"), R"({"eth0":"10.0.0.5"})"));
            ASSERT_TRUE(waitUntil([&] { return findVisible(window->contentItem(), "addressRow_eth0") != nullptr; }));
            EXPECT_TRUE(draws(window));
            // The hostile list again, retained for the next connection.
            ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_ip"), "{\"eth0\":" + deep + "}"));
            ASSERT_TRUE(waitUntil(
                [&] { return log.filter(QStringLiteral("Dropped a device payload of ")).size() >= 3; }, 10000));
            bool closed = false;
            service->disconnect([&closed] { closed = true; });
            ASSERT_TRUE(waitUntil([&] { return closed; }, 10000));
        }
    }
    // The address drawn before the bad list came back is still drawn.
    EXPECT_NE(findVisible(window->contentItem(), "addressRow_eth0"), nullptr);
    EXPECT_TRUE(draws(window));

    bool closed = false;
    service->disconnect([&closed] { closed = true; });
    waitUntil([&] { return closed; }, 10000);
    qunsetenv("ORVALE_MQTT_PORT");
    appConfig = saved;
}

} // namespace
