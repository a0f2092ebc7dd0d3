#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

// One device found on the local network.
struct DnsSDEntry {
    QString name;
    QString address;

    QString toString() const { return name + QLatin1Char(':') + address; }
    bool operator==(const DnsSDEntry &o) const { return name == o.name && address == o.address; }
};
Q_DECLARE_METATYPE(DnsSDEntry)

// The global "device discovered" event. Subscribers connect to `discovered`; direct connections run
// in the order they were made.
class DnsSDDiscoveredEvent : public QObject {
    Q_OBJECT
public:
    static DnsSDDiscoveredEvent *instance();

    void fire(const DnsSDEntry &entry) { emit discovered(entry); }

signals:
    void discovered(const DnsSDEntry &entry);

private:
    explicit DnsSDDiscoveredEvent(QObject *parent = nullptr)
        : QObject(parent)
    {}
};

inline DnsSDDiscoveredEvent &onDnsSDDiscovered()
{
    return *DnsSDDiscoveredEvent::instance();
}
