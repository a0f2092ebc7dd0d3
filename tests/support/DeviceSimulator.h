#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <utility>

// Runs the event loop until the condition holds; false when the time runs out first.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);

// tools/device-sim playing one device on a broker, in a folder of its own. Its command log is the
// device-side record of what the launcher sent.
class DeviceSimulator {
public:
    DeviceSimulator() = default;
    DeviceSimulator(const DeviceSimulator &) = delete;
    DeviceSimulator &operator=(const DeviceSimulator &) = delete;
    ~DeviceSimulator();

    // Starts it and waits until it is ready; extra arguments go to the simulator (profile, registry, ...).
    bool start(quint16 mqttPort, const QStringList &extraArguments = {});
    void stop();

    // A path inside the simulator's own folder, for profiles and catalogs the test writes.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // Every command the device received, in order: (topic, payload).
    QList<std::pair<QString, QString>> commands() const;
    // The same as "topic payload" lines.
    QStringList commandLines() const;
    QString output() const;
    // Base URL of its registry, when it runs one.
    QString registryUrl() const { return m_registryUrl; }
    // Port of its SSH service, when it runs one (--ssh-port).
    quint16 sshPort() const { return m_sshPort; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_registryUrl;
    quint16 m_sshPort = 0;
};
