#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest gap in ms between ticks of a 1 ms timer on the GUI thread from `start` until the
// function it was handed is called (and `settleMs` more, for what the window does in answer), or
// until `timeoutMs` passed.
inline double longestGuiStallMs(const std::function<void(std::function<void()> finished)> &start, int settleMs = 0,
                                int timeoutMs = 120000)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, worst = 0;
    bool done = false;
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
        if (done)
            loop.quit();
    });
    QTimer settle;
    settle.setSingleShot(true);
    settle.setInterval(settleMs);
    QObject::connect(&settle, &QTimer::timeout, [&] { done = true; });
    QTimer::singleShot(timeoutMs, &loop, [&] { loop.quit(); });
    probe.start();
    last = clock.nsecsElapsed();
    start([&] { settle.start(); });
    if (!done)
        loop.exec();
    return double(worst) / 1e6;
}
