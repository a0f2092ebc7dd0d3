#include "DeviceSimulator.h"
#include "LogCapture.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "device/MqttClient.h"
#include "device/MqttPacket.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace {

// Everything the listeners of one service hear, in order.
struct Recorder {
    QStringList events;
    QList<QVariantMap> messages;
    QList<qint64> upAt;   // ms on `clock` when the connection listeners were told true
    QList<qint64> nullAt; // ms on `clock` when each check record arrived
    QElapsedTimer clock;

    explicit Recorder(ContainerService &service)
    {
        clock.start();
        QObject::connect(&service, &DeviceLink::connectingChanged,
                         [this](bool v) { events << QStringLiteral("connecting:") + (v ? "true" : "false"); });
        QObject::connect(&service, &DeviceLink::connectionChanged, [this](bool v) {
            events << QStringLiteral("connection:") + (v ? "true" : "false");
            if (v)
                upAt << clock.elapsed();
        });
        QObject::connect(&service, &DeviceLink::messageReceived, [this](const QString &topic, const QString &message) {
            messages << QVariantMap{{QStringLiteral("topic"), topic}, {QStringLiteral("message"), message}};
            if (topic == QLatin1String("null"))
                nullAt << clock.elapsed();
        });
    }
    int count(const QString &event) const { return int(events.count(event)); }
    QList<QVariantMap> on(const QString &topic) const
    {
        QList<QVariantMap> out;
        for (const auto &m : messages)
            if (m.value(QStringLiteral("topic")).toString() == topic)
                out << m;
        return out;
    }
};

// The broker's view of the client that connected with keep-alive 2 (the launcher's): its
// subscriptions, in order, from `from` on in the log.
struct BrokerView {
    QString clientId;
    QStringList subscriptions; // "<qos> <topic>"
};

BrokerView launcherInLog(const QString &log)
{
    BrokerView view;
    static const QRegularExpression connected(
        QStringLiteral(R"(New client connected from \S+ as (\S+) \(p2, c1, k2\)\.)"));
    const auto match = connected.match(log);
    if (!match.hasMatch())
        return view;
    view.clientId = match.captured(1);
    const QRegularExpression sub(
        QStringLiteral(R"(^\d+: %1 (\d) (\S+)$)").arg(QRegularExpression::escape(view.clientId)),
        QRegularExpression::MultilineOption);
    for (auto it = sub.globalMatch(log); it.hasNext();) {
        const auto m = it.next();
        view.subscriptions << m.captured(1) + QLatin1Char(' ') + m.captured(2);
    }
    return view;
}

// Waits until the launcher's client appears in the broker log with a line matching `pattern`
// (`%1` stands for its client identifier).
bool waitForLauncherLine(const TestBroker &broker, const QString &pattern, int timeoutMs = 5000)
{
    return waitUntil(
        [&] {
            const QString log = broker.log();
            const QString id = launcherInLog(log).clientId;
            return !id.isEmpty() &&
                   QRegularExpression(pattern.arg(QRegularExpression::escape(id))).match(log).hasMatch();
        },
        timeoutMs);
}

QStringList expectedSubscriptions()
{
    QStringList out;
    for (const QString &t : ContainerService::deviceTopics())
        out << QStringLiteral("1 ") + t;
    return out;
}

// Publishes raw bytes with the broker's own command-line client.
bool rawPublish(const TestBroker &broker, const QString &topic, const QByteArray &payload, bool retain = false)
{
    QProcess pub;
    QStringList args{QStringLiteral("-h"),           QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(broker.port()), QStringLiteral("-t"),        topic,
                     QStringLiteral("-q"),           QStringLiteral("1"),         QStringLiteral("-s")};
    if (retain)
        args << QStringLiteral("-r");
    pub.start(QStringLiteral("mosquitto_pub"), args);
    if (!pub.waitForStarted(5000))
        return false;
    pub.write(payload);
    pub.closeWriteChannel();
    return pub.waitForFinished(5000) && pub.exitCode() == 0;
}

