// The whole launcher state and its home screen against a real broker on which a hostile peer left
// retained messages before the launcher came: it must stay connected and keep drawing.
#include "DeviceSimulator.h"
#include "LogCapture.h"
#include "TestBroker.h"
#include "TestWindow.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "device/MqttClient.h"
#include "screens/common/Notices.h"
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
    QQuickWindow *window = loadHomeWindow(engine, true);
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

// The launcher's state and home screen on a broker of the test's own, with the device panel shown.
class LauncherOnBroker {
public:
    LauncherOnBroker()
        : m_saved(appConfig)
    {
        appConfig.isLocal = false;
    }
    ~LauncherOnBroker()
    {
        bool closed = false;
        ContainerService::_instance()->disconnect([&closed] { closed = true; });
        waitUntil([&] { return closed; }, 10000);
        qunsetenv("ORVALE_MQTT_PORT");
        appConfig = m_saved;
    }
    bool start()
    {
        if (!broker.start())
            return false;
        qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));
        cp = ContainerProvider::instance();
        cp->loadCatalog(shippedCatalog());
        window = loadHomeWindow(engine, true);
        return window != nullptr;
    }
    bool connect()
    {
        ContainerService::_instance()->connect();
        return waitUntil([&] { return cp->connected(); }, 15000);
    }
    // Disconnections seen by the state since the start.
    int drops() const { return int(log.filter(QStringLiteral("MQTT::AutoReconnect")).size()); }
    QQuickItem *find(const QString &name) const { return findVisible(window->contentItem(), name); }

    TestBroker broker;
    LogCapture log;
    ContainerProvider *cp = nullptr;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;

private:
    Configmodel m_saved;
};

// Publishes one message per line of `lines` (QoS 1, not retained).
bool publishLines(const TestBroker &broker, const QString &topic, const QByteArray &lines)
{
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(broker.port()),
               QStringLiteral("-t"), topic, QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-l")});
    if (!pub.waitForStarted(5000))
        return false;
    pub.write(lines);
    pub.closeWriteChannel();
    return pub.waitForFinished(20000) && pub.exitCode() == 0;
}

QByteArray nameList(int count, const char *prefix)
{
    QByteArray out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? ",\"" : "\"") + QByteArray(prefix) + QByteArray::number(i) + '"';
    return out + ']';
}

TEST(HostileDevice, ARetainedMessageOverTheSizeCapIsDroppedAtEveryConnectionAndTheLinkStays)
{
    LauncherOnBroker launcher;
    ASSERT_TRUE(launcher.start());
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_apidocs/huge"), QByteArray(17 << 20, 'x')));
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_version"), "4.2"));
    ContainerService *service = ContainerService::_instance();
    for (int connection = 1; connection <= 2; ++connection) {
        SCOPED_TRACE(connection);
        launcher.log.clear();
        ASSERT_TRUE(launcher.connect());
        ASSERT_TRUE(waitUntil(
            [&] {
                return !launcher.log.filter(QStringLiteral("on \"/orvale/_apidocs/huge\" from the broker")).isEmpty();
            },
            10000))
            << launcher.log.lines().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return launcher.cp->device()->version() == QLatin1String("4.2"); }));
        // Other topics keep working, past a keep-alive and a half.
        ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_version"), QByteArray::number(connection)));
        ASSERT_TRUE(waitUntil([&] { return launcher.cp->device()->version() == QString::number(connection); }));
        QTest::qWait(3200);
        EXPECT_TRUE(launcher.cp->connected());
        EXPECT_EQ(launcher.drops(), 0);
        EXPECT_TRUE(draws(launcher.window));
        ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_version"), "4.2"));
        bool closed = false;
        service->disconnect([&closed] { closed = true; });
        ASSERT_TRUE(waitUntil([&] { return closed; }, 10000));
    }
}

