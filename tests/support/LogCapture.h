#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Collects the text of every log message written while it lives (debug messages only, or warnings
// and worse only, when asked), and passes each on to the handler it replaced. One at a time.
class LogCapture {
public:
    enum Kinds { AllMessages, DebugOnly, WarningsOnly };
    explicit LogCapture(Kinds kinds = AllMessages);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // The lines so far; safe while other threads write to the log.
    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    qsizetype count(const QString &line) const { return lines().count(line); }
    QStringList filter(const QString &part) const { return lines().filter(part); }
    void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    Kinds m_kinds;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
