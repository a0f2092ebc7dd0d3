#pragma once

#include "catalog/ContainerModel.h"

#include <QString>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

// The launcher's look for test windows: the shipped images, the Material style, the icon fonts.
void prepareTestLook();

// Loads a window written in QML with the module importable, and waits until it is shown.
// Null when it does not load or never shows.
QQuickWindow *loadTestWindow(QQmlApplicationEngine &engine, const char *qml, const QString &url);

// The home screen (startDownloads off) in a 1400 x 1000 window, in a page stack named "pageStack";
// with `notices`, the window's notices over it. Null when it does not load or never shows.
QQuickWindow *loadHomeWindow(QQmlApplicationEngine &engine, bool notices = false);

// The first visible item of that object name under `root`, optionally with `property` equal to
// `value`; null when there is none.
QQuickItem *findVisible(QQuickItem *root, const QString &name, const char *property = nullptr,
                        const QString &value = {});

// The shipped catalog, read by the real loader.
ContainerList shippedCatalog();
