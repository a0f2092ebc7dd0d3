#include "device/MqttClient.h"
#include "device/MqttPacket.h"
#include "utils/Logging.h"

#include <QHostInfo>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

#include <algorithm>

namespace {

// Control packet types (first byte, high nibble) of MQTT 3.1.1.
enum : quint8 {
    CONNECT = 1,
    CONNACK = 2,
    PUBLISH = 3,
    PUBACK = 4,
    PUBREC = 5,
    PUBREL = 6,
    PUBCOMP = 7,
    SUBSCRIBE = 8,
    SUBACK = 9,
    UNSUBACK = 11,
    PINGREQ = 12,
    PINGRESP = 13,
    DISCONNECT = 14,
};

// MQTT sends integers high byte first: 1883 is 0x075B and goes out as 07 5B.
void appendUint16(QByteArray &out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void appendString(QByteArray &out, const QByteArray &utf8)
{
    // The prefix counts UTF-8 bytes, not characters, and holds 16 bits, so a string passed here
    // must not exceed 65535 bytes.
    appendUint16(out, quint16(utf8.size()));
    out.append(utf8);
}

using MqttPacket::readUint16;

QByteArray packetIdBody(quint16 id)
{
    QByteArray body;
    appendUint16(body, id);
    return body;
}

QString connackText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("Connection Refused: unacceptable protocol version.");
    case 2:
        return QStringLiteral("Connection Refused: identifier rejected.");
    case 3:
        return QStringLiteral("Connection Refused: broker unavailable.");
    case 4:
        return QStringLiteral("Connection Refused: bad user name or password.");
    case 5:
        return QStringLiteral("Connection Refused: not authorised.");
    default:
        return QStringLiteral("Connection Refused: unknown reason %1.").arg(code);
    }
}

} // namespace

MqttClient::MqttClient(const QString &host, quint16 port, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
{
    for (QTimer *t : {&m_attemptTimer, &m_retryTimer, &m_pingTimer, &m_pingResponse})
        t->setTimerType(Qt::PreciseTimer);
    m_attemptTimer.setSingleShot(true);
    connect(&m_attemptTimer, &QTimer::timeout, this, &MqttClient::onAttemptTimeout);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MqttClient::startAttempt);
    m_pingTimer.setSingleShot(true);
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        // The timer can still be running from before a requested disconnect, when no ping may
        // follow the DISCONNECT packet.
        if (m_state != State::Connected)
            return;
        sendPacket(PINGREQ << 4, {});
        // Any byte from the broker answers; brokers allow one and a half keep-alive periods too.
        if (!m_pingResponse.isActive())
            m_pingResponse.start(m_keepAlive * 1500);
    });
    m_pingResponse.setSingleShot(true);
    // A peer that vanished without closing TCP raises no socket error, so silence takes the same
    // path as a broken socket.
    connect(&m_pingResponse, &QTimer::timeout, this,
            [this] { onSocketGone(QStringLiteral("Nothing received from the broker after the keep-alive ping")); });
}

MqttClient::~MqttClient()
{
    cancelLookup();
    // Queued signals are discarded, so a client deleted with events pending reports nothing more.
    m_events.clear();
    dropSocket();
}

void MqttClient::connectToBroker()
{
    m_following = false;
    cancelLookup();
    m_retryTimer.stop();
    m_attemptTimer.stop();
    dropSocket();
    m_attempt = 0;
    m_backoffMs = 0;
    m_state = State::Connecting;
    startAttempt();
}

// Returns true when a disconnected signal is still to come, which is what tells the caller whether
// to wait.
bool MqttClient::disconnectFromBroker()
{
    switch (m_state) {
    case State::Connected:
        // Set before the socket is closed, so that its closing is taken as requested and not as a
        // loss that starts a reconnection.
        m_state = State::Disconnecting;
        sendPacket(DISCONNECT << 4, {});
        // A close that cannot finish (the peer stopped reading) must not hold the state forever.
        m_attemptTimer.start(m_attemptTimeoutMs);
        m_socket->disconnectFromHost();
        return true;
    case State::Connecting:
    case State::Reconnecting: {
        const bool firstConnection = m_state == State::Connecting;
        cancelLookup();
        m_retryTimer.stop();
        m_attemptTimer.stop();
        dropSocket();
        m_state = State::Idle;
        // A first connection owes its caller a result. While reconnecting, the loss has already
        // been reported through autoReconnecting, so cancelling stays silent.
        if (firstConnection)
            post([this] { emit connectFailed(QStringLiteral("Connection attempt cancelled")); });
        return false;
    }
    case State::Disconnecting:
        return true;
    case State::Idle:
        return false;
    }
    return false;
}