// A second, independent client that prints the raw payload of the first message on `topic`.
class RawSubscriber {
public:
    RawSubscriber(const TestBroker &broker, const QString &topic, const QString &id)
    {
        m_process.start(QStringLiteral("mosquitto_sub"),
                        {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(broker.port()), QStringLiteral("-i"), id, QStringLiteral("-t"), topic,
                         QStringLiteral("-q"), QStringLiteral("2"), QStringLiteral("-C"), QStringLiteral("1"),
                         QStringLiteral("-N")});
        m_ready = m_process.waitForStarted(5000) && broker.waitForLog(id + QStringLiteral(" 2 ") + topic);
    }
    ~RawSubscriber()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    bool ready() const { return m_ready; }
    // The payload bytes, or a null array when nothing arrived in time.
    QByteArray firstPayload(int timeoutMs = 5000)
    {
        if (!waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs))
            return {};
        return m_process.readAllStandardOutput();
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

class ContainerServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedConfig = appConfig;
        appConfig.isLocal = false;
        appConfig.autoConnect = false;
        qunsetenv("ORVALE_MQTT_PORT");
        m_log.emplace(LogCapture::DebugOnly);
    }
    void TearDown() override
    {
        m_log.reset();
        appConfig = m_savedConfig;
        qunsetenv("ORVALE_MQTT_PORT");
    }
    // The debug lines written since the test began.
    QStringList logLines() const { return m_log->lines(); }
    // Starts the broker and points the launcher's device link at it.
    ::testing::AssertionResult startBroker(TestBroker &broker)
    {
        if (!broker.start())
            return ::testing::AssertionFailure() << "the broker did not start";
        qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));
        return ::testing::AssertionSuccess();
    }

    // Connects and waits for the connected event.
    ::testing::AssertionResult connectAndWait(ContainerService &service, int timeoutMs = 8000)
    {
        auto done = std::make_shared<bool>(false);
        service.connect([done] { *done = true; });
        if (!waitUntil([&] { return *done; }, timeoutMs))
            return ::testing::AssertionFailure() << "connect() did not complete";
        if (!service.isConnected)
            return ::testing::AssertionFailure()
                   << "not connected; log: " << logLines().join(QLatin1Char('|')).toStdString();
        return ::testing::AssertionSuccess();
    }

    Configmodel m_savedConfig;
    std::optional<LogCapture> m_log;
};

TEST_F(ContainerServiceTest, ConnectsWithTheDeviceSettingsAndSubscribesInOrder)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);
    // The connected action's order: connecting told false, then isConnected set, then connection told.
    bool connectedWhenTold = false;
    QObject::connect(&service, &DeviceLink::connectionChanged, [&](bool) { connectedWhenTold = service.isConnected; });

    ASSERT_TRUE(connectAndWait(service));
    EXPECT_EQ(rec.events, QStringList({"connecting:true", "connecting:false", "connection:true"}));
    EXPECT_TRUE(connectedWhenTold);
    EXPECT_TRUE(service.clientConnected());
    EXPECT_TRUE(logLines().contains(QStringLiteral("MQTT::Connected")));

    // Broker side: MQTT 3.1.1 (p2), clean session (c1), keep-alive 2 (k2), an identifier the broker
    // assigned because the client sent none, and the eighteen topics in order with QoS 1.
    ASSERT_TRUE(broker.waitForLog(QStringLiteral(" 1 /orvale/_apidocs/#")));
    const BrokerView view = launcherInLog(broker.log());
    EXPECT_TRUE(view.clientId.startsWith(QLatin1String("auto-"))) << view.clientId.toStdString();
    EXPECT_EQ(view.subscriptions, expectedSubscriptions());
    EXPECT_FALSE(broker.log().contains(QLatin1String("username")));
}

TEST_F(ContainerServiceTest, GivesUpAfterThreeAttemptsWhenNothingListens)
{
    const quint16 port = freeLoopbackPort(); // nothing listens there any more
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(port));
    ContainerService service;
    Recorder rec(service);
    bool done = false;
    service.connect([&done] { done = true; });
    EXPECT_EQ(rec.events, QStringList({"connecting:true"}));
    ASSERT_TRUE(waitUntil([&] { return done; }, 15000));

    EXPECT_EQ(rec.events, QStringList({"connecting:true", "connecting:false"}));
    EXPECT_FALSE(service.isConnected);
    EXPECT_EQ(service.client->attempt(), 3);
    const auto failures = logLines().filter(QStringLiteral("Failed to connect to mqtt : "));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.first().startsWith(QLatin1String("Failed to connect to mqtt : ")))
        << failures.first().toStdString();
    EXPECT_FALSE(logLines().contains(QStringLiteral("MQTT::Connected")));
}

TEST_F(ContainerServiceTest, EachAttemptWaitsFiveSecondsForASilentBroker)
{
    // Accepts TCP but never answers the CONNECT.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    int accepted = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection()) {
            ++accepted;
            s->setParent(&silent);
        }
    });
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(silent.serverPort()));
    ContainerService service;
    Recorder rec(service);
    QElapsedTimer elapsed;
    elapsed.start();
    bool done = false;
    service.connect([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));

    EXPECT_EQ(accepted, 3);
    EXPECT_GE(elapsed.elapsed(), 15000);
    EXPECT_EQ(rec.events, QStringList({"connecting:true", "connecting:false"}));
    EXPECT_EQ(logLines().filter(QStringLiteral("Failed to connect to mqtt : ")).size(), 1);
}

// A peer that answers the first bytes of each connection with `reply` and then stays silent.
class ScriptedPeer {
public:
    explicit ScriptedPeer(QByteArray reply)
        : m_reply(std::move(reply))
    {
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                s->setParent(&m_server);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    if (!s->property("answered").toBool()) {
                        s->setProperty("answered", true);
                        s->write(m_reply);
                    }
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections = 0;

private:
    QByteArray m_reply;
    QTcpServer m_server;
};

TEST_F(ContainerServiceTest, RefusalEndsTheAttemptsAtOnce)
{
    ScriptedPeer peer(QByteArray("\x20\x02\x00\x05", 4)); // CONNACK: not authorised
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(peer.port()));
    ContainerService service;
    Recorder rec(service);
    bool done = false;
    service.connect([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 5000));
    EXPECT_EQ(peer.connections, 1);
    EXPECT_EQ(rec.events, QStringList({"connecting:true", "connecting:false"}));
    EXPECT_TRUE(logLines().contains(QStringLiteral("Failed to connect to mqtt : Connection Refused: not authorised.")))
        << logLines().join(QLatin1Char('|')).toStdString();
}

