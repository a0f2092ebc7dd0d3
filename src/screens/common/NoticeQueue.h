#pragma once

#include "screens/common/Notice.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Transient notices shown one at a time, in the order they were posted. The host that draws
// `current` slides it out while `showing` is false and the next one comes after `exitMs`;
// `current` is the null notice while there is none.
class NoticeQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Notice current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
    Q_PROPERTY(int pending READ pending NOTIFY pendingChanged)
    Q_PROPERTY(int exitMs READ exitMs WRITE setExitMs NOTIFY exitMsChanged)
public:
    explicit NoticeQueue(QObject *parent = nullptr);

    static constexpr int defaultDurationMs = 4000;

    Notice current() const { return m_current; }
    bool showing() const { return m_showing; }
    int pending() const { return int(m_pending.size()); }
    int exitMs() const { return m_exitMs; }
    void setExitMs(int ms);

    // A notice without a positive durationMs gets the default 4 seconds; the null notice is ignored.
    Q_INVOKABLE void post(const Notice &notice);
    // Hides the current notice now (a swipe); the next one follows as after its time.
    Q_INVOKABLE void dismiss();
    // Drops everything at once.
    Q_INVOKABLE void clear();

signals:
    void currentChanged();
    void showingChanged();
    void pendingChanged();
    void exitMsChanged();

private:
    void showNext();
    void setShowing(bool value);

    QList<Notice> m_pending;
    Notice m_current;
    bool m_showing = false;
    int m_exitMs = 250;
    QTimer m_showTimer;
    QTimer m_exitTimer;
};