// May be called in any state: the topic is remembered and handleConnack() sends it with each new
// session. A changed QoS clears the sent mark, so the broker gets the topic again with the new
// level.
void MqttClient::subscribe(const QString &topic, int qos)
{
    auto it =
        std::find_if(m_subscriptions.begin(), m_subscriptions.end(), [&](const auto &s) { return s.first == topic; });
    if (it == m_subscriptions.end()) {
        m_subscriptions.emplace_back(topic, qos);
    } else if (it->second != qos) {
        it->second = qos;
        m_sentThisSession.remove(topic);
    }
    // The subscriptions restored on reconnection are not sent a second time.
    if (m_state == State::Connected && !m_sentThisSession.contains(topic))
        sendSubscribe(topic, qos);
}

bool MqttClient::publish(const QString &topic, const QByteArray &payload, int qos, bool retain)
{
    // The broker drops a client that publishes to an empty or wildcard topic.
    if (m_state != State::Connected || topic.isEmpty() || topic.contains(QLatin1Char('+')) ||
        topic.contains(QLatin1Char('#')) || qos < 0 || qos > 2)
        return false;
    QByteArray body;
    appendString(body, topic.toUtf8());
    if (qos > 0) {
        const quint16 id = nextPacketId();
        appendUint16(body, id);
        // Reserves the id until the broker acknowledges it. The payload is not kept, so a message
        // cut off by a lost connection is not sent again, and true means handed to the socket, not
        // delivered.
        m_outbound.insert(id, qos);
    }
    body.append(payload);
    // The flag bits sit below the type: a retained QoS 2 message gives 0x30 | 0x04 | 0x01 = 0x35.
    sendPacket(quint8((PUBLISH << 4) | (qos << 1) | (retain ? 1 : 0)), body);
    return true;
}

void MqttClient::startAttempt()
{
    ++m_attempt;
    m_refused = false;
    cancelLookup();
    QHostAddress literal;
    // An address in numeric form needs no lookup and is tried directly.
    if (literal.setAddress(m_host)) {
        m_addresses = {literal};
        tryAddress(0);
        return;
    }
    const int generation = m_generation;
    m_lookupId = QHostInfo::lookupHost(m_host, this, [this, generation](const QHostInfo &info) {
        // The generation was captured when the lookup began. A differing value means the attempt
        // was cancelled or replaced meanwhile, and its addresses must not open a socket now.
        if (generation != m_generation)
            return;
        m_lookupId = -1;
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            attemptFailed(QStringLiteral("Host lookup failed for %1: %2").arg(m_host, info.errorString()));
            return;
        }
        // A broker on "localhost" often listens on IPv4 only.
        m_addresses = info.addresses();
        std::stable_partition(m_addresses.begin(), m_addresses.end(),
                              [](const QHostAddress &a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
        tryAddress(0);
    });
}

void MqttClient::cancelLookup()
{
    // Aborting alone is not relied on: the new number also invalidates a result that is already on
    // its way to the callback.
    ++m_generation;
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
    m_lookupId = -1;
}

void MqttClient::tryAddress(int index)
{
    m_addressIndex = index;
    if (index == 0)
        m_attemptTimer.start(m_attemptTimeoutMs);
    dropSocket();
    m_socketConnected = false;
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QTcpSocket::connected, this, &MqttClient::onSocketConnected);
    connect(socket, &QTcpSocket::readyRead, this, &MqttClient::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket == m_socket)
            onSocketGone(socket->errorString());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onSocketGone(QStringLiteral("The connection was closed"));
    });
    socket->connectToHost(m_addresses.at(index), m_port);
}

void MqttClient::nextAddressOrFail(const QString &error)
{
    // With two addresses, a failure at index 0 moves on to index 1, and a failure there ends the
    // attempt. Moving on does not count as a new attempt.
    if (m_addressIndex + 1 < m_addresses.size())
        tryAddress(m_addressIndex + 1);
    else
        attemptFailed(error);
}

