#include "LauncherWindow.h"

#include "DeviceSimulator.h"
#include "TestWindow.h"

#include "app/ImageProviders.h"
#include "app/WindowSetup.h"
#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

bool pointLauncherAtSimulator(const QString &homePath, const DeviceSimulator &sim, quint16 mqttPort)
{
    QFile conf(QDir(homePath).filePath(QStringLiteral("orvale-registry.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    const QByteArray list =
        QStringLiteral(
            R"({"items":[{"name":"sim","public_data_url":"%1/data.json","public_bundle_url":"%1/bundle.json"}]})")
            .arg(sim.registryUrl())
            .toUtf8();
    if (conf.write(list) != list.size())
        return false;
    // Closing flushes the list to disk before the launcher can read it.
    conf.close();
    qputenv("HOME", homePath.toUtf8());
    qputenv("APP_BUNDLE", ORVALE_SOURCE_DIR);
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(mqttPort));
    appConfig.isLocal = false;
    appConfig.autoConnect = true;
    appConfig.autoConnectTo = QStringLiteral("127.0.0.1");
    appConfig.versionUrl = sim.registryUrl() + QStringLiteral("/version.json");
    return true;
}

bool LauncherWindow::loadWindow()
{
    engine.addImportPath(QStringLiteral(ORVALE_BUILD_DIR "/qml"));
    installImageProviders(engine, *ContainerProvider::instance());
    engine.load(QUrl(QStringLiteral("qrc:/Orvale/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return false;
    window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    stack = window ? window->findChild<QQuickItem *>(QStringLiteral("pageStack")) : nullptr;
    return stack != nullptr;
}

bool LauncherWindow::load(int width, int height)
{
    if (!loadWindow())
        return false;
    window->resize(width, height);
    window->show();
    return QTest::qWaitForWindowExposed(window);
}

bool LauncherWindow::loadFullScreen()
{
    appConfig.fullScreen = true;
    if (!loadWindow())
        return false;
    configureWindows(window);
    return QTest::qWaitForWindowExposed(window) && waitUntil([&] { return window->size() == QSize(800, 480); });
}

QQuickItem *LauncherWindow::top() const
{
    return stack->property("currentItem").value<QQuickItem *>();
}

int LauncherWindow::depth() const
{
    return stack->property("depth").toInt();
}

bool LauncherWindow::idle() const
{
    // The extra 50 ms lets the new page settle after the transition. It is skipped when the stack
    // stays busy until the timeout, and the result is then false.
    return waitUntil([&] { return !stack->property("busy").toBool(); }) && (QTest::qWait(50), true);
}

QQuickItem *LauncherWindow::find(const QString &name, QQuickItem *root, const char *property,
                                 const QString &value) const
{
    return findVisible(root ? root : window->contentItem(), name, property, value);
}

QQuickItem *LauncherWindow::card(const QString &container) const
{
    return find(QStringLiteral("homeCard"), top(), "name", container);
}

QString LauncherWindow::cartBarText(const QString &container) const
{
    QQuickItem *c = card(container);
    // The null check matters: find() takes a null root as the whole window and could return
    // another card's bar.
    QQuickItem *bar = c ? find(QStringLiteral("cartBar"), c) : nullptr;
    return bar ? bar->property("label").toString() : QString();
}

QString LauncherWindow::text(const QString &name) const
{
    QQuickItem *item = find(name);
    return item ? item->property("text").toString() : QString();
}

void LauncherWindow::click(QQuickItem *item)
{
    // Aims at the centre in scene coordinates: a 100 by 40 item at (10, 20) is clicked at (60,
    // 40). The item must not be null.
    const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    QTest::qWait(50);
}

void LauncherWindow::scrollIntoView(QQuickItem *item) const
{
    // The one the user scrolls: a list that scrolls with its page is not interactive itself.
    QQuickItem *flick = item->parentItem();
    while (flick && !(flick->inherits("QQuickFlickable") && flick->property("interactive").toBool()))
        flick = flick->parentItem();
    if (!flick)
        return;
    auto *content = flick->property("contentItem").value<QQuickItem *>();
    const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
    const qreal most = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
    flick->setProperty("contentY", std::clamp<qreal>(top - 20, 0, most));
    QTest::qWait(50);
}