TEST_F(ContainerServiceTest, ABrokerThatStopsAnsweringPingsCountsAsLost)
{
    ScriptedPeer peer(QByteArray("\x20\x02\x00\x00", 4)); // accepts, then never answers a PINGREQ
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(peer.port()));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));
    QElapsedTimer lost;
    lost.start();
    // Two seconds idle before the ping, one and a half keep-alive periods (3 s) for any answer.
    ASSERT_TRUE(waitUntil([&] { return rec.count(QStringLiteral("connection:false")) == 1; }, 10000));
    EXPECT_GE(lost.elapsed(), 4500);
    EXPECT_EQ(service.client->lastError(),
              QStringLiteral("Nothing received from the broker after the keep-alive ping"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("MQTT::AutoReconnect")));
    // The reconnection reaches the same peer again.
    ASSERT_TRUE(waitUntil([&] { return peer.connections >= 2; }, 5000));
    ASSERT_TRUE(waitUntil([&] { return service.isConnected; }, 5000));
}

TEST_F(ContainerServiceTest, ReconnectsAfterTheBrokerComesBackAndChecksOncePerConnection)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));
    const qint64 firstUp = rec.upAt.at(0);

    // The check record arrives 1 + 6 s after the connection came up.
    ASSERT_TRUE(waitUntil([&] { return rec.nullAt.size() == 1; }, 10000));
    EXPECT_GE(rec.nullAt[0] - firstUp, 6950);
    EXPECT_LE(rec.nullAt[0] - firstUp, 8500);
    EXPECT_EQ(rec.on(QStringLiteral("null")).first().value(QStringLiteral("message")).toString(), QStringLiteral("0"));
    // Seven idle seconds with keep-alive 2: the pings kept the broker from dropping the client.
    EXPECT_EQ(rec.events, QStringList({"connecting:true", "connecting:false", "connection:true"}));
    EXPECT_GE(broker.log().count(QStringLiteral("Received PINGREQ from ") + launcherInLog(broker.log()).clientId), 2);

    rec.events.clear();
    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return rec.count(QStringLiteral("connection:false")) > 0; }, 5000));
    EXPECT_FALSE(service.isConnected);
    EXPECT_TRUE(logLines().contains(QStringLiteral("MQTT::AutoReconnect")));
    // Still failing while the broker is away: the listeners are not told again.
    QTest::qWait(2500);
    EXPECT_EQ(rec.events, QStringList({"connection:false"}));

    const int logBefore = int(broker.log().size());
    ASSERT_TRUE(broker.restart());
    ASSERT_TRUE(waitUntil([&] { return service.isConnected; }, 8000));
    ASSERT_EQ(rec.upAt.size(), 2);
    const qint64 secondUp = rec.upAt.at(1);
    EXPECT_EQ(rec.events, QStringList({"connection:false", "connecting:false", "connection:true"}));
    EXPECT_EQ(logLines().count(QStringLiteral("MQTT::Connected")), 2);

    // Subscriptions restored once each, in order.
    ASSERT_TRUE(broker.waitForLog(QStringLiteral(" 1 /orvale/_apidocs/#")));
    EXPECT_EQ(launcherInLog(broker.log().mid(logBefore)).subscriptions, expectedSubscriptions());

    // A message after the reconnection reaches the listener once.
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_arch"), "arm64"));
    ASSERT_TRUE(waitUntil([&] { return !rec.on(QStringLiteral("/orvale/_arch")).isEmpty(); }, 5000));

    ASSERT_TRUE(waitUntil([&] { return rec.nullAt.size() == 2; }, 10000));
    EXPECT_GE(rec.nullAt[1] - secondUp, 6950);
    EXPECT_LE(rec.nullAt[1] - secondUp, 8500);
    EXPECT_EQ(rec.on(QStringLiteral("/orvale/_arch")).size(), 1);
}

TEST_F(ContainerServiceTest, ReceivedPayloadsAreReadAsLatin1)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    // Retained before the launcher comes: delivered on subscription, also under a wildcard topic.
    const QByteArray schema("{\"title\":\"Caf\xE9\"}");
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_configuration/web/schema"), schema, true));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));

    const QByteArray version("2.\xE9 \xC3\xA9 \x80\xFF", 9);
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_version"), version));
    ASSERT_TRUE(waitUntil([&] { return !rec.on(QStringLiteral("/orvale/_version")).isEmpty(); }, 5000));

    const QString expected = QStringLiteral("2.") + QChar(0xE9) + QLatin1Char(' ') + QChar(0xC3) + QChar(0xA9) +
                             QLatin1Char(' ') + QChar(0x80) + QChar(0xFF);
    const QVariantMap record = rec.on(QStringLiteral("/orvale/_version")).first();
    EXPECT_EQ(record.size(), 2);
    EXPECT_EQ(record.value(QStringLiteral("message")).toString(), expected);

    const auto schemas = rec.on(QStringLiteral("/orvale/_configuration/web/schema"));
    ASSERT_EQ(schemas.size(), 1);
    EXPECT_EQ(schemas.first().value(QStringLiteral("message")).toString(),
              QStringLiteral("{\"title\":\"Caf") + QChar(0xE9) + QStringLiteral("\"}"));
}