void MqttClient::attemptFailed(const QString &error)
{
    m_attemptTimer.stop();
    dropSocket();
    if (m_state == State::Connecting && (m_refused || m_attempt >= m_maxAttempts)) {
        m_state = State::Idle;
        const QString text = m_refused ? error : QStringLiteral("%1 (%2 attempts)").arg(error).arg(m_attempt);
        post([this, text] { emit connectFailed(text); });
        return;
    }
    if (m_state == State::Connecting) {
        m_retryTimer.start(retryPauseMs);
    } else if (m_state == State::Reconnecting) {
        // Nobody listening (the broker restarting) keeps up the quick retries; a peer that took the
        // connection and then refused or dropped it gets the growing pauses.
        scheduleReconnect(m_following && !m_refused && !m_socketConnected);
    }
}

void MqttClient::scheduleReconnect(bool followBroker)
{
    m_following = followBroker && m_followSince.isValid() && m_followSince.elapsed() < m_followWindowMs;
    m_retryTimer.start(m_following ? m_followPauseMs : nextBackoff());
}

int MqttClient::nextBackoff()
{
    // Starting at 1000 ms with a cap of 5000 ms, for instance, the pauses would be 1000, 2000,
    // 4000, 5000, 5000.
    m_backoffMs = m_backoffMs <= 0 ? m_backoffInitialMs : std::min(m_backoffMs * 2, m_backoffMaxMs);
    return m_backoffMs;
}

void MqttClient::onAttemptTimeout()
{
    // The same timer limits a requested close. When it expires the socket is aborted, and
    // disconnected is still reported, so a caller waiting for it is released.
    if (m_state == State::Disconnecting) {
        dropSocket();
        m_state = State::Idle;
        post([this] { emit disconnected(); });
        return;
    }
    if (m_state != State::Connecting && m_state != State::Reconnecting)
        return;
    cancelLookup();
    attemptFailed(QStringLiteral("No answer from the broker within %1 ms").arg(m_attemptTimeoutMs));
}

void MqttClient::onSocketConnected()
{
    m_socketConnected = true;
    QByteArray body;
    appendString(body, "MQTT");
    body.append(char(4));    // protocol level 3.1.1
    body.append(char(0x02)); // clean session; no will, user name or password
    appendUint16(body, quint16(m_keepAlive));
    appendString(body, QByteArray()); // empty client identifier: the broker assigns one
    sendPacket(CONNECT << 4, body);
}

void MqttClient::onReadyRead()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    const QByteArray received = socket->readAll();
    if (received.isEmpty())
        return;
    // Any byte proves the link alive, also the middle of a long message on a slow link.
    m_pingResponse.stop();
    QByteArrayView fresh(received);
    if (m_skipRemaining > 0) {
        const qsizetype skipped = qsizetype(std::min<qint64>(m_skipRemaining, fresh.size()));
        m_skipRemaining -= skipped;
        fresh = fresh.sliced(skipped);
    }
    if (fresh.isEmpty())
        return;
    m_inbox.append(fresh);
    if (!readPackets())
        return;
    // The read part is dropped in one go, not packet by packet: a burst of small packets in one
    // read would otherwise move the rest of the buffer once per packet.
    if (m_inboxPos >= m_inbox.size()) {
        m_inbox.clear();
        m_inboxPos = 0;
    } else if (m_inboxPos > 0) {
        m_inbox.remove(0, m_inboxPos);
        m_inboxPos = 0;
    }
}

bool MqttClient::readPackets()
{
    QTcpSocket *socket = m_socket;
    while (socket == m_socket && m_skipRemaining == 0) {
        const QByteArrayView available = QByteArrayView(m_inbox).sliced(m_inboxPos);
        if (available.size() < 2)
            return true;
        const MqttPacket::Frame frame = MqttPacket::nextFrame(available);
        if (frame.status == MqttPacket::Frame::Status::Malformed) {
            onSocketGone(QStringLiteral("Malformed packet from the broker"));
            return false;
        }
        if (qint64(frame.length) > maxPacketSize) {
            const PassOver outcome = passOver(frame, available);
            if (outcome == PassOver::Malformed) {
                onSocketGone(QStringLiteral("Malformed packet from the broker"));
                return false;
            }
            if (outcome == PassOver::NeedMore)
                return true;
            continue;
        }
        if (frame.status != MqttPacket::Frame::Status::Complete)
            return true;
        m_inboxPos += frame.size;
        if (!handlePacket(frame.header, frame.body)) {
            onSocketGone(QStringLiteral("Malformed packet from the broker"));
            return false;
        }
    }
    return socket == m_socket;
}

