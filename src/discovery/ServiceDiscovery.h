#pragma once

#include "discovery/MdnsClient.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

inline constexpr char deviceServiceType[] = "_device_info._tcp.local";
inline constexpr char deviceTxtMarker[] = "tarsic.orvale";

// One discovery run: PTR for the device service, then SRV, TXT and A per instance, one lookup after
// another. Each device that carries the marker and has an IPv4 address is fired on
// onDnsSDDiscovered. The run emits finished() at its end and then deletes itself.
class DiscoveryRun : public QObject {
    Q_OBJECT
public:
    explicit DiscoveryRun(const MdnsClient::Options &options, QObject *parent = nullptr);

    void start();

    // The name shown for a service instance: the instance name without the service type.
    static QString entryName(const dns::DnsName &instance);
    // Whether TXT strings, joined with line breaks, begin with the marker.
    static bool hasMarker(const QList<QByteArray> &texts);

    // Devices this run has reported so far.
    int found() const { return m_found; }

signals:
    void finished();

private:
    void nextInstance();
    void nextService();
    void end();

    MdnsClient *m_client;
    QList<dns::ResourceRecord> m_instances;
    QList<dns::ResourceRecord> m_services;
    dns::DnsName m_instance;
    int m_found = 0;
};

// Starts one run in the background and returns it, or nullptr in local mode, where there is no
// discovery. Runs are independent of each other; the caller need not keep the pointer.
DiscoveryRun *serviceDiscovery();
DiscoveryRun *serviceDiscovery(const MdnsClient::Options &options);

// QML access for the device panel's refresh button: DeviceDiscovery.serviceDiscovery(), and what
// the runs, whoever started them, are doing.
class DeviceDiscovery : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // While at least one run is under way.
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // The latest run that ended found no device.
    Q_PROPERTY(bool foundNothing READ foundNothing NOTIFY foundNothingChanged)
public:
    static DeviceDiscovery *instance();
    static DeviceDiscovery *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void serviceDiscovery();

    bool running() const { return m_runs > 0; }
    bool foundNothing() const { return m_foundNothing; }
    // Every run is counted from its start to its end.
    void track(DiscoveryRun *run);

signals:
    void runningChanged();
    void foundNothingChanged();

private:
    explicit DeviceDiscovery(QObject *parent = nullptr)
        : QObject(parent)
    {}

    int m_runs = 0;
    bool m_foundNothing = false;
};
