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
};

// Starts one run in the background and returns it, or nullptr in local mode, where there is no
// discovery. Runs are independent of each other; the caller need not keep the pointer.
DiscoveryRun *serviceDiscovery();
DiscoveryRun *serviceDiscovery(const MdnsClient::Options &options);

// QML access for the device panel's refresh button: DeviceDiscovery.serviceDiscovery().
class DeviceDiscovery : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DeviceDiscovery *instance();
    static DeviceDiscovery *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void serviceDiscovery();

private:
    explicit DeviceDiscovery(QObject *parent = nullptr)
        : QObject(parent)
    {}
};