TEST_F(ContainerServiceTest, CommandsGoOutOnlyWhileConnectedInTheWireEncoding)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    RawSubscriber sub(broker, QStringLiteral("/orvale/install"), QStringLiteral("rawsub"));
    ASSERT_TRUE(sub.ready());

    ContainerService service;
    Recorder rec(service);
    // No client yet, then a client that is still connecting: both dropped.
    EXPECT_FALSE(service.publishCommand(QStringLiteral("/orvale/install"), QStringLiteral("[\"dropped:1\"]")));
    service.connect();
    EXPECT_FALSE(service.publishCommand(QStringLiteral("/orvale/install"), QStringLiteral("[\"dropped:2\"]")));
    ASSERT_TRUE(waitUntil([&] { return service.isConnected; }, 8000));

    const QString name = QStringLiteral("caf") + QChar(0xE9) + QChar(0x4E2D) + QChar(0x20AC);
    ASSERT_TRUE(service.publishCommand(QStringLiteral("/orvale/install"), QStringLiteral("[\"%1:1.0\"]").arg(name)));
    // The first message the second client sees is this one, byte for byte: U+00E9 as one byte, the
    // larger characters as JSON escapes.
    EXPECT_EQ(sub.firstPayload(), QByteArray("[\"caf\xE9\\u4e2d\\u20ac:1.0\"]"));
    EXPECT_TRUE(waitForLauncherLine(
        broker,
        QStringLiteral(R"(Received PUBLISH from %1 \(d0, q2, r0, m\d+, '/orvale/install', \.\.\. \(24 bytes\)\))")));
    EXPECT_TRUE(waitForLauncherLine(broker, QStringLiteral(R"(Received PUBREL from %1 )")));
    EXPECT_FALSE(broker.log().contains(QLatin1String("dropped")));
}

TEST_F(ContainerServiceTest, RetainedPublicationComesBackAndFailsWhileDown)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);
    const QString topic = QStringLiteral("/orvale/_configuration/web/configuration");
    EXPECT_FALSE(service.publish(topic, QStringLiteral("{}"), true));
    ASSERT_TRUE(connectAndWait(service));

    ASSERT_TRUE(service.publish(topic, QStringLiteral("{\"port\":80}"), true));
    EXPECT_TRUE(waitForLauncherLine(
        broker,
        QStringLiteral(R"(Received PUBLISH from %1 \(d0, q2, r1, m\d+, '/orvale/_configuration/web/configuration')")));
    // The launcher subscribes to the configuration topics and receives its own publication.
    ASSERT_TRUE(waitUntil([&] { return !rec.on(topic).isEmpty(); }, 5000));
    EXPECT_EQ(rec.on(topic).first().value(QStringLiteral("message")).toString(), QStringLiteral("{\"port\":80}"));
    // Kept by the broker for later subscribers.
    RawSubscriber later(broker, topic, QStringLiteral("latecomer"));
    EXPECT_EQ(later.firstPayload(), QByteArray("{\"port\":80}"));
}

TEST_F(ContainerServiceTest, DisconnectClosesNormallyAndStaysDown)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);

    // Nothing connected: only the two lines.
    service.disconnect();
    EXPECT_EQ(logLines(), QStringList({"MQTT::Disconnecting", "MQTT::Exiting normally"}));
    EXPECT_TRUE(rec.events.isEmpty());

    ASSERT_TRUE(connectAndWait(service));
    rec.events.clear();
    m_log->clear();
    bool closed = false;
    service.disconnect([&closed] { closed = true; });
    ASSERT_TRUE(waitUntil([&] { return closed; }, 5000));
    EXPECT_EQ(logLines(), QStringList({"MQTT::Disconnecting", "MQTT::Exiting normally", "MQTT::Disconnected"}));
    EXPECT_EQ(rec.events, QStringList({"connection:false"}));
    EXPECT_FALSE(service.isConnected);
    EXPECT_TRUE(broker.waitForLog(QStringLiteral("Received DISCONNECT from ")));

    // A requested disconnect is not followed by an automatic reconnection.
    QTest::qWait(2000);
    EXPECT_EQ(rec.events, QStringList({"connection:false"}));
    EXPECT_EQ(broker.log().count(QStringLiteral("(p2, c1, k2)")), 1);

    // Nothing connected any more: only the two lines again.
    m_log->clear();
    service.disconnect();
    EXPECT_EQ(logLines(), QStringList({"MQTT::Disconnecting", "MQTT::Exiting normally"}));
}

