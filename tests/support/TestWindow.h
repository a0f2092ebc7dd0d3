#pragma once

#include "catalog/ContainerModel.h"

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

// The launcher's look for test windows: the shipped images, the Material style, the icon fonts.
void prepareTestLook();

// Loads a window written in QML with the module importable, and waits until it is shown.
// Null when it does not load or never shows.
QQuickWindow *loadTestWindow(QQmlApplicationEngine &engine, const char *qml, const QString &url);

// The shipped catalog, read by the real loader.
ContainerList shippedCatalog();
