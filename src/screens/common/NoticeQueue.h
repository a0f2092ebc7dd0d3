#pragma once

#include "state/Notice.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Transient notices shown one at a time, in the order they were posted. The host that draws
// `current` slides it out while `showing` is false and the next one comes after `exitMs`;
// `current` is the null notice while there is none.
//
// A flood cannot bury the user: device errors posted while an error bar shows (or waits) join it,
// each text once and at most a few lines, the rest counted; a notice equal to one shown or waiting
// is not repeated; and only a few notices wait, the oldest giving way to newer ones.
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
    static constexpr int maxPending = 3;
    // Lines of device errors one bar shows; the others are told as "and N more".
    static constexpr int maxErrorLines = 4;
    // Characters of one error line; a longer one ends in "…".
    static constexpr int maxErrorLineLength = 200;
    // Errors joining a bar keep it up, but not beyond this many times its own duration.
    static constexpr int maxErrorExtension = 3;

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
    // The lines of one device-error bar: each text once, the first few shown.
    struct ErrorLines {
        QStringList shown;
        QSet<QString> seen;
        int more = 0;
        // True when a line was new.
        bool add(const QString &text);
        QString text() const;
    };

    void showNext();
    void setShowing(bool value);

    QList<Notice> m_pending;
    // The lines of the one device-error notice that waits, and of the one shown.
    ErrorLines m_pendingErrors;
    ErrorLines m_currentErrors;
    Notice m_current;
    bool m_showing = false;
    int m_exitMs = 250;
    QTimer m_showTimer;
    QTimer m_exitTimer;
    QElapsedTimer m_shownSince;
};
