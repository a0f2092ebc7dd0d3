#pragma once

class ContainerProvider;
class QQuickWindow;

// ORVALE_PAGE_TOUR=<container>: once the window shows the catalog, every page is pushed and every
// dialog opened in turn through the entry points the screens use, one "opened <name>" line each, and
// the launcher quits: 0 when all opened without a QML warning, 1 otherwise. The package check runs it
// on the installed launcher, so that a QML module missing from the system fails there. <container>
// must have a configuration and API documentation on the device.
void armPageTour(QQuickWindow *window, ContainerProvider *provider);
