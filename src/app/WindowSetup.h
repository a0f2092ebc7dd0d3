#pragma once

class QQuickWindow;

// Shows the window; in full-screen mode at 800x480, full screen, content upright on the screen.
void configureWindows(QQuickWindow *window);