MqttClient::PassOver MqttClient::passOver(const MqttPacket::Frame &frame, QByteArrayView available)
{
    const quint8 header = frame.header;
    const QByteArrayView body = available.sliced(frame.bodyOffset);
    QString topic;
    if ((header >> 4) == PUBLISH) {
        // Acknowledged like any message, so that the broker neither resends it nor holds the
        // messages behind it; only its topic and packet id are read (at most 64 KB).
        const MqttPacket::PublishHead head = MqttPacket::publishHead(header, body, frame.length);
        if (head.status == MqttPacket::Frame::Status::Malformed)
            return PassOver::Malformed;
        if (head.status == MqttPacket::Frame::Status::Incomplete)
            return PassOver::NeedMore;
        if (m_state != State::Connected && m_state != State::Disconnecting)
            return PassOver::Malformed;
        ++m_publishesReceived;
        topic = head.topic;
        if (head.qos == 1)
            sendPacket(PUBACK << 4, packetIdBody(head.packetId));
        if (head.qos == 2) {
            m_inboundQos2.insert(head.packetId);
            sendPacket(PUBREC << 4, packetIdBody(head.packetId));
        }
    }
    qCWarning(lcDevice).noquote() << QStringLiteral(
                                         "Dropped a packet of %1 bytes on \"%2\" from the broker: larger than the "
                                         "limit of %3 bytes")
                                         .arg(frame.length)
                                         .arg(topic.left(200))
                                         .arg(maxPacketSize);
    const qint64 total = frame.bodyOffset + qint64(frame.length);
    if (total <= available.size()) {
        m_inboxPos += qsizetype(total);
    } else {
        m_skipRemaining = total - available.size();
        m_inboxPos = m_inbox.size();
    }
    return PassOver::Skipped;
}

// False means the broker broke the protocol, and the caller then gives up the connection. A
// refused connection is well formed and returns true.
bool MqttClient::handlePacket(quint8 header, const QByteArray &body)
{
    const int type = header >> 4;
    // Until the session is accepted nothing but a CONNACK is valid. Packets are still processed
    // while disconnecting, since the broker may have sent them before it saw the request.
    if (m_state != State::Connected && m_state != State::Disconnecting)
        return type == CONNACK && handleConnack(body);
    switch (type) {
    case PUBLISH:
        return handlePublish(header, body);
    case PUBACK:
    case PUBCOMP:
        if (body.size() < 2)
            return false;
        m_outbound.remove(readUint16(body, 0));
        return true;
    case PUBREC:
        if (body.size() < 2)
            return false;
        // The id stays reserved until PUBCOMP, the last of the four QoS 2 steps. The 0x02 is a
        // fixed flag the protocol demands for PUBREL.
        sendPacket((PUBREL << 4) | 0x02, body.left(2));
        return true;
    case PUBREL:
        if (body.size() < 2)
            return false;
        // Releases the id, so the next QoS 2 message that carries it counts as new. PUBCOMP goes
        // out even for an unknown id, which lets the broker finish its side.
        m_inboundQos2.remove(readUint16(body, 0));
        sendPacket(PUBCOMP << 4, body.left(2));
        return true;
    case SUBACK:
    case UNSUBACK:
        return body.size() >= 2;
    case PINGRESP:
        m_pingResponse.stop();
        return true;
    default:
        return false;
    }
}

bool MqttClient::handleConnack(const QByteArray &body)
{
    if (body.size() != 2)
        return false;
    const int code = quint8(body.at(1));
    m_attemptTimer.stop();
    if (code != 0) {
        m_refused = true;
        attemptFailed(connackText(code));
        return true;
    }
    m_retryTimer.stop();
    m_state = State::Connected;
    m_following = false;
    m_connectedSince.start();
    // Clean session: the broker has forgotten every subscription.
    m_sentThisSession.clear();
    if (m_keepAlive > 0)
        m_pingTimer.start(m_keepAlive * 1000);
    for (const auto &[topic, qos] : m_subscriptions)
        sendSubscribe(topic, qos);
    post([this] { emit connected(); });
    return true;
}

bool MqttClient::handlePublish(quint8 header, const QByteArray &body)
{
    const std::optional<MqttPacket::Publish> packet = MqttPacket::parsePublish(header, body);
    if (!packet)
        return false;
    ++m_publishesReceived;
    const int qos = packet->qos;
    const quint16 id = packet->packetId;
    const QString topic = packet->topic;
    const QByteArray payload = packet->payload;
    // QoS 2 is handed on at its first arrival only; a resent copy before PUBREL is a duplicate.
    const bool deliver = qos < 2 || !m_inboundQos2.contains(id);
    if (qos == 1)
        sendPacket(PUBACK << 4, packetIdBody(id));
    if (qos == 2) {
        m_inboundQos2.insert(id);
        sendPacket(PUBREC << 4, packetIdBody(id));
    }
    if (deliver)
        post([this, topic, payload] { emit messageReceived(topic, payload); });
    return true;
}

