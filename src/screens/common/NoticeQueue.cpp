/*
 * Runs each notice through two single-shot timers: the show timer ends in dismiss, which hides it
 * and starts the exit timer, and that ends in showNext. The current notice stays set through the
 * exit phase, so its content is still there to slide out.
 */
#include "screens/common/NoticeQueue.h"

NoticeQueue::NoticeQueue(QObject *parent)
    : QObject(parent)
{
    m_showTimer.setSingleShot(true);
    m_exitTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &NoticeQueue::dismiss);
    connect(&m_exitTimer, &QTimer::timeout, this, &NoticeQueue::showNext);
}

void NoticeQueue::setExitMs(int ms)
{
    if (ms == m_exitMs)
        return;
    m_exitMs = ms;
    emit exitMsChanged();
}

void NoticeQueue::post(const Notice &notice)
{
    // The null notice stands for "none shown"; queued, it would end the queue early.
    if (notice.isNull())
        return;
    Notice n = notice;
    if (n.durationMs <= 0)
        n.durationMs = defaultDurationMs;
    m_pending.append(n);
    emit pendingChanged();
    // During the exit phase the current notice is not null, so a new one waits for the exit timer
    // instead of cutting the slide short.
    if (m_current.isNull())
        showNext();
}

void NoticeQueue::dismiss()
{
    // A second dismiss during the exit phase would otherwise restart the exit timer and delay the
    // next notice.
    if (!m_showing)
        return;
    m_showTimer.stop();
    setShowing(false);
    m_exitTimer.start(m_exitMs);
}

void NoticeQueue::clear()
{
    m_showTimer.stop();
    m_exitTimer.stop();
    const bool hadPending = !m_pending.isEmpty();
    m_pending.clear();
    setShowing(false);
    if (!m_current.isNull()) {
        m_current = Notice();
        emit currentChanged();
    }
    if (hadPending)
        emit pendingChanged();
}

void NoticeQueue::showNext()
{
    if (m_pending.isEmpty()) {
        if (!m_current.isNull()) {
            m_current = Notice();
            emit currentChanged();
        }
        return;
    }
    m_current = m_pending.takeFirst();
    emit pendingChanged();
    emit currentChanged();
    setShowing(true);
    m_showTimer.start(m_current.durationMs);
}

void NoticeQueue::setShowing(bool value)
{
    if (value == m_showing)
        return;
    m_showing = value;
    emit showingChanged();
}
