// The floor for bench_startup: a Qt Quick Controls window with one button, started as the launcher
// starts (same style, same window size), printing the same figures at its first frame and quitting.
#include "utils/ProcessStats.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <atomic>
#include <ctime>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

constexpr char kWindow[] = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: Math.min(1600, Screen.desktopAvailableWidth)
    height: Math.min(1000, Screen.desktopAvailableHeight)
    visible: true
    Button { anchors.centerIn: parent; text: "Bare" }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(QByteArray(kWindow));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    // Timed on the render thread as the frame goes out, as the launcher does.
    auto reported = std::make_shared<std::atomic_bool>(false);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [reported] {
            if (reported->exchange(true))
                return;
            std::cout << "first-frame-ms " << msSinceProcessStart() << "\nvmhwm-kb " << peakResidentKb().constData()
                      << std::endl;
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return app.exec();
}