TEST_F(ContainerServiceTest, NewConnectReplacesTheClientAndDropsTheOldOne)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));
    ASSERT_TRUE(broker.waitForLog(QStringLiteral(" 1 /orvale/_apidocs/#")));
    MqttClient *first = service.client;

    rec.events.clear();
    ASSERT_TRUE(connectAndWait(service));
    EXPECT_NE(service.client, first);
    EXPECT_EQ(rec.events, QStringList({"connecting:true", "connecting:false", "connection:true"}));
    // The old client went away without notifying; messages now arrive once, through the new one.
    ASSERT_TRUE(broker.waitForLog(QStringLiteral("closed its connection")));
    ASSERT_TRUE(waitUntil([&] { return broker.log().count(QStringLiteral(" 1 /orvale/_apidocs/#")) == 2; }, 5000));
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_online"), "{\"online\":true}"));
    ASSERT_TRUE(waitUntil([&] { return !rec.on(QStringLiteral("/orvale/_online")).isEmpty(); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(rec.on(QStringLiteral("/orvale/_online")).size(), 1);
    EXPECT_EQ(rec.count(QStringLiteral("connection:false")), 0);
}

// A peer speaking just enough MQTT for one scenario: CONNACK on CONNECT, then `afterConnack` (a
// packet stream) written in chunks of `chunk` bytes every `everyMs`. PINGREQs are answered once the
// stream is out, as a broker answers after the data it queued first.
class StreamingPeer {
public:
    StreamingPeer(QByteArray afterConnack, int chunk, int everyMs)
        : m_stream(std::move(afterConnack))
        , m_chunk(chunk)
    {
        m_server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        m_pump.setInterval(everyMs);
        QObject::connect(&m_pump, &QTimer::timeout, [this] { pump(); });
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                s->setParent(&m_server);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool streamSent() const { return m_socket && m_offset >= m_stream.size(); }
    qsizetype bytesSent() const { return m_offset; }
    int connections = 0;
    int pings = 0;
    QList<quint16> pubacks;

private:
    void onRead(QTcpSocket *s)
    {
        QByteArray &in = m_inbox[s];
        in += s->readAll();
        for (;;) {
            const MqttPacket::Frame frame = MqttPacket::nextFrame(in);
            if (frame.status != MqttPacket::Frame::Status::Complete)
                return;
            in.remove(0, frame.size);
            const int type = frame.header >> 4;
            if (type == 1) { // CONNECT: the stream goes to the latest connection from its start
                s->write(QByteArray("\x20\x02\x00\x00", 4));
                m_socket = s;
                m_offset = 0;
                m_owedPings = 0;
                m_pump.start();
            } else if (type == 4 && frame.body.size() >= 2) { // PUBACK
                pubacks << MqttPacket::readUint16(frame.body, 0);
            } else if (type == 12) { // PINGREQ
                ++pings;
                if (s == m_socket && !streamSent())
                    ++m_owedPings;
                else
                    s->write(QByteArray("\xD0\x00", 2));
            }
        }
    }
    void pump()
    {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
            m_pump.stop();
            return;
        }
        const QByteArray part = m_stream.mid(m_offset, m_chunk);
        m_socket->write(part);
        m_offset += part.size();
        if (streamSent()) {
            m_pump.stop();
            for (; m_owedPings > 0; --m_owedPings)
                m_socket->write(QByteArray("\xD0\x00", 2));
        }
    }

    QByteArray m_stream;
    int m_chunk;
    QTcpServer m_server;
    QTimer m_pump;
    QPointer<QTcpSocket> m_socket;
    qsizetype m_offset = 0;
    int m_owedPings = 0;
    std::map<QTcpSocket *, QByteArray> m_inbox;
};

QByteArray remainingLength(quint32 length)
{
    QByteArray out;
    do {
        quint8 b = length & 0x7F;
        length >>= 7;
        if (length)
            b |= 0x80;
        out.append(char(b));
    } while (length);
    return out;
}

// A retained PUBLISH, QoS 0 unless a packet id is given for QoS 1.
QByteArray publishPacket(const QByteArray &topic, const QByteArray &payload, quint16 qos1Id = 0)
{
    QByteArray body;
    body.append(char(topic.size() >> 8));
    body.append(char(topic.size() & 0xFF));
    body.append(topic);
    if (qos1Id) {
        body.append(char(qos1Id >> 8));
        body.append(char(qos1Id & 0xFF));
    }
    body.append(payload);
    return QByteArray(1, char(qos1Id ? 0x33 : 0x31)) + remainingLength(quint32(body.size())) + body;
}

TEST_F(ContainerServiceTest, DataStillArrivingKeepsASlowLinkAlive)
{
    // 100 KB at 20 KB/s: five seconds, in which the peer answers no ping.
    const QByteArray payload(100 * 1024, 'x');
    StreamingPeer peer(publishPacket("/orvale/_apidocs/slow", payload), 2048, 100);
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(peer.port()));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));
    ASSERT_TRUE(waitUntil([&] { return !rec.on(QStringLiteral("/orvale/_apidocs/slow")).isEmpty(); }, 15000))
        << "lost: " << service.client->lastError().toStdString();
    EXPECT_EQ(
        rec.on(QStringLiteral("/orvale/_apidocs/slow")).first().value(QStringLiteral("message")).toString().size(),
        payload.size());
    EXPECT_GE(peer.pings, 1); // the keep-alive of two seconds still ran
    // The pings are answered from here on: the link stays.
    QTest::qWait(3000);
    EXPECT_EQ(rec.count(QStringLiteral("connection:false")), 0) << service.client->lastError().toStdString();
    EXPECT_EQ(peer.connections, 1);
    EXPECT_TRUE(service.isConnected);
}

