#pragma once

// A window with a page stack that opens the real container detail screen, and the means to look
// at it and tap it as a user would. Shared by the detail screen's integration tests.

#include "DeviceSimulator.h"
#include "TestBroker.h"
#include "TestWindow.h"
#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace detailtest {

using ::waitUntil;

inline const char *kHarnessQml = R"(
import QtQuick
import QtQuick.Controls
import Orvale

ApplicationWindow {
    width: 1280
    height: 800
    visible: true
    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: Rectangle { objectName: "homePage"; color: "white" }
    }
    function openDetail(name) {
        ContainerProvider.catalog.selectedContainer = name
        stack.push(Qt.resolvedUrl("qrc:/Orvale/screens/detail/ContainerDetailScreen.qml"))
    }
}
)";

class Harness {
public:
    Harness()
    {
        window = loadTestWindow(engine, kHarnessQml, QStringLiteral("qrc:/detailtest/Harness.qml"));
        stack = window ? window->findChild<QQuickItem *>(QStringLiteral("pageStack")) : nullptr;
    }

    bool ok() const { return window && stack; }

    void resize(int w, int h)
    {
        window->resize(w, h);
        waitUntil([&] { return window->width() == w && window->height() == h; });
        QTest::qWait(20);
    }

    // Sets the selection, pushes a detail screen and waits for the push to finish.
    QQuickItem *open(const QString &name)
    {
        QMetaObject::invokeMethod(window, "openDetail", Q_ARG(QVariant, name));
        idle();
        return top();
    }

    int depth() const { return stack->property("depth").toInt(); }
    QQuickItem *top() const { return stack->property("currentItem").value<QQuickItem *>(); }
    bool idle() const
    {
        return waitUntil([&] { return !stack->property("busy").toBool(); }) && (QTest::qWait(30), true);
    }

    // The first visible item of that object name under `root` (the top page by default).
    QQuickItem *find(const QString &objectName, QQuickItem *root = nullptr) const
    {
        return findVisible(root ? root : top(), objectName);
    }

    QString text(QQuickItem *item) const { return item ? item->property("text").toString() : QString(); }

    // Scrolls the page's main panel so that the item is in view.
    void reveal(QQuickItem *item)
    {
        QQuickItem *flick = find(QStringLiteral("mainFlickable"));
        if (!flick || !item)
            return;
        const QPointF inContent = item->mapToItem(flick->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        const qreal maxY = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::clamp<qreal>(inContent.y() - 20, 0, maxY));
        QTest::qWait(20);
    }

    void clickAt(QQuickItem *item, QPointF local)
    {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, item->mapToScene(local).toPoint());
        QTest::qWait(20);
    }

    void click(QQuickItem *item)
    {
        reveal(item);
        clickAt(item, QPointF(item->width() / 2, item->height() / 2));
    }

    // A point of a rich text item whose link is `href`; (-1, -1) when the link is not drawn.
    QPointF linkPoint(QQuickItem *textItem, const QString &href) const
    {
        for (qreal y = 2; y < textItem->height(); y += 4) {
            for (qreal x = 2; x < textItem->width(); x += 4) {
                QString link;
                QMetaObject::invokeMethod(textItem, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                          Q_ARG(qreal, y));
                if (link == href)
                    return {x, y};
            }
        }
        return {-1, -1};
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QQuickItem *stack = nullptr;
};

// Starts the broker and the simulator with `options`, gives the launcher's state the shipped catalog
// and connects it to them (the SSH side too when the simulator has one), until `ready` holds as well.
// The caller restores the configuration and the port variables.
inline ::testing::AssertionResult connectToSimulator(TestBroker &broker, DeviceSimulator &sim,
                                                     const QStringList &options, const std::function<bool()> &ready)
{
    if (!broker.start())
        return ::testing::AssertionFailure() << "the broker did not start";
    if (!sim.start(broker.port(), options))
        return ::testing::AssertionFailure() << sim.output().toStdString();
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));
    if (sim.sshPort() != 0)
        qputenv("ORVALE_SSH_PORT", QByteArray::number(sim.sshPort()));
    ContainerProvider *cp = ContainerProvider::instance();
    const ContainerList catalog = shippedCatalog();
    if (catalog.empty())
        return ::testing::AssertionFailure() << "the shipped catalog is empty";
    cp->loadCatalog(catalog);
    ContainerService::_instance()->connect();
    if (!waitUntil([&] { return cp->connected() && ready(); }, 15000))
        return ::testing::AssertionFailure() << "the device did not connect and tell enough";
    return ::testing::AssertionSuccess();
}

// One broker and one simulator with its SSH side (files under root/ of a temporary folder) for a
// whole test suite, the launcher's state connected to them; the configuration and the port
// variables are put back when it stops.
class SshDeviceSuite : public ::testing::Test {
protected:
    // `options` gives the simulator's options beyond its SSH side.
    static ::testing::AssertionResult startDevice(const std::function<QStringList(const DeviceSimulator &)> &options,
                                                  const std::function<bool()> &ready)
    {
        s_saved = appConfig;
        s_broker = new TestBroker;
        s_sim = new DeviceSimulator;
        s_root = new QTemporaryDir;
        const QStringList ssh{QStringLiteral("--ssh-port"), QStringLiteral("0"), QStringLiteral("--ssh-root"),
                              s_root->filePath(QStringLiteral("root"))};
        return connectToSimulator(*s_broker, *s_sim, options(*s_sim) + ssh, ready);
    }
    static void stopDevice()
    {
        ContainerService::_instance()->disconnect();
        delete s_sim;
        delete s_broker;
        delete s_root;
        qunsetenv("ORVALE_MQTT_PORT");
        qunsetenv("ORVALE_SSH_PORT");
        appConfig = s_saved;
    }

    static inline Configmodel s_saved;
    static inline TestBroker *s_broker = nullptr;
    static inline DeviceSimulator *s_sim = nullptr;
    static inline QTemporaryDir *s_root = nullptr;
};

} // namespace detailtest
