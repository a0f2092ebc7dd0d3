#pragma once

#include "discovery/DnsMessage.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>

#include <functional>
#include <memory>

class QTimer;
class QUdpSocket;

// Opens a UDP socket bound to address:port with address and port reuse, so that it shares the mDNS
// port with other responders and clients on the machine, and with the given multicast TTL.
// Returns nullptr and sets `error` on failure.
QUdpSocket *openMdnsSocket(const QHostAddress &address, quint16 port, int multicastTtl, QObject *parent,
                           QString *error = nullptr);

// A multicast DNS querier for one discovery run. Everything received while it runs is kept, and a
// lookup that the kept records already answer completes at once from them; otherwise it sends the
// query and collects matching answers for the lookup window.
class MdnsClient : public QObject {
    Q_OBJECT
public:
    struct Options {
        quint16 port = 5353;
        int lookupWindowMs = 5000;
        int multicastTtl = 255;
        QHostAddress group = QHostAddress(QStringLiteral("224.0.0.251"));
    };

    explicit MdnsClient(QObject *parent = nullptr);
    explicit MdnsClient(const Options &options, QObject *parent = nullptr);
    ~MdnsClient() override;

    // Binds the socket and joins the group on every multicast-capable IPv4 interface.
    bool start(QString *error = nullptr);
    // Closes the socket; pending lookups are dropped without their callbacks.
    void stop();
    bool isRunning() const { return m_socket != nullptr; }

    using LookupDone = std::function<void(const QList<dns::ResourceRecord> &)>;
    // Answers in the order received, without repeats. `done` always runs from the event loop.
    void lookup(const dns::DnsName &name, quint16 type, LookupDone done);

    const QList<QNetworkInterface> &interfaces() const { return m_interfaces; }

private:
    struct Pending {
        dns::DnsName name;
        quint16 type;
        QList<dns::ResourceRecord> answers;
        LookupDone done;
        QTimer *timer;
        bool collecting;
    };

    void readPending();
    void handleMessage(const dns::DnsMessage &message);
    void remember(const dns::ResourceRecord &rr);
    void sendQuery(const dns::DnsName &name, quint16 type);
    void finish(Pending *pending);
    static bool matches(const dns::ResourceRecord &rr, const dns::DnsName &name, quint16 type);

    Options m_options;
    QUdpSocket *m_socket = nullptr;
    QList<QNetworkInterface> m_interfaces;
    QList<dns::ResourceRecord> m_cache;
    std::vector<std::unique_ptr<Pending>> m_pending;
};
