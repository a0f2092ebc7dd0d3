#include "app/FirstFrame.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// What the launcher defers until its first frame waits for a real one, and only once.
TEST(FirstFrame, TurnsDrawnOnceTheWindowPresentedAFrameAndStaysSo)
{
    QQuickWindow window;
    window.resize(200, 100);
    FirstFrame first;
    QSignalSpy drawn(&first, &FirstFrame::drawnChanged);
    first.setWindow(&window);
    EXPECT_EQ(first.window(), &window);
    QTest::qWait(50);
    EXPECT_FALSE(first.drawn()) << "drawn before the window was shown";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.drawn(); }, 5000));
    for (int i = 0; i < 3; ++i) {
        window.update();
        QTest::qWait(30);
    }
    EXPECT_TRUE(first.drawn());
    EXPECT_EQ(drawn.count(), 1);

    // A window handed over later does not take it back.
    QQuickWindow other;
    first.setWindow(&other);
    EXPECT_TRUE(first.drawn());
    EXPECT_EQ(drawn.count(), 1);
}

// In QML: a Loader bound to `drawn` makes its object only after the window's first frame.
TEST(FirstFrame, ALoaderBoundToItMakesItsObjectAfterTheFirstFrame)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Orvale
Window {
    id: w
    width: 200; height: 100
    property alias loader: loader
    FirstFrame { id: first; window: w }
    Loader { id: loader; active: first.drawn; asynchronous: true; sourceComponent: Item { objectName: "late" } }
})",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    QTest::qWait(50);
    EXPECT_FALSE(window->findChild<QQuickItem *>(QStringLiteral("late")));

    window->show();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->findChild<QQuickItem *>(QStringLiteral("late")) != nullptr; }, 5000));
}
