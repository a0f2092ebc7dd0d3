#include "LogCapture.h"

#include "app/MyApp.h"
#include "config/ConfigModel.h"
#include "utils/UserEvent.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Sets the global flag for one scope and puts it back to false even when an assertion leaves the
// test early. Declared before the app, it is destroyed after it.
struct LocalMode {
    explicit LocalMode(bool on) { appConfig.isLocal = on; }
    ~LocalMode() { appConfig.isLocal = false; }
};

} // namespace

TEST(IdleTimer, LocalModeExitsWithZeroAfterIdle)
{
    LocalMode local(true);
    MyApp app;
    app.idleTimeoutMs = 150;
    int status = -1;
    app.exitProcess = [&](int s) { status = s; };
    app.start();
    QTRY_COMPARE_WITH_TIMEOUT(status, 0, 2000);
}

TEST(IdleTimer, OutsideLocalModeNeverExits)
{
    LocalMode local(false);
    MyApp app;
    app.idleTimeoutMs = 50;
    bool exited = false;
    app.exitProcess = [&](int) { exited = true; };
    app.start();
    QTest::qWait(300);
    EXPECT_FALSE(exited);
    EXPECT_FALSE(app.idleTimer()->isActive());
}

TEST(IdleTimer, ActivityRestartsTheTimer)
{
    LocalMode local(true);
    MyApp app;
    app.idleTimeoutMs = 400;
    bool exited = false;
    app.exitProcess = [&](int) { exited = true; };
    app.start();
    QWindow window;
    app.watchWindow(&window);

    // Each wait of 250 ms stays below the 400 ms timeout, and mouse presses alternate with raised
    // user events, so both must restart the timer.
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(250);
        if (i % 2)
            userEvent().raiseEvent();
        else
            QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_FALSE(exited); // 1 s in, but never 400 ms without activity
    QTRY_VERIFY_WITH_TIMEOUT(exited, 2000);
}

TEST(IdleTimer, ResetIsLoggedOncePerTap)
{
    MyApp app;
    app.start();
    QWindow window;
    app.watchWindow(&window);
    LogCapture log;
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(log.count("Reset Timer"), 1);
}
