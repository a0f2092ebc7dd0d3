// The device panel of the home screen against the device simulator on a real broker: logging in
// through the fields and the commands of the installed-container menus.
#include "DeviceSimulator.h"
#include "TestBroker.h"
#include "TestWindow.h"

#include "catalog/RegistryClient.h"
#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Runs the device panel through a whole session with mouse clicks and key presses, and checks both
// ends: what the window shows and which command lines the simulator received. The helper finds
// visible QML items by object name and acts on them, while the test reads the process-wide
// container provider for the state behind the window. The order is fixed: broker, simulator, port
// variable and catalog come before the window, and login comes before any container menu. Device
// replies arrive asynchronously, so checks that depend on them wait for a condition.
Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

class Ui {
public:
    Ui()
    {
        window = loadHomeWindow(engine);
        stack = window ? window->findChild<QQuickItem *>(QStringLiteral("pageStack")) : nullptr;
    }
    bool ok() const { return window && stack; }

    // The first visible item of that name under root (the window's content by default).
    QQuickItem *find(const QString &name, QQuickItem *root = nullptr) const
    {
        return findVisible(root ? root : window->contentItem(), name);
    }
    QQuickItem *field(const QString &input) const
    {
        QQuickItem *box = find(input);
        return box ? find(QStringLiteral("inputField"), box) : nullptr;
    }
    void click(QQuickItem *item)
    {
        const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p.toPoint());
        QTest::qWait(30);
    }
    void type(const QString &input, const QString &text)
    {
        QQuickItem *f = field(input);
        ASSERT_TRUE(f) << input.toStdString();
        click(f);
        ASSERT_TRUE(waitUntil([&] { return f->hasActiveFocus(); }));
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    // Opens the row's menu and taps one of its items.
    bool chooseFromMenu(const QString &container, const QString &itemText)
    {
        QQuickItem *row = find(QStringLiteral("containerRow_") + container);
        if (!row)
            return false;
        click(find(QStringLiteral("rowMenuButton"), row));
        // The row and its menu go away when the command removes the container.
        QPointer<QObject> menu = row->property("menu").value<QObject *>();
        if (!menu || !waitUntil([&] { return menu->property("opened").toBool(); }))
            return false;
        QQuickItem *item =
            find(QStringLiteral("menuItem_") + itemText, menu->property("contentItem").value<QQuickItem *>());
        if (!item)
            return false;
        click(item);
        return waitUntil([&] { return !menu || !menu->property("visible").toBool(); }) && noPopupShown();
    }
    // A closing popup still takes the next tap; wait until the overlay is empty.
    bool noPopupShown() const
    {
        const bool empty = waitUntil([&] {
            for (QQuickItem *layer : window->contentItem()->childItems()) {
                if (!layer->inherits("QQuickOverlay"))
                    continue;
                for (QQuickItem *child : layer->childItems()) {
                    if (child->isVisible())
                        return false;
                }
            }
            return true;
        });
        QTest::qWait(50);
        return empty;
    }
    QString mark(const QString &container) const
    {
        QQuickItem *row = find(QStringLiteral("containerRow_") + container);
        QQuickItem *m = row ? find(QStringLiteral("runningMark"), row) : nullptr;
        return m ? m->property("name").toString() : QString();
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QQuickItem *stack = nullptr;
};

TEST(SideNavDevice, LoginThroughThePanelAndContainerCommandsReachTheDevice)
{
    // The configuration is global to the process; this copy is put back at the end.
    const Configmodel saved = appConfig;
    appConfig.isLocal = false;
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start(broker.port())) << sim.output().toStdString();
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));

    ContainerProvider *cp = ContainerProvider::instance();
    ContainerList catalog = shippedCatalog();
    ASSERT_FALSE(catalog.empty());
    cp->loadCatalog(catalog);

    Ui ui;
    ASSERT_TRUE(ui.ok());
    // The provider is a single shared instance, so this confirms that no connection exists before
    // the login.
    ASSERT_FALSE(cp->connected());
    EXPECT_EQ(ui.find(QStringLiteral("containersSection")), nullptr);

    ui.type(QStringLiteral("userNameInput"), QStringLiteral("admin"));
    ui.type(QStringLiteral("tokenInput"), QStringLiteral("orvale-demo-token"));
    ui.type(QStringLiteral("ipAddressInput"), QStringLiteral("127.0.0.1"));
    ui.click(ui.find(QStringLiteral("mainButton")));
    ASSERT_TRUE(waitUntil([&] { return cp->authenticated(); }, 15000)) << sim.output().toStdString();
    EXPECT_TRUE(cp->connected());
    EXPECT_EQ(cp->ip(), QStringLiteral("127.0.0.1"));
    QQuickItem *strip = ui.find(QStringLiteral("linkStripLabel"));
    ASSERT_TRUE(strip);
    EXPECT_TRUE(waitUntil([&] {
        return strip->property("text").toString() == QLatin1String("Authenticated : arm64(4.2.1)");
    })) << strip->property("text").toString().toStdString();
    EXPECT_EQ(ui.field(QStringLiteral("ipAddressInput"))->property("text").toString(), QStringLiteral("127.0.0.1"));
    // The token travels Base64 encoded: its 17 bytes become 24 characters, the last one a padding
    // "=".
    EXPECT_TRUE(sim.commandLines().contains(QStringLiteral(
        "/orvale/authenticate {\"user\":\"admin\",\"pwd\":\"b3J2YWxlLWRlbW8tdG9rZW4=\",\"ip\":\"127.0.0.1\"}")))
        << sim.commandLines().join('\n').toStdString();

    // The demo device: the camera streamer is installed and stopped, the dashboard runs.
    const QString camera = QStringLiteral("orvale-camera-streamer");
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("containerRow_") + camera) != nullptr; }));
    EXPECT_EQ(ui.mark(camera), QStringLiteral("radio_button_unchecked"));

    ASSERT_TRUE(ui.chooseFromMenu(camera, QStringLiteral("Start")));
    EXPECT_TRUE(waitUntil([&] { return ui.mark(camera) == QLatin1String("radio_button_checked"); }));
    ASSERT_TRUE(ui.chooseFromMenu(camera, QStringLiteral("Stop")));
    EXPECT_TRUE(waitUntil([&] { return ui.mark(camera) == QLatin1String("radio_button_unchecked"); }));
    // The two screen choices are not checked through the row; the command list compared below
    // covers them.
    ASSERT_TRUE(ui.chooseFromMenu(camera, QStringLiteral("Select screen DSI-1")));
    ASSERT_TRUE(ui.chooseFromMenu(camera, QStringLiteral("Auto select screen")));
    ASSERT_TRUE(ui.chooseFromMenu(camera, QStringLiteral("Remove")));
    EXPECT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("containerRow_") + camera) == nullptr; }));
    EXPECT_FALSE(cp->installed().contains(camera));

    QStringList commands = sim.commandLines();
    // Authentication was checked above, so its lines are dropped from this copy, however many
    // there are.
    commands.removeIf([](const QString &c) { return c.startsWith(QLatin1String("/orvale/authenticate ")); });
    // Comparing the whole list also catches a missing, repeated or reordered command.
    EXPECT_EQ(commands, QStringList({
                            QStringLiteral("/orvale/start [\"orvale-camera-streamer\"]"),
                            QStringLiteral("/orvale/stop [\"orvale-camera-streamer\"]"),
                            QStringLiteral("/orvale/screens {\"orvale-camera-streamer\":\"DSI-1\"}"),
                            QStringLiteral("/orvale/screens {\"orvale-camera-streamer\":\"\"}"),
                            QStringLiteral("/orvale/remove [\"orvale-camera-streamer\"]"),
                        }))
        << sim.commandLines().join('\n').toStdString();

    // A locked container offers no "Remove"; a catalog name opens its detail screen.
    const QString dashboard = QStringLiteral("orvale-dashboard");
    QQuickItem *row = ui.find(QStringLiteral("containerRow_") + dashboard);
    ASSERT_TRUE(row);
    ui.click(ui.find(QStringLiteral("containerName"), row));
    // Depth 2 is the home screen plus the page pushed on it; not busy means the transition has
    // finished.
    EXPECT_TRUE(
        waitUntil([&] { return ui.stack->property("depth").toInt() == 2 && !ui.stack->property("busy").toBool(); }));
    EXPECT_EQ(cp->selectedContainer(), dashboard);

    // The shared service outlives this test, so it disconnects while the local broker and
    // simulator still exist.
    ContainerService::_instance()->disconnect();
    EXPECT_TRUE(waitUntil([&] { return !cp->connected(); }));
    qunsetenv("ORVALE_MQTT_PORT");
    appConfig = saved;
}

} // namespace
