#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;
namespace MqttPacket {
struct Frame;
}

// An MQTT 3.1.1 client on a QTcpSocket, driven by the event loop of the thread it lives in.
// Empty client identifier, clean session, no credentials. The library client of the platform
// refuses keep-alive periods under 5 s, so the protocol is spoken here.
// Signals are delivered from the event loop, one after another, never from inside socket handling.
class MqttClient : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Connected, Reconnecting, Disconnecting };

    MqttClient(const QString &host, quint16 port, QObject *parent = nullptr);
    ~MqttClient() override;

    // Settings; they apply to the next attempt.
    void setKeepAlive(int seconds) { m_keepAlive = seconds; }
    void setMaxConnectionAttempts(int attempts) { m_maxAttempts = attempts; }
    // How long one attempt may wait for the broker's acknowledgement.
    void setAttemptTimeout(int ms) { m_attemptTimeoutMs = ms; }
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    // A peer that refuses the connection or drops it at once is retried after `initialMs`, the pause
    // doubling with every further such failure up to `maxMs`.
    void setReconnectBackoff(int initialMs, int maxMs)
    {
        m_backoffInitialMs = initialMs;
        m_backoffMaxMs = maxMs;
    }
    // After losing a connection that had lasted, the broker is expected back (a restart): it is
    // tried every `pauseMs` while it cannot be reached, for up to `windowMs`, then with the
    // growing pauses above.
    void setFollowPause(int pauseMs, int windowMs)
    {
        m_followPauseMs = pauseMs;
        m_followWindowMs = windowMs;
    }

    static constexpr int defaultBackoffInitialMs = 1000;
    static constexpr int defaultBackoffMaxMs = 30000;
    static constexpr int defaultFollowPauseMs = 500;
    static constexpr int defaultFollowWindowMs = 120000;
    // A connection lost sooner than this after the broker accepted it was dropped "at once".
    static constexpr int steadyConnectionMs = 500;
    // Largest packet kept from the broker; a longer one is read past and dropped (acknowledged, so
    // that the broker does not send it again), with a log line.
    static constexpr qint64 maxPacketSize = 16 * 1024 * 1024;
    // Pause between two failed attempts.
    static constexpr int retryPauseMs = 1000;

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    // Attempts made by the current connection or reconnection.
    int attempt() const { return m_attempt; }
    // Why the last established connection was lost (empty while none was).
    QString lastError() const { return m_lastError; }
    // The growing pause for a peer that refuses or drops at once (0 while none is growing).
    int reconnectDelay() const { return m_backoffMs; }
    // PUBLISH packets received from the broker, the dropped oversized ones included.
    qint64 publishesReceived() const { return m_publishesReceived; }

    // Resolves the host without blocking, then tries up to the maximum number of attempts.
    void connectToBroker();
    // Returns true when a disconnected() signal will follow. A connection still being set up is
    // cancelled (connectFailed follows); a pending automatic reconnection just stops.
    bool disconnectFromBroker();
    // Remembered and restored after every reconnection; sent at once while connected.
    void subscribe(const QString &topic, int qos);
    // False when not connected or the topic cannot be published to.
    bool publish(const QString &topic, const QByteArray &payload, int qos, bool retain);

signals:
    // The broker accepted the connection, also after an automatic reconnection.
    void connected();
    // The first connection gave up: attempts used up, refused by the broker, or cancelled.
    void connectFailed(const QString &error);
    // The connection was closed on request.
    void disconnected();
    // An established connection was lost and automatic reconnection has started.
    void autoReconnecting();
    void messageReceived(const QString &topic, const QByteArray &payload);

private:
    void startAttempt();
    void tryAddress(int index);
    void nextAddressOrFail(const QString &error);
    void attemptFailed(const QString &error);
    void onAttemptTimeout();
    void cancelLookup();

    void onSocketConnected();
    void onReadyRead();
    // Reads the packets of m_inbox from m_inboxPos on; false when the connection was dropped.
    bool readPackets();
    enum class PassOver { Skipped, NeedMore, Malformed };
    // Acknowledges a packet longer than the cap and starts passing over it.
    PassOver passOver(const MqttPacket::Frame &frame, QByteArrayView available);
    void onSocketGone(const QString &error);
    bool handlePacket(quint8 header, const QByteArray &body);
    bool handleConnack(const QByteArray &body);
    bool handlePublish(quint8 header, const QByteArray &body);
    void sendPacket(quint8 header, const QByteArray &body);
    void sendSubscribe(const QString &topic, int qos);
    quint16 nextPacketId();
    void dropSocket();
    int nextBackoff();
    void scheduleReconnect(bool followBroker);

    void post(std::function<void()> event);
    void flush();

    QString m_host;
    quint16 m_port;
    int m_keepAlive = 2;
    int m_maxAttempts = 3;
    int m_attemptTimeoutMs = 5000;
    bool m_autoReconnect = true;

    State m_state = State::Idle;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_inbox;
    qsizetype m_inboxPos = 0;   // bytes of m_inbox already read
    qint64 m_skipRemaining = 0; // bytes of an oversized packet still to pass over
    qint64 m_publishesReceived = 0;
    QTimer m_attemptTimer;
    QTimer m_retryTimer;
    QTimer m_pingTimer;    // idle time before the next PINGREQ
    QTimer m_pingResponse; // how long the broker may stay silent after a PINGREQ
    QElapsedTimer m_connectedSince;
    QString m_lastError;
    int m_backoffInitialMs = defaultBackoffInitialMs;
    int m_backoffMaxMs = defaultBackoffMaxMs;
    int m_backoffMs = 0;
    int m_followPauseMs = defaultFollowPauseMs;
    int m_followWindowMs = defaultFollowWindowMs;
    bool m_following = false; // waiting for a broker that had accepted us to come back
    QElapsedTimer m_followSince;
    bool m_socketConnected = false; // the current attempt reached the peer

    int m_attempt = 0;
    int m_generation = 0;
    int m_lookupId = -1;
    QList<QHostAddress> m_addresses;
    int m_addressIndex = 0;
    bool m_refused = false;

    quint16 m_lastPacketId = 0;
    QHash<quint16, int> m_outbound; // packet id -> QoS, until acknowledged
    QSet<quint16> m_inboundQos2;    // delivered, waiting for PUBREL

    std::vector<std::pair<QString, int>> m_subscriptions;
    QSet<QString> m_sentThisSession;

    std::deque<std::function<void()>> m_events;
    bool m_flushScheduled = false;
};