TEST_F(ContainerServiceTest, AMalformedPeerIsRetriedWithGrowingPauses)
{
    // CONNACK, then a packet of the reserved type 15 at once, on every connection.
    StreamingPeer peer(QByteArray("\xF0\x00", 2), 2, 1);
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(peer.port()));
    ContainerService service;
    Recorder rec(service);
    // The link drops right after it comes up, often before a check could see it up: count the peer's
    // connections instead.
    service.connect([] {});
    ASSERT_TRUE(waitUntil([&] { return peer.connections >= 1; }, 8000));
    QTest::qWait(7500);
    // Pauses of 1, 2 and 4 s: four connections in 7.5 s where an immediate retry made dozens.
    EXPECT_GE(peer.connections, 3);
    EXPECT_LE(peer.connections, 5);
    EXPECT_LE(rec.count(QStringLiteral("connection:false")), 5);
    EXPECT_EQ(service.client->lastError(), QStringLiteral("Malformed packet from the broker"));
    EXPECT_GE(service.client->reconnectDelay(), 4000);
}

TEST(MqttClientBackoff, DoublesUpToItsCapAndStartsOverWithAFreshConnect)
{
    StreamingPeer peer(QByteArray("\xF0\x00", 2), 2, 1);
    MqttClient client(QStringLiteral("127.0.0.1"), peer.port());
    client.setReconnectBackoff(40, 200);
    QList<int> delays;
    QObject::connect(&client, &MqttClient::autoReconnecting, [&] { delays << client.reconnectDelay(); });
    client.connectToBroker();
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 6; }, 10000));
    EXPECT_EQ(delays.mid(0, 6), (QList<int>{40, 80, 160, 200, 200, 200}));

    delays.clear();
    client.connectToBroker();
    ASSERT_TRUE(waitUntil([&] { return delays.size() >= 2; }, 10000));
    EXPECT_EQ(delays.mid(0, 2), (QList<int>{40, 80}));
}

TEST_F(ContainerServiceTest, APacketPastTheSizeCapIsReadPastAndTheLinkStays)
{
    m_log.emplace(LogCapture::AllMessages); // the skipped packet is told as a warning
    // A valid QoS 1 message of 17 MB, sent fast, between two ordinary ones; then a second one whose
    // head (topic and packet id) arrives split over two reads.
    const QByteArray huge(17 * 1024 * 1024, 'x');
    const QByteArray stream = publishPacket("/orvale/_version", "1.0", 7) +
                              publishPacket("/orvale/_apidocs/huge", huge, 8) +
                              publishPacket("/orvale/_arch", "arm64", 9) +
                              publishPacket("/orvale/_apidocs/" + QByteArray(3000, 'h'), huge, 10) +
                              publishPacket("/orvale/_version", "2.0", 11);
    StreamingPeer peer(stream, 1024 * 1024 + 1001, 20);
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(peer.port()));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));
    ASSERT_TRUE(waitUntil([&] { return rec.on(QStringLiteral("/orvale/_version")).size() == 2; }, 15000))
        << service.client->lastError().toStdString();
    EXPECT_EQ(rec.on(QStringLiteral("/orvale/_version")).last().value(QStringLiteral("message")),
              QStringLiteral("2.0"));
    EXPECT_EQ(rec.on(QStringLiteral("/orvale/_arch")).size(), 1);
    for (const auto &m : rec.messages)
        EXPECT_FALSE(m.value(QStringLiteral("topic")).toString().startsWith(QLatin1String("/orvale/_apidocs/")));
    // Acknowledged, so that the broker does not send it again; told in the log.
    ASSERT_TRUE(waitUntil([&] { return peer.pubacks.size() == 5; }));
    EXPECT_EQ(peer.pubacks, (QList<quint16>{7, 8, 9, 10, 11}));
    EXPECT_EQ(logLines().filter(QStringLiteral(" bytes on \"/orvale/_apidocs/huge\" from the broker")).size(), 1)
        << logLines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rec.count(QStringLiteral("connection:false")), 0);
    EXPECT_EQ(peer.connections, 1);
    EXPECT_TRUE(service.isConnected);
    EXPECT_EQ(service.client->publishesReceived(), 5);
}