TEST(HostileDevice, AListOf20000NamesMakesOnlyTheRowsShownAndShrinksBack)
{
    LauncherOnBroker launcher;
    ASSERT_TRUE(launcher.start());
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_installed"), nameList(20000, "name-")));
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_running"), R"(["name-1"])"));
    ASSERT_TRUE(launcher.connect());
    ASSERT_TRUE(waitUntil([&] { return launcher.cp->installed().size() == 20000; }, 10000));
    QQuickItem *rows = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *list = launcher.find(QStringLiteral("installedList"));
        return list && (rows = list->property("view").value<QQuickItem *>()) != nullptr;
    }));
    QQuickItem *contentItem = rows->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(waitUntil([&] { return launcher.find(QStringLiteral("containerRow_name-1")) != nullptr; }));
    EXPECT_EQ(rows->property("count").toInt(), 20000);
    EXPECT_LT(contentItem->childItems().size(), 60);
    QQuickItem *mark = findVisible(launcher.find(QStringLiteral("containerRow_name-1")), "runningMark");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->property("name").toString(), QStringLiteral("radio_button_checked"));

    // Scrolled to the end, the last rows are made and the first ones are gone.
    QQuickItem *area = launcher.find(QStringLiteral("deviceArea"));
    ASSERT_TRUE(area);
    area->setProperty("contentY", area->property("contentHeight").toReal() - area->height());
    ASSERT_TRUE(waitUntil([&] { return launcher.find(QStringLiteral("containerRow_name-19999")) != nullptr; }));
    EXPECT_EQ(launcher.find(QStringLiteral("containerRow_name-1")), nullptr);
    EXPECT_LT(contentItem->childItems().size(), 60);
    area->setProperty("contentY", 0);

    // A short list again: the rows follow, and a row's menu still works.
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_installed"), R"(["alpha","name-1","omega"])"));
    ASSERT_TRUE(waitUntil([&] { return launcher.find(QStringLiteral("containerRow_omega")) != nullptr; }));
    EXPECT_EQ(rows->property("count").toInt(), 3);
    QQuickItem *row = launcher.find(QStringLiteral("containerRow_name-1"));
    ASSERT_TRUE(row);
    QQuickItem *menuButton = findVisible(row, "rowMenuButton");
    ASSERT_TRUE(menuButton);
    const QPointF p = menuButton->mapToScene(QPointF(menuButton->width() / 2, menuButton->height() / 2));
    QTest::mouseClick(launcher.window, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    QObject *menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = row->property("menu").value<QObject *>();
        return menu && menu->property("opened").toBool();
    }));
    EXPECT_EQ(menu->property("count").toInt(), 2); // Stop, Remove
    QMetaObject::invokeMethod(menu, "close");
    // The link never lapsed while the long list was applied.
    QTest::qWait(3200);
    EXPECT_EQ(launcher.drops(), 0);
    EXPECT_TRUE(launcher.cp->connected());
}

QByteArray interfaceList(int count, const char *address)
{
    QByteArray out = "{";
    for (int i = 0; i < count; ++i)
        out += (i ? ",\"if" : "\"if") + QByteArray::number(i) + "\":\"" + address + '"';
    return out + '}';
}

TEST(HostileDevice, ThousandsOfInterfacesMakeOnlyTheAddressRowsShown)
{
    LauncherOnBroker launcher;
    ASSERT_TRUE(launcher.start());
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_ip"), interfaceList(5000, "10.0.0.1")));
    // The address list open, as a user looking at the device would have it.
    QList<QQuickItem *> sections;
    findAll(launcher.window->contentItem(), QStringLiteral("networkSection"), sections);
    ASSERT_FALSE(sections.isEmpty());
    for (QQuickItem *section : sections)
        section->setProperty("expanded", true);
    ASSERT_TRUE(launcher.connect());
    ASSERT_TRUE(waitUntil([&] { return launcher.cp->ipAddressesVariant().size() == 5000; }, 10000));
    QQuickItem *rows = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *list = launcher.find(QStringLiteral("addressList"));
        return list && (rows = list->property("view").value<QQuickItem *>()) != nullptr &&
               launcher.find(QStringLiteral("addressRow_if0")) != nullptr;
    }));
    QQuickItem *contentItem = rows->property("contentItem").value<QQuickItem *>();
    EXPECT_EQ(rows->property("count").toInt(), 5000);
    EXPECT_LT(contentItem->childItems().size(), 60);
    EXPECT_EQ(findVisible(launcher.find(QStringLiteral("addressRow_if0")), "addressText")->property("text").toString(),
              QStringLiteral("if0 : 10.0.0.1"));

    // Scrolled down to the next section: the last rows are made above it, the first ones are gone.
    QQuickItem *area = launcher.find(QStringLiteral("deviceArea"));
    QQuickItem *next = launcher.find(QStringLiteral("containersSection"));
    ASSERT_TRUE(area && next);
    const QQuickItem *content = area->property("contentItem").value<QQuickItem *>();
    // Measured again while waiting: the layout may still be placing the sections.
    qreal nextTop = 0;
    ASSERT_TRUE(waitUntil([&] {
        nextTop = next->mapToItem(content, QPointF(0, 0)).y();
        area->setProperty("contentY", nextTop - area->height() / 2);
        return launcher.find(QStringLiteral("addressRow_if4999")) != nullptr;
    }));
    QQuickItem *last = launcher.find(QStringLiteral("addressRow_if4999"));
    EXPECT_LE(last->mapToItem(content, QPointF(0, last->height())).y(), nextTop);
    EXPECT_EQ(launcher.find(QStringLiteral("addressRow_if1")), nullptr);
    EXPECT_LT(contentItem->childItems().size(), 60);

    // One address changed: that row changes in place, its neighbours stay as they were.
    QQuickItem *neighbour = launcher.find(QStringLiteral("addressRow_if4998"));
    ASSERT_TRUE(neighbour);
    QByteArray changed = interfaceList(5000, "10.0.0.1");
    changed.replace("\"if4999\":\"10.0.0.1\"", "\"if4999\":\"10.9.9.9\"");
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_ip"), changed));
    ASSERT_TRUE(waitUntil([&] {
        return findVisible(last, "addressText")->property("text").toString() == QLatin1String("if4999 : 10.9.9.9");
    }));
    EXPECT_EQ(launcher.find(QStringLiteral("addressRow_if4998")), neighbour);
    EXPECT_EQ(launcher.find(QStringLiteral("addressRow_if4999")), last);

    // A short list again: the rows follow.
    area->setProperty("contentY", 0);
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_ip"), R"({"eth0":"192.168.1.42"})"));
    ASSERT_TRUE(waitUntil([&] { return launcher.find(QStringLiteral("addressRow_eth0")) != nullptr; }));
    EXPECT_EQ(rows->property("count").toInt(), 1);
    EXPECT_TRUE(draws(launcher.window));
    QTest::qWait(3200);
    EXPECT_EQ(launcher.drops(), 0);
    EXPECT_TRUE(launcher.cp->connected());
}

