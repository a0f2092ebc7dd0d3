#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

// Turns `drawn` true once the window has presented its first frame, so that parts nobody sees on it
// (dialogs, popups) can be made afterwards instead of delaying it. Stays true for good.
class FirstFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)
public:
    using QObject::QObject;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    bool drawn() const { return m_drawn; }

signals:
    void windowChanged();
    void drawnChanged();

private:
    void markDrawn();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_swapped;
    bool m_drawn = false;
};
