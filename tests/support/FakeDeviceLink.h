#pragma once

#include "device/DeviceLink.h"

#include <QList>
#include <QString>

// A device link without a broker: records what would be published and lets a test play the
// device's side (connection reports and messages).
class FakeDeviceLink : public DeviceLink {
    Q_OBJECT
public:
    struct Publication {
        QString topic;
        QString payload;
        int qos = 2;
        bool retain = false;
        bool operator==(const Publication &) const = default;
    };

    using DeviceLink::DeviceLink;

    QString address() const override { return m_address; }
    void setAddress(const QString &address) override { m_address = address; }
    bool linkUp() const override { return m_up; }
    bool clientConnected() const override { return m_up; }
    // Connects at once unless `refuseConnections` is set.
    void connectLink(std::function<void()> done) override;
    void disconnectLink(std::function<void()> done) override;
    bool publish(const QString &topic, const QString &payload, bool retain = false) override;
    bool publishCommand(const QString &topic, const QString &payload) override;
    RegistryClient *registry() const override { return nullptr; }

    // The device's side.
    void setUp(bool up);
    void deliver(const QString &topic, const QString &message) { emit messageReceived(topic, message); }

    QList<Publication> published;
    int connects = 0;
    int disconnects = 0;
    bool refuseConnections = false;

private:
    QString m_address;
    bool m_up = false;
};
