#include "device/ContainerService.h"

#include "catalog/RegistryClient.h"
#include "config/ConfigModel.h"
#include "device/MqttClient.h"
#include "device/PayloadCodec.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

namespace {

constexpr int kKeepAliveSeconds = 2;
constexpr int kAttemptTimeoutMs = 5000;
// Still a finite count, 16777215, because the client compares its attempt number with a maximum
// and has no separate value for "forever".
constexpr int kUnlimitedAttempts = 0xFFFFFF;
constexpr int kSubscribeSettleMs = 1000;
constexpr int kArchitectureCheckMs = 6000;

} // namespace

ContainerService *ContainerService::_instance()
{
    static ContainerService *instance = nullptr;
    if (!instance) {
        // The pointer is set before autoStart() runs, so a slot or callback that asks for the
        // instance during startup gets this object and not a second one.
        instance = new ContainerService();
        instance->autoStart();
    }
    return instance;
}

ContainerService::ContainerService(QObject *parent)
    : DeviceLink(parent)
    , m_registry(new RegistryClient(this))
{
    // By then the device must have reported its architecture; the state checks on this record.
    m_architectureCheck.setSingleShot(true);
    m_architectureCheck.setTimerType(Qt::PreciseTimer);
    m_architectureCheck.setInterval(kSubscribeSettleMs + kArchitectureCheckMs);
    // Behind the messages still waiting, so that an architecture already received is seen first.
    QObject::connect(&m_architectureCheck, &QTimer::timeout, this,
                     [this] { enqueueMessage(QStringLiteral("null"), QByteArrayLiteral("0"), false); });
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setInterval(0);
    QObject::connect(&m_deliveryTimer, &QTimer::timeout, this, [this] { deliverPending(deliveryBudgetMs); });
}

ContainerService::~ContainerService()
{
    if (client) {
        // Cut the signals first, so nothing the client does while it is deleted can reach this
        // half-destroyed object. Callbacks still waiting in the two lists are discarded without
        // being run.
        QObject::disconnect(client, nullptr, this, nullptr);
        delete client;
        client = nullptr;
    }
}

