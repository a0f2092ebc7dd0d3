#pragma once

#include "device/DeviceLink.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class MqttClient;
class RegistryClient;

// The one link to the device's MQTT broker. Lives on the GUI thread; every signal is emitted there.
class ContainerService : public DeviceLink {
    Q_OBJECT
public:
    // The single instance, created on first use (reads appConfig: isLocal / autoConnect may connect at once).
    static ContainerService *_instance();
    // Tests create their own instances.
    explicit ContainerService(QObject *parent = nullptr);
    ~ContainerService() override;

    // The client of the latest connect(); null before the first one.
    MqttClient *client = nullptr;
    QString ip = QStringLiteral("127.0.0.1");
    bool isConnected = false;
    int maxConnectionAttempts = 3;

    // Starts a connection to ip; never fails towards the caller (listeners and the log tell).
    void connect();
    // Asynchronous variant used where the caller must wait: `done` runs when the attempt has ended
    // (connected, given up, or replaced by a newer connect()).
    void connect(std::function<void()> done);
    void disconnect();
    // `done` runs once the client has closed, at once when there was nothing to close.
    void disconnect(std::function<void()> done);
    void subscribeTopics();

    // Emit connectingChanged, connectionChanged and messageReceived.
    void nofityAllConnectingListerners(bool value);
    void nofityAllConnectionListerners(bool value);
    void notifyMessageAllListeners(const QString &topic, const QString &message);

    // True while the MQTT client reports the connected state.
    bool clientConnected() const override;
    // QoS 2; payload encoded as on the wire (UTF-16 units <= 255 one byte, else a \uXXXX JSON escape).
    // Returns false when nothing was handed to the client.
    bool publish(const QString &topic, const QString &payload, bool retain = false) override;
    // Commands: published only while connected, else dropped silently. Returns whether it was sent.
    bool publishCommand(const QString &topic, const QString &payload) override;

    // The registry side (catalog, bundles, build number).
    RegistryClient *registry() const override;

    QString address() const override { return ip; }
    void setAddress(const QString &address) override { ip = address; }
    bool linkUp() const override { return isConnected; }
    void connectLink(std::function<void()> done) override { connect(std::move(done)); }
    void disconnectLink(std::function<void()> done) override { disconnect(std::move(done)); }

    // Applies the construction rules for isLocal / autoConnect (called by _instance()).
    void autoStart();

    // 1883, or ORVALE_MQTT_PORT when it holds a valid port (development and test seam).
    static quint16 brokerPort();
    // The eighteen device topics, in subscription order.
    static const QStringList &deviceTopics();

    // Hands a received message on in a later turn of the event loop (see deliverPending).
    void enqueueMessage(const QString &topic, const QByteArray &payload, bool mayCoalesce = true);

    // How long one turn of the event loop may spend handing messages on before the socket, the
    // keep-alive and the window get their turn.
    static constexpr int deliveryBudgetMs = 8;

private:
    struct PendingMessage {
        QString topic;
        QByteArray payload;
        bool superseded = false;
    };
    // Hands waiting messages to the listeners, in the order received, for at most `budgetMs`
    // (negative: all of them). The device replaces its lists whole, so a message whose topic has a
    // newer one waiting is passed over; device errors are each shown.
    void deliverPending(int budgetMs);
    void onClientConnected();
    void dropClient();
    static void runAll(std::vector<std::function<void()>> &callbacks);

    RegistryClient *m_registry = nullptr;
    // The architecture check of the current connection: one timer, restarted by each connection and
    // stopped when it is lost or replaced, so no check outlives its connection.
    QTimer m_architectureCheck;
    std::vector<PendingMessage> m_pending;
    std::size_t m_pendingHead = 0;
    QHash<QString, std::size_t> m_latestPending; // topic -> index in m_pending
    QTimer m_deliveryTimer;
    std::vector<std::function<void()>> m_connectDone;
    std::vector<std::function<void()>> m_disconnectDone;
};
