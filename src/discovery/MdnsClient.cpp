/*
 * Looks up DNS records by multicast on the local network and caches what responses announce. start
 * opens one UDP socket and joins the group on every suitable interface; lookup then answers from
 * the cache or sends a query and collects matching records until its timer fires. Incoming
 * datagrams go through readPending and handleMessage to remember, which updates the cache and the
 * lookups still collecting. finish hands over the answers, and everything is driven by the event
 * loop.
 */
#include "discovery/MdnsClient.h"
#include "utils/Logging.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace dns;

// Builds the socket with system calls because the options must be set before bind, then passes the
// descriptor to a QUdpSocket owned by parent. On failure it returns null and, if error is not
// null, fills in the reason.
QUdpSocket *openMdnsSocket(const QHostAddress &address, quint16 port, int multicastTtl, QObject *parent, QString *error)
{
    auto fail = [error](const QString &what, int fd) -> QUdpSocket * {
        // errno is read before the descriptor is closed, as close may change it.
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    };
    bool ok = false;
    const quint32 ip = address.toIPv4Address(&ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("not an IPv4 address: ") + address.toString();
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("socket"), fd);
    const int one = 1;
    // With both reuse options set before bind, the port can be shared with other mDNS programs on
    // the host that set them too.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return fail(QStringLiteral("SO_REUSEADDR"), fd);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
        return fail(QStringLiteral("SO_REUSEPORT"), fd);
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &multicastTtl, sizeof multicastTtl) != 0)
        return fail(QStringLiteral("IP_MULTICAST_TTL"), fd);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(ip);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) != 0)
        return fail(QStringLiteral("bind to %1:%2").arg(address.toString()).arg(port), fd);
    auto *socket = new QUdpSocket(parent);
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        if (error)
            *error = socket->errorString();
        delete socket;
        ::close(fd);
        return nullptr;
    }
    return socket;
}

MdnsClient::MdnsClient(QObject *parent)
    : MdnsClient(Options{}, parent)
{}

MdnsClient::MdnsClient(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{}

MdnsClient::~MdnsClient()
{
    stop();
}

bool MdnsClient::start(QString *error)
{
    // Starting again drops the old socket, the pending lookups and the cache, so no record from
    // the earlier run answers a new lookup.
    stop();
    m_cache.clear();
    m_socket = openMdnsSocket(QHostAddress(QHostAddress::AnyIPv4), m_options.port, m_options.multicastTtl, this, error);
    if (!m_socket)
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &MdnsClient::readPending);
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            !(flags & QNetworkInterface::CanMulticast) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        bool hasIPv4 = false;
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            hasIPv4 = hasIPv4 || entry.ip().protocol() == QAbstractSocket::IPv4Protocol;
        if (!hasIPv4)
            continue;
        // A failed join is only logged and the interface left out of m_interfaces, so no query is
        // sent on it. start fails only when no interface remains.
        if (m_socket->joinMulticastGroup(m_options.group, iface))
            m_interfaces.append(iface);
        else
            qCWarning(lcDiscovery).noquote() << "mDNS: cannot join" << m_options.group.toString() << "on"
                                             << iface.name() << ":" << m_socket->errorString();
    }
    if (m_interfaces.isEmpty()) {
        if (error)
            *error = QStringLiteral("no multicast-capable IPv4 interface");
        stop();
        return false;
    }
    return true;
}

// Pending lookups are dropped without their callbacks being called, and their timers are deleted
// so that none can fire later. The cache is kept, so a lookup after stop can still be answered
// from it. Calling this twice does no harm, as the lists are then empty and the socket null.
void MdnsClient::stop()
{
    for (auto &pending : m_pending)
        delete pending->timer;
    m_pending.clear();
    m_interfaces.clear();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->close();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
}

bool MdnsClient::matches(const ResourceRecord &rr, const DnsName &name, quint16 type)
{
    return rr.type == type && rr.name == name;
}

