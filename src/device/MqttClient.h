#pragma once

#include <QByteArray>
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
    // Pause between two failed attempts.
    void setRetryPause(int ms) { m_retryPauseMs = ms; }
    void setAutoReconnect(bool on) { m_autoReconnect = on; }
    // Automatic reconnection waits `initialMs` after a lost link, doubling for every further loss or
    // failed attempt up to `maxMs`; a connection that stayed up for `maxMs` starts again at `initialMs`.
    void setReconnectBackoff(int initialMs, int maxMs)
    {
        m_backoffInitialMs = initialMs;
        m_backoffMaxMs = maxMs;
    }
    // Largest packet accepted from the broker; a longer one drops the connection as it is announced.
    void setMaxPacketSize(qint64 bytes) { m_maxPacketSize = bytes; }

    static constexpr int defaultBackoffInitialMs = 1000;
    static constexpr int defaultBackoffMaxMs = 30000;
    static constexpr qint64 defaultMaxPacketSize = 16 * 1024 * 1024;

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }
    State state() const { return m_state; }
    bool isConnected() const { return m_state == State::Connected; }
    // Attempts made by the current connection or reconnection.
    int attempt() const { return m_attempt; }
    // Why the last established connection was lost (empty while none was).
    QString lastError() const { return m_lastError; }
    // The pause before the pending automatic reconnection attempt (0 when none was scheduled yet).
    int reconnectDelay() const { return m_backoffMs; }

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
    void onSocketGone(const QString &error);
    bool handlePacket(quint8 header, const QByteArray &body);
    bool handleConnack(const QByteArray &body);
    bool handlePublish(quint8 header, const QByteArray &body);
    void sendPacket(quint8 header, const QByteArray &body);
    void sendSubscribe(const QString &topic, int qos);
    quint16 nextPacketId();
    void dropSocket();
    int nextBackoff();

    void post(std::function<void()> event);
    void flush();

    QString m_host;
    quint16 m_port;
    int m_keepAlive = 2;
    int m_maxAttempts = 3;
    int m_attemptTimeoutMs = 5000;
    int m_retryPauseMs = 1000;
    bool m_autoReconnect = true;

    State m_state = State::Idle;
    QTcpSocket *m_socket = nullptr;
    QByteArray m_inbox;
    QTimer m_attemptTimer;
    QTimer m_retryTimer;
    QTimer m_pingTimer;    // idle time before the next PINGREQ
    QTimer m_pingResponse; // how long the broker may stay silent after a PINGREQ
    QElapsedTimer m_connectedSince;
    QString m_lastError;
    int m_backoffInitialMs = defaultBackoffInitialMs;
    int m_backoffMaxMs = defaultBackoffMaxMs;
    int m_backoffMs = 0;
    qint64 m_maxPacketSize = defaultMaxPacketSize;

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
