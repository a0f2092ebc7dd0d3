#pragma once

#include <QQmlApplicationEngine>
#include <QString>

class DeviceSimulator;
class QQuickItem;
class QQuickWindow;

// Points the launcher at the simulator: a registry list in `homePath` naming its registry, HOME,
// APP_BUNDLE and the broker port in the environment, automatic connection to 127.0.0.1 and the
// simulator's version file in the configuration. The caller restores HOME and the configuration.
bool pointLauncherAtSimulator(const QString &homePath, const DeviceSimulator &sim, quint16 mqttPort);

// The launcher's own window (Main.qml) and the means to look at it and tap it.
class LauncherWindow {
public:
    // Loads and shows the window at that size; false when it does not load or never shows.
    bool load(int width = 1600, int height = 1000);
    // Loads it as the launcher does on the device itself: the window set up with `fullScreen` on.
    // False when it does not load, never shows, or does not end up 800 x 480.
    bool loadFullScreen();
    // The page on top of the page stack and the stack's depth.
    QQuickItem *top() const;
    int depth() const;
    // Waits until the page stack has finished its transition.
    bool idle() const;

    // The first visible item of that name under `root` (the whole window by default), optionally
    // with `property` equal to `value`.
    QQuickItem *find(const QString &name, QQuickItem *root = nullptr, const char *property = nullptr,
                     const QString &value = {}) const;
    // The home card of a container on the top page, and the text of its cart bar ("" when none).
    QQuickItem *card(const QString &container) const;
    QString cartBarText(const QString &container) const;
    // The text of the first visible item of that name anywhere in the window, "" when none.
    QString text(const QString &name) const;
    void click(QQuickItem *item);
    // Scrolls the nearest Flickable around `item` so that the item's top shows.
    void scrollIntoView(QQuickItem *item) const;

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    QQuickItem *stack = nullptr;

private:
    bool loadWindow();
};