// Calls done exactly once unless stop comes first, with an empty list when nothing was found. A
// lookup that has to collect waits for the whole window even after a first answer, since several
// hosts may respond.
void MdnsClient::lookup(const DnsName &name, quint16 type, LookupDone done)
{
    auto pending = std::make_unique<Pending>();
    pending->name = name;
    pending->type = type;
    pending->done = std::move(done);
    for (const ResourceRecord &rr : std::as_const(m_cache))
        if (matches(rr, name, type))
            pending->answers.append(rr);
    pending->timer = new QTimer(this);
    pending->timer->setSingleShot(true);
    pending->timer->setTimerType(Qt::PreciseTimer);
    // The object keeps its address when its owning pointer is moved, so the raw pointer identifies
    // this lookup for finish.
    Pending *raw = pending.get();
    connect(pending->timer, &QTimer::timeout, this, [this, raw] { finish(raw); });
    // Known answers end the lookup at once; so does a stopped client, with nothing.
    const bool collect = pending->answers.isEmpty() && m_socket;
    pending->collecting = collect;
    // A delay of 0 still goes through the event loop, so done does not run before lookup has
    // returned.
    pending->timer->start(collect ? m_options.lookupWindowMs : 0);
    m_pending.push_back(std::move(pending));
    if (collect)
        sendQuery(name, type);
}

void MdnsClient::finish(Pending *pending)
{
    auto it = std::find_if(m_pending.begin(), m_pending.end(), [pending](const auto &p) { return p.get() == pending; });
    if (it == m_pending.end())
        return;
    // Ownership leaves m_pending before the callback runs, so a stop or a new lookup made there
    // can change the list without destroying the answers being passed.
    std::unique_ptr<Pending> owned = std::move(*it);
    m_pending.erase(it);
    owned->timer->deleteLater();
    // The callback may start further lookups or stop the client; nothing of ours is touched after it.
    owned->done(owned->answers);
}

void MdnsClient::sendQuery(const DnsName &name, quint16 type)
{
    const QByteArray packet = DnsMessage::query(name, type).encode();
    if (packet.isEmpty()) {
        qCWarning(lcDiscovery).noquote() << "mDNS: cannot encode a query for" << name.toString();
        return;
    }
    for (const QNetworkInterface &iface : std::as_const(m_interfaces)) {
        // A multicast datagram leaves through one interface only, so the socket is switched to
        // each joined interface in turn and the same packet is sent again. A failed send is logged
        // and the others still go out.
        m_socket->setMulticastInterface(iface);
        if (m_socket->writeDatagram(packet, m_options.group, m_options.port) != packet.size())
            qCWarning(lcDiscovery).noquote()
                << "mDNS: query not sent on" << iface.name() << ":" << m_socket->errorString();
    }
}

void MdnsClient::readPending()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        const std::optional<DnsMessage> message = DnsMessage::decode(datagram.data());
        if (!message) {
            qCWarning(lcDiscovery).noquote()
                << "mDNS: dropped malformed packet from" << datagram.senderAddress().toString();
            // One bad packet does not end the loop; the datagrams queued behind it are still read.
            continue;
        }
        // Queries carry known answers of other hosts, not facts; other opcodes and error codes are
        // to be ignored by every mDNS host.
        if (message->isResponse() && message->opcode() == 0 && message->rcode() == 0)
            handleMessage(*message);
    }
}

void MdnsClient::handleMessage(const DnsMessage &message)
{
    // The additional section counts as well, because responders put related records there, such as
    // the SRV and A records that go with a PTR. Authority records are passed over.
    for (const auto *section : {&message.answers, &message.additionals})
        for (const ResourceRecord &rr : *section)
            if (rr.rrClass == ClassIN)
                remember(rr);
}

void MdnsClient::remember(const ResourceRecord &rr)
{
    auto same = [&rr](const ResourceRecord &other) { return other.sameRecord(rr); };
    if (rr.ttl == 0) {
        // A goodbye: the record is withdrawn.
        m_cache.removeIf(same);
        return;
    }
    // The same record often arrives more than once, for example over two interfaces; the cache and
    // each lookup take it a single time.
    if (std::none_of(m_cache.cbegin(), m_cache.cend(), same))
        m_cache.append(rr);
    // Lookups answered from the cache have collecting false, so their answers stay as they were
    // when lookup was called.
    for (auto &pending : m_pending)
        if (pending->collecting && matches(rr, pending->name, pending->type) &&
            std::none_of(pending->answers.cbegin(), pending->answers.cend(), same))
            pending->answers.append(rr);
}
