#include "ssh/SshControl.h"

#include <QDeadlineTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

qint64 now()
{
    return QDeadlineTimer::current().deadline();
}

} // namespace

void SshControl::setSocket(int fd)
{
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    if (m_aborted && fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void SshControl::releaseSocket()
{
    std::lock_guard lock(m_mutex);
    m_fd = -1;
}

void SshControl::abortLocked(const QString &reason)
{
    if (!m_aborted)
        m_reason = reason;
    m_aborted = true;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

void SshControl::abort(const QString &reason)
{
    std::lock_guard lock(m_mutex);
    abortLocked(reason);
}

bool SshControl::aborted() const
{
    std::lock_guard lock(m_mutex);
    return m_aborted;
}

QString SshControl::reason() const
{
    std::lock_guard lock(m_mutex);
    return m_reason;
}

void SshControl::setDeadline(int ms, const QString &step)
{
    std::lock_guard lock(m_mutex);
    m_deadline = ms > 0 ? now() + ms : 0;
    m_stepMs = ms;
    m_step = step;
}

void SshControl::check(int silenceMs)
{
    std::lock_guard lock(m_mutex);
    if (m_aborted || m_fd < 0)
        return;
    if (m_deadline > 0 && now() >= m_deadline) {
        abortLocked(QStringLiteral("%1 did not end within %2 s").arg(m_step).arg(m_stepMs / 1000.0));
        return;
    }
    if (silenceMs <= 0)
        return;
    // The kernel knows when the device last sent anything, whatever libssh is doing meanwhile.
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_ESTABLISHED &&
        info.tcpi_last_data_recv >= unsigned(silenceMs))
        abortLocked(QStringLiteral("the device sent nothing for %1 s").arg(info.tcpi_last_data_recv / 1000.0));
}

void SshControl::detach()
{
    std::lock_guard lock(m_mutex);
    m_detached = true;
}
