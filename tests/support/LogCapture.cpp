#include "LogCapture.h"

#include <QMutexLocker>

namespace {
LogCapture *g_capture = nullptr;
}

LogCapture::LogCapture(Kinds kinds)
    : m_kinds(kinds)
{
    Q_ASSERT(!g_capture);
    g_capture = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_capture = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    LogCapture *self = g_capture;
    if (!self)
        return;
    const bool keep = self->m_kinds == AllMessages || (self->m_kinds == DebugOnly && type == QtDebugMsg) ||
                      (self->m_kinds == WarningsOnly && type != QtDebugMsg && type != QtInfoMsg);
    if (keep) {
        QMutexLocker lock(&self->m_mutex);
        self->m_lines << text;
    }
    if (self->m_previous)
        self->m_previous(type, context, text);
}