void MqttClient::onSocketGone(const QString &error)
{
    switch (m_state) {
    case State::Connecting:
    case State::Reconnecting:
        dropSocket();
        nextAddressOrFail(error);
        break;
    case State::Connected:
        dropSocket();
        m_lastError = error;
        if (m_autoReconnect) {
            m_state = State::Reconnecting;
            m_attempt = 0;
            // A peer that breaks every connection at once is not hammered: the pause doubles while
            // connections keep failing. One that had lasted is followed closely instead, so that
            // the launcher is back soon after its broker.
            const bool steady = m_connectedSince.isValid() && m_connectedSince.elapsed() >= steadyConnectionMs;
            if (steady) {
                m_backoffMs = 0;
                m_followSince.start();
            }
            scheduleReconnect(steady);
            post([this] { emit autoReconnecting(); });
        } else {
            m_state = State::Idle;
            post([this] { emit disconnected(); });
        }
        break;
    case State::Disconnecting:
        m_attemptTimer.stop();
        dropSocket();
        m_state = State::Idle;
        post([this] { emit disconnected(); });
        break;
    case State::Idle:
        dropSocket();
        break;
    }
}

void MqttClient::sendPacket(quint8 header, const QByteArray &body)
{
    if (!m_socket)
        return;
    QByteArray packet;
    packet.reserve(body.size() + 5);
    packet.append(char(header));
    // The length is sent in groups of 7 bits, lowest first, with the high bit set while more
    // follow. For 321, 321 & 127 = 65 gives C1 and 321 >> 7 = 2 gives 02. An empty body still
    // needs its one zero byte, hence do-while.
    quint32 length = quint32(body.size());
    do {
        quint8 b = length & 0x7F;
        length >>= 7;
        if (length)
            b |= 0x80;
        packet.append(char(b));
    } while (length);
    packet.append(body);
    m_socket->write(packet);
    // Keep-alive counts from the last packet sent.
    if (m_state == State::Connected && m_keepAlive > 0)
        m_pingTimer.start(m_keepAlive * 1000);
}

void MqttClient::sendSubscribe(const QString &topic, int qos)
{
    // Marked on sending, not on the SUBACK, whose id is not matched. A repeated subscribe() in
    // this session therefore sends nothing.
    m_sentThisSession.insert(topic);
    QByteArray body;
    appendUint16(body, nextPacketId());
    appendString(body, topic.toUtf8());
    body.append(char(qos));
    sendPacket((SUBSCRIBE << 4) | 0x02, body);
}

quint16 MqttClient::nextPacketId()
{
    do {
        // Zero is not a valid packet id, so 65535 is followed by 1. Ids awaiting an
        // acknowledgement are skipped; the loop relies on at least one being free.
        m_lastPacketId = quint16(m_lastPacketId == 0xFFFF ? 1 : m_lastPacketId + 1);
    } while (m_outbound.contains(m_lastPacketId));
    return m_lastPacketId;
}

void MqttClient::dropSocket()
{
    m_pingTimer.stop();
    m_pingResponse.stop();
    m_inbox.clear();
    m_inboxPos = 0;
    m_skipRemaining = 0;
    m_outbound.clear();
    m_inboundQos2.clear();
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    // May be running inside one of the socket's own signals.
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

// Defers a signal to the event loop, so a slot that reconnects or deletes the client does not do
// so in the middle of one of its methods. Order is kept, and one scheduled flush serves all events
// queued until it runs.
void MqttClient::post(std::function<void()> event)
{
    m_events.push_back(std::move(event));
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QMetaObject::invokeMethod(this, &MqttClient::flush, Qt::QueuedConnection);
}

void MqttClient::flush()
{
    // Reset first, so an event posted by a slot can schedule a flush again. This loop may deliver
    // it already, and the later flush then finds nothing.
    m_flushScheduled = false;
    QPointer<MqttClient> self(this);
    while (self && !m_events.empty()) {
        // The event is moved out before it runs because its slot may delete this client and the
        // queue with it. The guarded pointer then ends the loop without touching a member.
        auto event = std::move(m_events.front());
        m_events.pop_front();
        event();
    }
}