TEST_F(ContainerServiceTest, ABurstIsAppliedWithoutStarvingTheLinkOrLosingAMessage)
{
    // A broker that queues without limit, as a busy device's does.
    TestBroker broker;
    broker.setExtraConfig(QStringLiteral("max_queued_messages 0\nmax_inflight_messages 0\n"));
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);
    // Applying a list costs the window time; 10,000 of them one by one would hold the loop 20 s.
    QList<QString> applied;
    QObject::connect(&service, &DeviceLink::messageReceived, [&](const QString &topic, const QString &message) {
        if (topic == QLatin1String("/orvale/_installed")) {
            applied << message;
            QThread::usleep(2000);
        }
    });
    ASSERT_TRUE(connectAndWait(service));
    ASSERT_TRUE(waitForLauncherLine(broker, QStringLiteral("%1 1 /orvale/_apidocs/#")));

    constexpr int kBurst = 10000;
    QByteArray lines;
    for (int i = 0; i < kBurst; ++i)
        lines += QByteArray(R"(["c-)") + QByteArray::number(i) + R"("])" + '\n';
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"),
              {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(broker.port()),
               QStringLiteral("-t"), QStringLiteral("/orvale/_installed"), QStringLiteral("-q"), QStringLiteral("1"),
               QStringLiteral("-l")});
    ASSERT_TRUE(pub.waitForStarted(5000));
    pub.write(lines);
    pub.closeWriteChannel();
    // Then one message on another topic: it comes after the last list, as it was sent.
    ASSERT_TRUE(waitUntil([&] { return pub.state() == QProcess::NotRunning; }, 20000));
    ASSERT_TRUE(rawPublish(broker, QStringLiteral("/orvale/_version"), "after"));

    ASSERT_TRUE(waitUntil([&] { return !rec.on(QStringLiteral("/orvale/_version")).isEmpty(); }, 20000));
    EXPECT_EQ(service.client->publishesReceived(), kBurst + 1);
    ASSERT_FALSE(applied.isEmpty());
    EXPECT_EQ(applied.last(), QStringLiteral(R"(["c-9999"])"));
    EXPECT_LT(applied.size(), kBurst / 10);
    // In the order received, newest list last, nothing applied twice.
    QList<int> numbers;
    for (const QString &m : applied)
        numbers << m.mid(4, m.size() - 6).toInt();
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    const int lastList =
        int(rec.messages.size()) - 1 -
        int(std::distance(rec.messages.crbegin(),
                          std::find_if(rec.messages.crbegin(), rec.messages.crend(), [](const QVariantMap &m) {
                              return m.value(QStringLiteral("topic")) == QStringLiteral("/orvale/_installed");
                          })));
    EXPECT_EQ(rec.messages.last().value(QStringLiteral("topic")), QStringLiteral("/orvale/_version"));
    EXPECT_LT(lastList, int(rec.messages.size()) - 1);

    // Past a keep-alive and a half: the broker never timed the launcher out.
    QTest::qWait(3500);
    EXPECT_EQ(rec.count(QStringLiteral("connection:false")), 0) << service.client->lastError().toStdString();
    EXPECT_TRUE(service.isConnected);
    EXPECT_FALSE(broker.log().contains(QStringLiteral("exceeded timeout")));
}

TEST_F(ContainerServiceTest, ARestartingBrokerIsFollowedBackWithinTwoSeconds)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));
    // Restarts every one to two seconds: each time the broker is back, so is the launcher.
    for (int restart = 0; restart < 5; ++restart) {
        SCOPED_TRACE(restart);
        QTest::qWait(600 + 200 * restart);
        broker.stop();
        ASSERT_TRUE(waitUntil([&] { return !service.isConnected; }, 3000));
        QTest::qWait(300 + 250 * restart);
        ASSERT_TRUE(broker.restart());
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(waitUntil([&] { return service.isConnected; }, 4000));
        EXPECT_LE(back.elapsed(), 2000);
    }
    EXPECT_EQ(rec.count(QStringLiteral("connection:true")), 6);
}

TEST_F(ContainerServiceTest, APeerThatDropsAtOnceAfterALastingSessionGetsGrowingPauses)
{
    // Accepts the first connection for a second, then closes every new one as it comes in.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    QElapsedTimer clock;
    QList<qint64> refusedAt;
    bool accepted = false;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            s->setParent(&server);
            if (accepted) {
                refusedAt << clock.elapsed();
                s->close();
                continue;
            }
            accepted = true;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (s->readAll().startsWith('\x10'))
                    s->write(QByteArray("\x20\x02\x00\x00", 4));
            });
            QTimer::singleShot(1000, s, [s, &clock] {
                clock.start();
                s->close();
            });
        }
    });
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(server.serverPort()));
    ContainerService service;
    Recorder rec(service);
    ASSERT_TRUE(connectAndWait(service));
    ASSERT_TRUE(waitUntil([&] { return !service.isConnected; }, 3000));
    QTest::qWait(4200);
    // Back after half a second, as for a restarting broker; then 1 and 2 s more: three tries where
    // quick retries made eight.
    ASSERT_GE(refusedAt.size(), 2);
    EXPECT_LE(refusedAt.size(), 3);
    EXPECT_LT(refusedAt.first(), 900);
    EXPECT_GE(refusedAt.at(1) - refusedAt.first(), 900);
    EXPECT_EQ(rec.count(QStringLiteral("connection:true")), 1);
}

