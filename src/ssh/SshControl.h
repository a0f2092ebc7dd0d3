#pragma once

#include <QString>

#include <mutex>

// What a session, its worker thread and the session's watchdog share. Blocking libssh calls on the
// worker cannot be interrupted, but shutting the session's socket down makes each of them return at
// once: that is how a deadline, a silent device or a closed page ends a step without anyone waiting
// for the worker. Outlives whichever side goes first.
class SshControl {
public:
    // The worker's socket, once made; released before libssh closes it, so that a late abort never
    // reaches a descriptor that meanwhile belongs to someone else.
    void setSocket(int fd);
    void releaseSocket();

    // Ends every step of the session, now and later; the first reason is kept.
    void abort(const QString &reason);
    bool aborted() const;
    QString reason() const;

    // The step under way must end within ms from now (0: no limit); `step` names it in the reason.
    void setDeadline(int ms, const QString &step);
    // Aborts when the step ran out of time, or when nothing at all came from the device for
    // silenceMs. Called on the session's thread.
    void check(int silenceMs);

    // Results are only delivered while the session is there to take them.
    template<typename F> void deliver(F &&f)
    {
        std::lock_guard lock(m_mutex);
        if (!m_detached)
            f();
    }
    void detach();

private:
    void abortLocked(const QString &reason);

    mutable std::mutex m_mutex;
    int m_fd = -1;
    bool m_aborted = false;
    bool m_detached = false;
    QString m_reason;
    qint64 m_deadline = 0;
    int m_stepMs = 0;
    QString m_step;
};
