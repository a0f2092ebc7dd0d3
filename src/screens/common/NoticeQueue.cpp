#include "screens/common/NoticeQueue.h"

#include <algorithm>

namespace {

constexpr qsizetype kMaxSeenErrors = 1000;

// The error texts of a device-error notice: one per line that starts with the bullet; a text that
// holds line breaks itself goes on over the lines that follow.
QStringList errorTexts(const QString &text)
{
    static const QString bullet = QStringLiteral("• ");
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (out.isEmpty() || line.startsWith(bullet))
            out.append(line);
        else
            out.last() += QLatin1Char('\n') + line;
    }
    return out;
}

} // namespace

bool NoticeQueue::ErrorLines::add(const QString &text)
{
    if (seen.contains(text))
        return false;
    // Past this many different texts each one is only counted; the set stays bounded.
    if (seen.size() < kMaxSeenErrors)
        seen.insert(text);
    if (shown.size() < maxErrorLines) {
        shown.append(text.size() > maxErrorLineLength ? text.left(maxErrorLineLength - 1) + QChar(0x2026) : text);
    } else {
        ++more;
    }
    return true;
}

QString NoticeQueue::ErrorLines::text() const
{
    QString out = shown.join(QLatin1Char('\n'));
    if (more > 0)
        out += QStringLiteral("\nand %1 more").arg(more);
    return out;
}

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

    if (n.kind == Notice::Kind::DeviceErrors) {
        const QStringList texts = errorTexts(n.text);
        if (m_showing && m_current.kind == Notice::Kind::DeviceErrors) {
            bool added = false;
            for (const QString &t : texts)
                added = m_currentErrors.add(t) || added;
            if (!added)
                return;
            m_current.text = m_currentErrors.text();
            emit currentChanged();
            // Long enough to read what joined, yet a stream of errors does not hold the bar for ever.
            const qint64 left = qint64(m_current.durationMs) * maxErrorExtension - m_shownSince.elapsed();
            m_showTimer.start(int(std::clamp<qint64>(left, 0, m_current.durationMs)));
            return;
        }
        for (Notice &waiting : m_pending) {
            if (waiting.kind != Notice::Kind::DeviceErrors)
                continue;
            for (const QString &t : texts)
                m_pendingErrors.add(t);
            waiting.text = m_pendingErrors.text();
            return;
        }
        m_pendingErrors = ErrorLines();
        for (const QString &t : texts)
            m_pendingErrors.add(t);
        n.text = m_pendingErrors.text();
    } else if ((m_showing && m_current == n) || m_pending.contains(n)) {
        return;
    }

    if (m_pending.size() >= maxPending) {
        // The oldest waiting notice gives way: what happened last matters most.
        if (m_pending.first().kind == Notice::Kind::DeviceErrors && n.kind != Notice::Kind::DeviceErrors)
            m_pendingErrors = ErrorLines();
        m_pending.removeFirst();
    }
    m_pending.append(n);
    emit pendingChanged();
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
    m_pendingErrors = ErrorLines();
    m_currentErrors = ErrorLines();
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
    if (m_current.kind == Notice::Kind::DeviceErrors) {
        m_currentErrors = std::move(m_pendingErrors);
        m_pendingErrors = ErrorLines();
    }
    emit pendingChanged();
    emit currentChanged();
    setShowing(true);
    m_shownSince.start();
    m_showTimer.start(m_current.durationMs);
}

void NoticeQueue::setShowing(bool value)
{
    if (value == m_showing)
        return;
    m_showing = value;
    emit showingChanged();
}
