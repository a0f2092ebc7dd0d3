#include "app/WindowSetup.h"

#include "config/ConfigModel.h"

#include <QQuickWindow>

namespace {

void prepareFullScreen(QQuickWindow *window)
{
    if (window->windowStates() & (Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized))
        window->setWindowStates(Qt::WindowNoState);
    window->resize(800, 480);
    window->showFullScreen();
}

} // namespace

void configureWindows(QQuickWindow *window)
{
    if (!window)
        return;
    if (!appConfig.fullScreen) {
        window->show();
        return;
    }
    // Landscape is what the layout wants, and the device's screen stands that way. Nothing on this
    // platform turns the picture, so the content is reported in the screen's own orientation: any
    // other value makes the popup layer of Qt Quick Controls turn every popup against the window.
    window->reportContentOrientationChange(Qt::PrimaryOrientation);
    if (!appConfig.windowManagerWait) {
        prepareFullScreen(window);
        return;
    }
    // Let the window manager map the window before it is resized and made full screen.
    window->show();
    if (window->isExposed()) {
        prepareFullScreen(window);
        return;
    }
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [window] { prepareFullScreen(window); }, Qt::SingleShotConnection);
}
