#pragma once

class QQuickWindow;

// Shows the window; in full-screen mode at 800x480, landscape, full screen.
void configureWindows(QQuickWindow *window);