quint16 ContainerService::brokerPort()
{
    bool ok = false;
    // An unset or non-numeric variable leaves ok false, and the range check keeps the cast from
    // wrapping: 70000 gives 1883, not 4464.
    const int port = qEnvironmentVariableIntValue("ORVALE_MQTT_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : quint16(1883);
}

const QStringList &ContainerService::deviceTopics()
{
    static const QStringList topics = {
        QStringLiteral("/orvale/_ip"),
        QStringLiteral("/orvale/_online"),
        QStringLiteral("/orvale/_authenticate"),
        QStringLiteral("/orvale/_installed"),
        QStringLiteral("/orvale/_running"),
        QStringLiteral("/orvale/_arch"),
        QStringLiteral("/orvale/_version"),
        QStringLiteral("/orvale/_errors"),
        QStringLiteral("/orvale/_capabilities"),
        QStringLiteral("/orvale/_processing"),
        QStringLiteral("/orvale/_locked"),
        QStringLiteral("/orvale/_replication"),
        QStringLiteral("/orvale/_screens_available"),
        QStringLiteral("/orvale/_screens_settings"),
        QStringLiteral("/orvale/_replication_source"),
        QStringLiteral("/orvale/_replication_enabled"),
        QStringLiteral("/orvale/_configuration/#"),
        QStringLiteral("/orvale/_apidocs/#"),
    };
    return topics;
}

void ContainerService::autoStart()
{
    if (appConfig.isLocal) {
        maxConnectionAttempts = kUnlimitedAttempts;
        connect();
    }
    // When both settings apply, this second connect() replaces the client started just above, and
    // the address from autoConnectTo wins.
    if (appConfig.autoConnect && !appConfig.autoConnectTo.isEmpty()) {
        ip = appConfig.autoConnectTo;
        maxConnectionAttempts = kUnlimitedAttempts;
        connect();
    }
}

void ContainerService::connect()
{
    connect(std::function<void()>());
}

void ContainerService::connect(std::function<void()> done)
{
    dropClient();
    auto *c = new MqttClient(ip, brokerPort(), this);
    client = c;
    c->setKeepAlive(kKeepAliveSeconds);
    c->setAttemptTimeout(kAttemptTimeoutMs);
    c->setMaxConnectionAttempts(maxConnectionAttempts);
    c->setAutoReconnect(true);
    if (done)
        m_connectDone.push_back(std::move(done));

    QObject::connect(c, &MqttClient::connected, this, &ContainerService::onClientConnected);
    // Connection events follow the messages received before them.
    QObject::connect(c, &MqttClient::connectFailed, this, [this](const QString &error) {
        deliverPending(-1);
        nofityAllConnectingListerners(false);
        qDebug().noquote() << QStringLiteral("Failed to connect to mqtt : ") + error;
        runAll(m_connectDone);
    });
    QObject::connect(c, &MqttClient::disconnected, this, [this] {
        deliverPending(-1);
        qDebug().noquote() << "MQTT::Disconnected";
        m_architectureCheck.stop();
        isConnected = false;
        nofityAllConnectionListerners(false);
        runAll(m_disconnectDone);
    });
    QObject::connect(c, &MqttClient::autoReconnecting, this, [this] {
        deliverPending(-1);
        qDebug().noquote() << "MQTT::AutoReconnect";
        m_architectureCheck.stop();
        isConnected = false;
        nofityAllConnectionListerners(false);
    });
    // Connected once per client, so each message reaches each listener once across reconnections.
    QObject::connect(c, &MqttClient::messageReceived, this,
                     [this](const QString &topic, const QByteArray &payload) { enqueueMessage(topic, payload); });

    nofityAllConnectingListerners(true);
    // A connecting listener may itself have started a newer connection.
    if (client == c)
        c->connectToBroker();
}

void ContainerService::onClientConnected()
{
    deliverPending(-1);
    nofityAllConnectingListerners(false);
    isConnected = true;
    nofityAllConnectionListerners(true);
    qDebug().noquote() << "MQTT::Connected";
    subscribeTopics();
    runAll(m_connectDone);
}

// The previous client is dropped without a DISCONNECT; its events no longer reach the listeners.
void ContainerService::dropClient()
{
    m_architectureCheck.stop();
    if (!client)
        return;
    // Replacement may be requested from a slot of this very client, so it is silenced at once but
    // deleted later, when control is back in the event loop.
    QObject::disconnect(client, nullptr, this, nullptr);
    client->deleteLater();
    client = nullptr;
    std::vector<std::function<void()>> pending;
    // Callers waiting for the old client, whether to connect or to disconnect, will get no more
    // signals from it, so they are released here. The zero timer lets connect() finish setting up
    // the new client before their code runs, and drops the callbacks if this service is destroyed
    // first.
    pending.swap(m_connectDone);
    for (auto &f : m_disconnectDone)
        pending.push_back(std::move(f));
    m_disconnectDone.clear();
    if (!pending.empty())
        QTimer::singleShot(0, this, [pending = std::move(pending)]() mutable { runAll(pending); });
}

void ContainerService::disconnect()
{
    disconnect(std::function<void()>());
}

void ContainerService::disconnect(std::function<void()> done)
{
    qDebug().noquote() << "MQTT::Disconnecting";
    // True means a disconnected signal will follow. False covers an idle client and one still
    // trying to connect; in the latter case the cancelled attempt reports connectFailed, which
    // releases its connect callbacks.
    const bool closing = client && client->disconnectFromBroker();
    qDebug().noquote() << "MQTT::Exiting normally";
    if (!done)
        return;
    if (closing)
        m_disconnectDone.push_back(std::move(done));
    else
        done();
}

void ContainerService::subscribeTopics()
{
    if (client) {
        // The client remembers these topics and restores them itself after a reconnection.
        // Repeating the calls is harmless, since it skips a topic already sent in the current
        // session.
        for (const QString &topic : deviceTopics())
            client->subscribe(topic, 1);
    }
    // 1 s for the subscriptions to settle, 6 s for the device to report; a new connection restarts it.
    m_architectureCheck.start();
}

void ContainerService::enqueueMessage(const QString &topic, const QByteArray &payload, bool mayCoalesce)
{
    mayCoalesce = mayCoalesce && !topic.startsWith(QLatin1String("/orvale/_errors"));
    if (mayCoalesce) {
        const auto it = m_latestPending.constFind(topic);
        if (it != m_latestPending.cend()) {
            PendingMessage &older = m_pending[*it];
            older.superseded = true;
            older.payload = QByteArray();
        }
        m_latestPending.insert(topic, m_pending.size());
    }
    m_pending.push_back({topic, payload, false});
    if (!m_deliveryTimer.isActive())
        m_deliveryTimer.start();
}

void ContainerService::deliverPending(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_pendingHead < m_pending.size()) {
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs) {
            m_deliveryTimer.start();
            break;
        }
        const std::size_t index = m_pendingHead++;
        if (m_pending[index].superseded)
            continue;
        PendingMessage message = std::move(m_pending[index]);
        const auto it = m_latestPending.constFind(message.topic);
        if (it != m_latestPending.cend() && *it == index)
            m_latestPending.erase(it);
        // A listener may deliver in turn (a connection event it causes): the list stays valid.
        notifyMessageAllListeners(message.topic, PayloadCodec::decode(message.payload));
    }
    if (m_pendingHead >= m_pending.size()) {
        m_pending.clear();
        m_pendingHead = 0;
        m_latestPending.clear();
        if (m_pending.capacity() > 4096)
            m_pending.shrink_to_fit();
    }
}

void ContainerService::runAll(std::vector<std::function<void()>> &callbacks)
{
    // The list is emptied before any callback runs, because a callback may call connect() or
    // disconnect() and add a new entry. That entry then waits for its own event, and the loop does
    // not walk a vector that is changing.
    auto pending = std::move(callbacks);
    callbacks.clear();
    for (auto &f : pending)
        f();
}

void ContainerService::nofityAllConnectingListerners(bool value)
{
    emit connectingChanged(value);
}

void ContainerService::nofityAllConnectionListerners(bool value)
{
    emit connectionChanged(value);
}

void ContainerService::notifyMessageAllListeners(const QString &topic, const QString &message)
{
    emit messageReceived(topic, message);
}

bool ContainerService::clientConnected() const
{
    return client && client->isConnected();
}

bool ContainerService::publish(const QString &topic, const QString &payload, bool retain)
{
    if (!client)
        return false;
    return client->publish(topic, PayloadCodec::encode(payload), 2, retain);
}

bool ContainerService::publishCommand(const QString &topic, const QString &payload)
{
    // Asks the client and not isConnected, which follows a queued signal and so can lag behind a
    // loss the client already knows about.
    if (!clientConnected())
        return false;
    return publish(topic, payload, false);
}

RegistryClient *ContainerService::registry() const
{
    return m_registry;
}
