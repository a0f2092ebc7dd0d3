#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real mosquitto broker on a free loopback port, private to one test.
class TestBroker {
public:
    TestBroker();
    ~TestBroker();
    bool start();
    // Lines added to the broker's configuration at the next start.
    void setExtraConfig(const QString &lines) { m_extraConfig = lines; }
    // Stops the broker and starts it again on the same port; the log file keeps growing.
    bool restart();
    void stop();
    quint16 port() const { return m_port; }
    // The broker's own log (log_type all): connections, flags, subscriptions.
    QString log() const;
    bool waitForLog(const QString &needle, int timeoutMs = 5000) const;

private:
    bool launch();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_extraConfig;
};

quint16 freeLoopbackPort();
