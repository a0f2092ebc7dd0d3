#pragma once

#include <QRectF>

#include <string>

class QQuickItem;
class QQuickWindow;

// Checks of what a user meets in the launcher's real window. Each returns one line per fault,
// "" when there is none.

// Controls a finger taps (buttons, check boxes, text fields, links, combo boxes) that are on
// screen within `area` (scene units; the whole window by default), inside `under` when given, and
// shorter than 40 units.
std::string smallControlsIn(QQuickWindow *window, QRectF area = {}, const QQuickItem *under = nullptr);

// Buttons, check boxes, menu items and text fields that a screen reader would find without a name.
std::string unnamedIn(QQuickWindow *window);

// Texts on screen that do not show whole: elided or cut at a line limit inside a control, or
// painted past the window or past the item that clips them.
std::string cutLabelsIn(QQuickWindow *window);
