#pragma once

#include <QObject>
#include <QString>

#include <functional>

class RegistryClient;

// What the application state needs from the link to the device's broker. The real one is
// ContainerService; tests use a fake that records what would be published.
class DeviceLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceLink() override = default;

    // The address the next connection goes to.
    virtual QString address() const = 0;
    virtual void setAddress(const QString &address) = 0;
    // True between the link's connected and disconnected reports.
    virtual bool linkUp() const = 0;
    // True while the client itself reports the connected state.
    virtual bool clientConnected() const = 0;
    // `done` runs when the attempt has ended, whatever its outcome.
    virtual void connectLink(std::function<void()> done) = 0;
    // `done` runs once the link has closed, at once when there was nothing to close.
    virtual void disconnectLink(std::function<void()> done) = 0;
    // QoS 2. False when nothing was handed to the client.
    virtual bool publish(const QString &topic, const QString &payload, bool retain = false) = 0;
    // Published only while connected, never retained. Returns whether it was sent.
    virtual bool publishCommand(const QString &topic, const QString &payload) = 0;
    // The registry side (catalog, bundles, build number); may be null.
    virtual RegistryClient *registry() const = 0;

signals:
    void messageReceived(const QString &topic, const QString &message);
    void connectionChanged(bool connected);
    void connectingChanged(bool connecting);
};
