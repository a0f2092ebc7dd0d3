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

void NoticeQueue::post(const QVariantMap &notice)
{
    QVariantMap n = notice;
    if (n.value(QStringLiteral("durationMs")).toInt() <= 0)
        n.insert(QStringLiteral("durationMs"), defaultDurationMs);
    m_pending.append(n);
    emit pendingChanged();
    if (m_current.isEmpty())
        showNext();
}

void NoticeQueue::dismiss()
{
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
    if (!m_current.isEmpty()) {
        m_current.clear();
        emit currentChanged();
    }
    if (hadPending)
        emit pendingChanged();
}

void NoticeQueue::showNext()
{
    if (m_pending.isEmpty()) {
        if (!m_current.isEmpty()) {
            m_current.clear();
            emit currentChanged();
        }
        return;
    }
    m_current = m_pending.takeFirst().toMap();
    emit pendingChanged();
    emit currentChanged();
    setShowing(true);
    m_showTimer.start(m_current.value(QStringLiteral("durationMs")).toInt());
}

void NoticeQueue::setShowing(bool value)
{
    if (value == m_showing)
        return;
    m_showing = value;
    emit showingChanged();
}