TEST(HostileDevice, ABurstOfTenThousandListsEndsInTheLastOneWithTheLinkUp)
{
    LauncherOnBroker launcher;
    launcher.broker.setExtraConfig(QStringLiteral("max_queued_messages 0\n"));
    ASSERT_TRUE(launcher.start());
    ASSERT_TRUE(launcher.connect());
    ASSERT_TRUE(launcher.broker.waitForLog(QStringLiteral(" 1 /orvale/_apidocs/#")));
    QByteArray lines;
    for (int i = 0; i < 10000; ++i)
        lines += "[\"alpha\",\"burst-" + QByteArray::number(i) + "\"]\n";
    ASSERT_TRUE(publishLines(launcher.broker, QStringLiteral("/orvale/_installed"), lines));
    ASSERT_TRUE(rawPublish(launcher.broker, QStringLiteral("/orvale/_running"), R"(["burst-9999"])"));
    ASSERT_TRUE(waitUntil([&] { return launcher.cp->running() == QStringList{QStringLiteral("burst-9999")}; }, 20000));
    EXPECT_EQ(launcher.cp->installed(), (QStringList{QStringLiteral("alpha"), QStringLiteral("burst-9999")}));
    EXPECT_EQ(ContainerService::_instance()->client->publishesReceived(), 10001);
    ASSERT_TRUE(waitUntil([&] { return launcher.find(QStringLiteral("containerRow_burst-9999")) != nullptr; }));
    QTest::qWait(3200);
    EXPECT_EQ(launcher.drops(), 0);
    EXPECT_TRUE(launcher.cp->connected());
    EXPECT_TRUE(draws(launcher.window));
}

TEST(HostileDevice, AHundredErrorMessagesMakeOneBarThatALaterNoticeFollows)
{
    LauncherOnBroker launcher;
    ASSERT_TRUE(launcher.start());
    Notices *notices = Notices::instance();
    notices->bars()->clear();
    ASSERT_TRUE(launcher.connect());
    ASSERT_TRUE(launcher.broker.waitForLog(QStringLiteral(" 1 /orvale/_errors")));
    QByteArray lines;
    for (int i = 0; i < 100; ++i)
        lines += "[\"error " + QByteArray::number(i) + "\"]\n";
    ASSERT_TRUE(publishLines(launcher.broker, QStringLiteral("/orvale/_errors"), lines));
    ASSERT_TRUE(waitUntil([&] { return notices->bars()->current().text.endsWith(QStringLiteral("and 96 more")); }))
        << notices->bars()->current().text.toStdString();
    const QStringList shown = notices->bars()->current().text.split(QLatin1Char('\n'));
    EXPECT_EQ(shown.mid(0, 4), (QStringList{QStringLiteral("• error 0"), QStringLiteral("• error 1"),
                                            QStringLiteral("• error 2"), QStringLiteral("• error 3")}));
    EXPECT_EQ(notices->bars()->pending(), 0);
    // The bar in the window shows it.
    QQuickItem *label = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (label = launcher.find(QStringLiteral("noticeLabel"))) != nullptr; }));
    EXPECT_TRUE(label->property("text").toString().endsWith(QStringLiteral("and 96 more")));
    launcher.cp->showInfoMsg(QStringLiteral("later"));
    EXPECT_EQ(notices->bars()->pending(), 1);
    notices->bars()->clear();
}

} // namespace