TEST_F(ContainerServiceTest, TheArchitectureCheckEndsWithItsConnection)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    ContainerService service;
    Recorder rec(service);
    QObject::connect(&service, &DeviceLink::connectionChanged, [&](bool up) {
        if (!up)
            rec.events << QStringLiteral("lost at %1").arg(rec.clock.elapsed());
    });
    // A connection replaced after 3 s, its successor dropped after 3 s more: neither lived 7 s,
    // so no check record may come from either, however long we wait.
    ASSERT_TRUE(connectAndWait(service));
    QTest::qWait(3000);
    ASSERT_TRUE(connectAndWait(service));
    QTest::qWait(3000);
    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !service.isConnected; }, 5000));
    QTest::qWait(6000);
    EXPECT_TRUE(rec.nullAt.isEmpty()) << rec.events.join(QLatin1Char('|')).toStdString();

    // The next connection gets its own check, once.
    ASSERT_TRUE(broker.restart());
    ASSERT_TRUE(waitUntil([&] { return service.isConnected; }, 20000));
    const qint64 up = rec.upAt.last();
    ASSERT_TRUE(waitUntil([&] { return !rec.nullAt.isEmpty(); }, 10000));
    EXPECT_GE(rec.nullAt.first() - up, 6950);
    QTest::qWait(500);
    EXPECT_EQ(rec.nullAt.size(), 1);
}

struct StartCase {
    const char *name;
    bool isLocal;
    bool autoConnect;
    const char *autoConnectTo;
    int connectingTrue; // connect() calls made by autoStart
    const char *ip;     // expected ip afterwards
    int attempts;
};

class AutoStartTest : public ContainerServiceTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(AutoStartTest, ConstructionRules)
{
    const StartCase &c = GetParam();
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    appConfig.isLocal = c.isLocal;
    appConfig.autoConnect = c.autoConnect;
    appConfig.autoConnectTo = QString::fromUtf8(c.autoConnectTo);

    ContainerService service;
    Recorder rec(service);
    service.autoStart();
    EXPECT_EQ(rec.count(QStringLiteral("connecting:true")), c.connectingTrue);
    EXPECT_EQ(service.ip, QString::fromUtf8(c.ip));
    EXPECT_EQ(service.maxConnectionAttempts, c.attempts);
    if (c.connectingTrue == 0) {
        EXPECT_EQ(service.client, nullptr);
        return;
    }
    // connect() returns at once; the host is resolved and the broker answers later.
    EXPECT_FALSE(service.isConnected);
    ASSERT_TRUE(waitUntil([&] { return service.isConnected; }, 8000));
    EXPECT_EQ(service.client->host(), service.ip);
    QTest::qWait(300);
    EXPECT_EQ(rec.count(QStringLiteral("connection:true")), 1);
    EXPECT_EQ(rec.count(QStringLiteral("connecting:false")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, AutoStartTest,
    ::testing::Values(StartCase{"neither", false, false, "orvale.local", 0, "127.0.0.1", 3},
                      StartCase{"autoConnect_without_address", false, true, "", 0, "127.0.0.1", 3},
                      StartCase{"local", true, false, "orvale.local", 1, "127.0.0.1", 0xFFFFFF},
                      StartCase{"autoConnect", false, true, "127.0.0.1", 1, "127.0.0.1", 0xFFFFFF},
                      // Both rules run; the second connect() to a host name replaces the first client.
                      StartCase{"local_and_autoConnect_by_name", true, true, "localhost", 2, "localhost", 0xFFFFFF}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(ContainerServiceTest, LocalModeKeepsTryingUntilTheBrokerAppears)
{
    TestBroker broker;
    ASSERT_TRUE(startBroker(broker));
    broker.stop();
    appConfig.isLocal = true;
    ContainerService service;
    Recorder rec(service);
    service.autoStart();
    // Well past three attempts: no failure reported.
    QTest::qWait(4500);
    EXPECT_GT(service.client->attempt(), 3);
    EXPECT_EQ(rec.events, QStringList({"connecting:true"}));
    EXPECT_TRUE(logLines().filter(QStringLiteral("Failed to connect")).isEmpty());

    ASSERT_TRUE(broker.restart());
    ASSERT_TRUE(waitUntil([&] { return service.isConnected; }, 8000));
    EXPECT_EQ(rec.events, QStringList({"connecting:true", "connecting:false", "connection:true"}));
}

TEST_F(ContainerServiceTest, InstanceIsCreatedOnceAndPortComesFromTheSeam)
{
    ContainerService *a = ContainerService::_instance();
    EXPECT_EQ(a, ContainerService::_instance());
    EXPECT_NE(a->registry(), nullptr);
    EXPECT_EQ(a->client, nullptr); // neither isLocal nor autoConnect

    EXPECT_EQ(ContainerService::brokerPort(), 1883);
    qputenv("ORVALE_MQTT_PORT", "18883");
    EXPECT_EQ(ContainerService::brokerPort(), 18883);
    for (const char *bad : {"", "x", "0", "70000", "-1"}) {
        qputenv("ORVALE_MQTT_PORT", bad);
        EXPECT_EQ(ContainerService::brokerPort(), 1883) << bad;
    }
}

} // namespace
