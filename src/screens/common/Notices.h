#pragma once

#include "screens/common/NoticeQueue.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The one way notices reach the window: bars at the bottom of the page, and floating notices
// over the device panel. The application state's notice requests arrive here.
class Notices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(NoticeQueue *bars READ bars CONSTANT)
    Q_PROPERTY(NoticeQueue *floating READ floating CONSTANT)
    Q_PROPERTY(bool sidePanelShown READ sidePanelShown WRITE setSidePanelShown NOTIFY sidePanelShownChanged)
    Q_PROPERTY(QColor floatingGreen READ floatingGreen CONSTANT)
    Q_PROPERTY(int floatingSlideMs READ floatingSlideMs CONSTANT)
    Q_PROPERTY(Notice none READ none CONSTANT)
public:
    static Notices *instance();
    static Notices *create(QQmlEngine *, QJSEngine *);

    NoticeQueue *bars() { return &m_bars; }
    NoticeQueue *floating() { return &m_floating; }
    bool sidePanelShown() const { return m_sidePanelShown; }
    void setSidePanelShown(bool value);

    // Floating notices go over the device panel and are dropped while no full panel is on screen;
    // every other notice is a bar.
    Q_INVOKABLE void post(const Notice &notice);

    static QColor floatingGreen() { return Notice::floatingGreen(); }
    static int floatingSlideMs() { return 1000; }
    static Notice none() { return {}; }

signals:
    void sidePanelShownChanged();

private:
    // One instance: QML would make its own through a public default constructor.
    explicit Notices(QObject *parent = nullptr);

    NoticeQueue m_bars;
    NoticeQueue m_floating;
    bool m_sidePanelShown = false;
};
