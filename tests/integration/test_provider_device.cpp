// The application state against a real broker, the device simulator and its registry.
#include "DeviceSimulator.h"
#include "LogCapture.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

namespace {

// SetUp writes this user and the token into the simulator's profile, so a login with both is the
// one the device accepts.
const QString kUser = QStringLiteral("admin");
// Non-ASCII on purpose: the device checks the Base64 of the UTF-8 bytes.
const QString kToken = QString::fromUtf8("s3cret-t\u00f8ken-\u03a9");

class ProviderDeviceIT : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedConfig = appConfig;
        appConfig.isLocal = false;
        ASSERT_TRUE(broker.start());
        qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));

        nlohmann::ordered_json profile;
        std::ifstream(ORVALE_SOURCE_DIR "/tools/device-sim/profiles/demo.json") >> profile;
        profile["auth"] = {{"user", kUser.toStdString()}, {"token", kToken.toStdString()}};
        const QString profilePath = dir.filePath(QStringLiteral("profile.json"));
        std::ofstream(profilePath.toStdString()) << profile.dump();

        ASSERT_TRUE(
            sim.start(broker.port(),
                      {QStringLiteral("--profile"), profilePath, QStringLiteral("--registry-port"), QStringLiteral("0"),
                       QStringLiteral("--rewrite-base"), QStringLiteral("--build-number"), QStringLiteral("4711")}))
            << "simulator not ready: " << sim.output().toStdString();
        registryUrl = sim.registryUrl();

        log.emplace();
    }

    void TearDown() override
    {
        const QStringList logLines = log ? log->lines() : QStringList();
        log.reset();
        for (const QString &line : logLines) {
            EXPECT_FALSE(line.contains(kToken)) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromLatin1(kToken.toUtf8().toBase64()))) << line.toStdString();
        }
        sim.stop();
        appConfig = savedConfig;
        qunsetenv("ORVALE_MQTT_PORT");
    }

    // Polls the simulator's list of received commands for up to 10 s until topic and payload both
    // match exactly. The list covers the whole test, so an identical earlier command would match
    // too; tests that care about repeats count them separately.
    bool waitForCommand(const QString &topic, const QString &payload)
    {
        return waitUntil([&] { return sim.commands().contains(std::make_pair(topic, payload)); }, 10000);
    }

    // Points the registry list at the simulator's registry for as long as the guard lives.
    struct RegistryHome {
        // Writes the list into a temporary directory first and then points HOME at it, so the file
        // is complete before it can be looked up. arg() replaces both %1 marks with the same base
        // address.
        explicit RegistryHome(const QString &registryUrl)
            : savedHome(qgetenv("HOME"))
        {
            QFile conf(home.filePath(QStringLiteral("orvale-registry.conf")));
            if (conf.open(QIODevice::WriteOnly))
                conf.write(
                    QStringLiteral(
                        R"({"items":[{"name":"sim","public_data_url":"%1/data.json","public_bundle_url":"%1/bundle.json"}]})")
                        .arg(registryUrl)
                        .toUtf8());
            conf.close();
            qputenv("HOME", home.path().toUtf8());
        }
        // The destructor body runs before the members are destroyed, so HOME is back to its old
        // value by the time the temporary directory is deleted.
        ~RegistryHome() { qputenv("HOME", savedHome); }
        QTemporaryDir home;
        QByteArray savedHome;
    };

    // Logs in and waits for the publication decision.
    bool login(ContainerProvider &provider, const QString &token)
    {
        // Empty means that no decision has come yet, which a plain bool could not tell apart from
        // a refusal. After 15 s without one, the expectation fails and the result is false.
        std::optional<bool> sent;
        provider.authentication(kUser, token, QStringLiteral("127.0.0.1"), [&](bool s) { sent = s; });
        EXPECT_TRUE(waitUntil([&] { return sent.has_value(); }, 15000));
        return sent.value_or(false);
    }

    // A second, raw client that prints the first login it sees.
    std::unique_ptr<QProcess> watchLogin(const QString &id)
    {
        auto sub = std::make_unique<QProcess>();
        // With -C 1 the client exits after one message, and -W 20 ends it after 20 s if none
        // comes. -N drops the trailing newline, so the output can be compared byte for byte with
        // the payload.
        sub->start(QStringLiteral("mosquitto_sub"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(broker.port()), QStringLiteral("-i"), id, QStringLiteral("-t"),
                    QStringLiteral("/orvale/authenticate"), QStringLiteral("-q"), QStringLiteral("2"),
                    QStringLiteral("-C"), QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("20"),
                    QStringLiteral("-N")});
        EXPECT_TRUE(sub->waitForStarted(5000));
        // Waits until the broker has logged the subscription, as a login published earlier would
        // be missed. The id is part of the searched text, so a second watcher needs its own id or
        // the first one's line would satisfy the wait.
        EXPECT_TRUE(broker.waitForLog(id + QStringLiteral(" 2 /orvale/authenticate")));
        return sub;
    }

    Configmodel savedConfig;
    TestBroker broker;
    QTemporaryDir dir;
    DeviceSimulator sim;
    QString registryUrl;
    // The launcher's log lines while a test runs.
    std::optional<LogCapture> log;
};

TEST_F(ProviderDeviceIT, RightTokenLogsInAndWrongTokenAfterReconnectingDoesNot)
{
    ContainerService service;
    ContainerProvider provider(&service);
    QStringList connectionSteps;
    QObject::connect(&provider, &ContainerProvider::changed, [&] {
        // changed also fires for other reasons, so a step is stored when it differs from the last
        // one. A run of up, up, down, up becomes up, down, up.
        const QString step = provider.connected() ? QStringLiteral("up") : QStringLiteral("down");
        if (connectionSteps.isEmpty() || connectionSteps.last() != step)
            connectionSteps.append(step);
    });

    auto sub = watchLogin(QStringLiteral("login-watch-1"));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(login(provider, kToken));
    // A remote login has to take at least 2.9 s, whereas LocalModeOnlyPublishes demands less than
    // one second.
    EXPECT_GE(timer.elapsed(), 2900);
    EXPECT_EQ(provider.ip(), "127.0.0.1");
    // The login leaves through the event loop: wait without blocking it.
    ASSERT_TRUE(waitUntil([&] { return sub->state() == QProcess::NotRunning; }, 10000));
    // The comparison is exact, so key order and the absence of spaces count as well as the values.
    const QByteArray expected =
        "{\"user\":\"admin\",\"pwd\":\"" + kToken.toUtf8().toBase64() + "\",\"ip\":\"127.0.0.1\"}";
    EXPECT_EQ(sub->readAllStandardOutput(), expected);
    // A true result from login() says that the message was sent. Whether the device accepted it
    // arrives later as a state of its own, hence the separate wait.
    ASSERT_TRUE(waitUntil([&] { return provider.authenticated(); }, 5000));
    // The device's own state reached the mirror too.
    ASSERT_TRUE(waitUntil([&] { return provider.architecture() == "arm64"; }, 5000));

    // Logging in again while connected: disconnect first, then a fresh connection and login.
    auto sub2 = watchLogin(QStringLiteral("login-watch-2"));
    // Forgets the first login, so the list compared below holds the steps of the second alone.
    connectionSteps.clear();
    // This is true for a wrong token as well, because it reports sending and not acceptance.
    ASSERT_TRUE(login(provider, QStringLiteral("not-the-token")));
    EXPECT_TRUE(broker.waitForLog(QStringLiteral("Received DISCONNECT from ")));
    EXPECT_EQ(connectionSteps, (QStringList{"down", "up"}));
    ASSERT_TRUE(waitUntil([&] { return sub2->state() == QProcess::NotRunning; }, 10000));
    EXPECT_TRUE(sub2->readAllStandardOutput().contains("\"pwd\":\"bm90LXRoZS10b2tlbg==\""));
    // The device answers false; it must not flip to true on the way.
    QTest::qWait(1500);
    EXPECT_FALSE(provider.authenticated());
    // A refused login leaves the link itself up.
    EXPECT_TRUE(provider.connected());
}

TEST_F(ProviderDeviceIT, LosingTheBrokerClearsAuthenticationButKeepsTheMirror)
{
    ContainerService service;
    ContainerProvider provider(&service);
    ASSERT_TRUE(login(provider, kToken));
    ASSERT_TRUE(waitUntil([&] { return provider.authenticated(); }, 5000));
    // The installed list must have arrived before it is copied, or the comparison after the loss
    // would hold between two empty lists.
    ASSERT_TRUE(waitUntil([&] { return provider.architecture() == "arm64" && !provider.installed().isEmpty(); }, 5000));
    const QStringList installed = provider.installed();
    const QStringList running = provider.running();

    broker.stop();
    ASSERT_TRUE(waitUntil([&] { return !provider.connected(); }, 10000));
    // Authentication belongs to the lost connection and is dropped with it, while the last
    // reported lists and architecture stay readable.
    EXPECT_FALSE(provider.authenticated());
    EXPECT_EQ(provider.installed(), installed);
    EXPECT_EQ(provider.running(), running);
    EXPECT_EQ(provider.architecture(), "arm64");
}

TEST_F(ProviderDeviceIT, LocalModeOnlyPublishes)
{
    ContainerService service;
    ContainerProvider provider(&service);
    service.connect();
    ASSERT_TRUE(waitUntil([&] { return provider.connected(); }, 10000));
    appConfig.isLocal = true;
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    bool wentDown = false;
    // Latches: once a changed signal finds the link down, the flag stays true even if the
    // connection returns before the check.
    QObject::connect(&provider, &ContainerProvider::changed, [&] { wentDown = wentDown || !provider.connected(); });

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(login(provider, kToken));
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_TRUE(waitUntil([&] { return provider.authenticated(); }, 5000));
    EXPECT_FALSE(wentDown);
    EXPECT_FALSE(broker.log().contains(QStringLiteral("Received DISCONNECT from ")));
}

TEST_F(ProviderDeviceIT, LoginWithoutReachableBrokerSendsNothing)
{
    // Replaces the port set by the fixture with a free one on which no broker was started, and
    // does so before the service exists.
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(freeLoopbackPort()));
    ContainerService service;
    ContainerProvider provider(&service);
    EXPECT_FALSE(login(provider, kToken));
    EXPECT_FALSE(provider.authenticated());
    EXPECT_FALSE(provider.connected());
}

TEST_F(ProviderDeviceIT, CatalogBundlesAndBuildNumberFromTheRegistry)
{
    RegistryHome registryHome(registryUrl);
    appConfig.versionUrl = registryUrl + QStringLiteral("/version.json");

    ContainerService service;
    ContainerProvider provider(&service);
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    std::optional<bool> loaded, bundles;
    std::optional<QString> build;
    provider.getContainers([&](bool ok) { loaded = ok; });
    provider.getBundles([&](bool ok) { bundles = ok; });
    provider.getBuildnumber([&](const QString &b) { build = b; });
    EXPECT_TRUE(waitUntil([&] { return loaded && bundles && build; }, 20000));

    nlohmann::ordered_json catalog, bundleDoc;
    std::ifstream(ORVALE_SOURCE_DIR "/assets/data.json") >> catalog;
    std::ifstream(ORVALE_SOURCE_DIR "/assets/bundle.json") >> bundleDoc;
    EXPECT_EQ(loaded, true);
    EXPECT_EQ(provider.containers().size(), catalog.size());
    EXPECT_EQ(provider.containersModel()->count(), int(catalog.size()));
    EXPECT_EQ(provider.shownContainers().size(), catalog.size());
    for (size_t i = 1; i < provider.shownContainers().size(); ++i)
        EXPECT_LE(provider.shownContainers()[i - 1]->nameOrEmpty(), provider.shownContainers()[i]->nameOrEmpty());
    EXPECT_FALSE(provider.categoriesVariant().isEmpty());
    EXPECT_FALSE(provider.allArchitectures().isEmpty());
    EXPECT_EQ(bundles, true);
    EXPECT_EQ(provider.bundles().size(), bundleDoc.size());
    EXPECT_EQ(ordered_json(provider.bundles()), bundleDoc);
    EXPECT_TRUE(provider.catalogState()->hasBundles());
    EXPECT_EQ(build, "4711");
    EXPECT_EQ(changed.count(), 2); // one for the catalog, one for the bundles
}

// The device reports new capabilities while the catalog is read: after the load the entries follow
// the report that came last, as they would had it come before.
TEST_F(ProviderDeviceIT, CapabilitiesChangedDuringALoadCountAfterIt)
{
    RegistryHome registryHome(registryUrl);
    ContainerService service;
    ContainerProvider provider(&service);
    provider.onMessage(QStringLiteral("/orvale/_capabilities"), QStringLiteral(R"(["camera"])"));
    int reads = 0;
    provider.catalogReading = [&] {
        ++reads;
        provider.onMessage(QStringLiteral("/orvale/_capabilities"), QStringLiteral(R"(["gpio"])"));
    };
    std::optional<bool> loaded;
    provider.getContainers([&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, 20000));
    ASSERT_EQ(loaded, true);
    ASSERT_EQ(reads, 1);
    auto installable = [&](const char *name) {
        for (const ContainerPtr &e : provider.containers())
            if (e->nameOrEmpty() == QLatin1String(name))
                return e->installable;
        ADD_FAILURE() << name << " is not in the catalog";
        return false;
    };
    EXPECT_TRUE(installable("orvale-gpio-controller"));
    EXPECT_FALSE(installable("orvale-camera-streamer"));
    EXPECT_TRUE(installable("orvale-dashboard"));
    // The rows show it too.
    ContainerListModel *model = provider.containersModel();
    EXPECT_TRUE(model->index(model->indexOfName(QStringLiteral("orvale-gpio-controller")))
                    .data(ContainerListModel::InstallableRole)
                    .toBool());
}

// The home list and the cart of a new catalog are worked out with it on its worker; a filter or the
// cart changed meanwhile still decides what they show after the load.
TEST_F(ProviderDeviceIT, ListsFollowAFilterAndTheCartChangedDuringALoad)
{
    RegistryHome registryHome(registryUrl);
    ContainerService service;
    ContainerProvider provider(&service);
    auto load = [&] {
        std::optional<bool> loaded;
        provider.getContainers([&](bool ok) { loaded = ok; });
        return waitUntil([&] { return loaded.has_value(); }, 20000) && *loaded;
    };
    auto names = [](const ContainerList &list) {
        QStringList out;
        for (const ContainerPtr &e : list)
            out << e->nameOrEmpty();
        return out;
    };
    ASSERT_TRUE(load());
    QAbstractItemModelTester catalogTester(provider.containersModel(),
                                           QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester shownTester(provider.shownContainersModel(),
                                         QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester cartTester(provider.cartModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    provider.setNameFilter(QStringLiteral("camera"));
    provider.addToCart(QStringLiteral("orvale-dashboard"));
    const QStringList before = names(provider.shownContainers());
    provider.catalogReading = [&] {
        provider.setNameFilter(QStringLiteral("gpio"));
        provider.removeFromCartByName(QStringLiteral("orvale-dashboard"));
        provider.addToCart(QStringLiteral("orvale-gpio-controller"));
    };
    ASSERT_TRUE(load());

    QStringList expected;
    const FilterState::Tests tests(*provider.filters(), provider.allArchitectures());
    for (const ContainerPtr &e : provider.containersModel()->entries())
        if (tests.all(*e))
            expected << e->nameOrEmpty();
    EXPECT_TRUE(expected.contains(QStringLiteral("orvale-gpio-controller")));
    EXPECT_NE(expected, before);
    EXPECT_EQ(names(provider.shownContainers()), expected);
    EXPECT_EQ(provider.shownContainersModel()->count(), expected.size());
    const QStringList cart = names(provider.cart());
    EXPECT_TRUE(cart.contains(QStringLiteral("orvale-gpio-controller")));
    EXPECT_FALSE(cart.contains(QStringLiteral("orvale-dashboard")));
}

TEST_F(ProviderDeviceIT, InstallFromTheCartAndContainerCommandsReachTheDevice)
{
    RegistryHome registryHome(registryUrl);
    ContainerService service;
    ContainerProvider provider(&service);
    std::optional<bool> loaded;
    provider.getContainers([&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitUntil([&] { return loaded.has_value(); }, 20000));
    ASSERT_EQ(loaded, true);
    // Searches the provider's present list on each call, so the waits below read current flags and
    // not those of an entry kept from before.
    auto entry = [&](const QString &name) -> ContainerPtr {
        for (const ContainerPtr &e : provider.containers())
            if (e->nameOrEmpty() == name)
                return e;
        return nullptr;
    };

    // Without a link nothing leaves.
    provider.startOrStop({QStringLiteral("orvale-dashboard")}, false);
    provider.removeContainers({QStringLiteral("orvale-gpio-controller")});
    provider.screenChange(QStringLiteral("orvale-dashboard"), QStringLiteral("DSI-1"));

    ASSERT_TRUE(login(provider, kToken));
    ASSERT_TRUE(waitUntil(
        [&] {
            return provider.authenticated() && provider.architecture() == "arm64" &&
                   provider.installed().contains("orvale-timeseries-db");
        },
        10000));

    // The meter pulls the Modbus reader into the cart; taken out again, it goes along as a dependency
    // at the device's version, ahead of the meter at the chosen version.
    provider.addToCart(QStringLiteral("vantage-energy-meter"));
    provider.refreshCart();
    ASSERT_EQ(provider.cart().size(), 2u);
    provider.removeFromCartByName(QStringLiteral("orvale-modbus-reader"));
    // Sets a version for the meter alone. The reader has left the cart, so its 4.2.1 in the
    // command comes from the device and not from a choice made here.
    provider.setCartVersion(QStringLiteral("vantage-energy-meter"), QStringLiteral("3.0"));
    provider.onInstall();
    ASSERT_TRUE(waitForCommand(QStringLiteral("/orvale/install"),
                               QStringLiteral(R"(["orvale-modbus-reader:4.2.1","vantage-energy-meter:3.0"])")));
    EXPECT_TRUE(provider.cart().empty());
    // Two waits in a row show that the entry passes through being installed before it counts as
    // installed; the second also needs the first flag to be cleared.
    ASSERT_TRUE(waitUntil([&] { return entry(QStringLiteral("vantage-energy-meter"))->beingInstalled; }, 10000));
    ASSERT_TRUE(waitUntil(
        [&] {
            const ContainerPtr e = entry(QStringLiteral("vantage-energy-meter"));
            return e->installed && !e->beingInstalled;
        },
        20000));
    EXPECT_TRUE(provider.installed().contains("orvale-modbus-reader"));

    provider.startOrStop({QStringLiteral("orvale-dashboard")}, false);
    ASSERT_TRUE(waitForCommand(QStringLiteral("/orvale/stop"), QStringLiteral(R"(["orvale-dashboard"])")));
    // Waits for the device's own report, not just for the command, so that the start below acts on
    // a container that has really stopped.
    ASSERT_TRUE(waitUntil([&] { return !provider.running().contains("orvale-dashboard"); }, 10000));
    provider.startOrStop({QStringLiteral("orvale-dashboard")}, true);
    ASSERT_TRUE(waitForCommand(QStringLiteral("/orvale/start"), QStringLiteral(R"(["orvale-dashboard"])")));
    ASSERT_TRUE(waitUntil([&] { return provider.running().contains("orvale-dashboard"); }, 10000));
    provider.screenChange(QStringLiteral("orvale-dashboard"), QStringLiteral("DSI-1"));
    ASSERT_TRUE(waitForCommand(QStringLiteral("/orvale/screens"), QStringLiteral(R"({"orvale-dashboard":"DSI-1"})")));
    provider.removeContainers({QStringLiteral("orvale-gpio-controller")});
    ASSERT_TRUE(waitForCommand(QStringLiteral("/orvale/remove"), QStringLiteral(R"(["orvale-gpio-controller"])")));
    ASSERT_TRUE(waitUntil([&] { return !provider.installed().contains("orvale-gpio-controller"); }, 10000));

    // Exactly one of each: the ones asked for while disconnected never left.
    std::map<QString, int> perTopic;
    // Counts all commands received during the test. Had the requests made before the login been
    // queued and sent later, stop, remove and screens would stand at 2.
    for (const auto &[topic, payload] : sim.commands())
        ++perTopic[topic];
    // operator[] gives 0 for a topic that was not seen, so a missing command fails here just like
    // a doubled one.
    EXPECT_EQ(perTopic[QStringLiteral("/orvale/stop")], 1);
    EXPECT_EQ(perTopic[QStringLiteral("/orvale/remove")], 1);
    EXPECT_EQ(perTopic[QStringLiteral("/orvale/screens")], 1);
}

} // namespace

// The demo's walk: the automatic connection leaves the address empty, and "Connect" then logs in on it.
TEST_F(ProviderDeviceIT, LoginWithoutAnAddressUsesTheLinkAndARefusalIsShown)
{
    ContainerService service;
    ContainerProvider provider(&service);
    QSignalSpy notices(&provider, &ContainerProvider::noticeRequested);
    service.connect();
    // The retained state, a false login report among it, has arrived.
    ASSERT_TRUE(waitUntil([&] { return provider.connected() && provider.architecture() == "arm64"; }, 10000));
    QStringList steps;
    QObject::connect(&service, &DeviceLink::connectionChanged, [&](bool up) { steps << (up ? "up" : "down"); });

    provider.authentication(kUser, QStringLiteral("not-the-token"), QString());
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }, 5000));
    EXPECT_EQ(notices.first().at(0).value<Notice>().text,
              "The device refused the login: check the user name and the token.");
    EXPECT_FALSE(provider.authenticated());

    provider.authentication(kUser, kToken, QString());
    ASSERT_TRUE(waitUntil([&] { return provider.authenticated(); }, 5000));
    EXPECT_EQ(provider.ip(), "127.0.0.1");
    EXPECT_TRUE(steps.isEmpty()); // the working link was never dropped
    QStringList texts;
    for (const QList<QVariant> &args : notices)
        texts << args.at(0).value<Notice>().text;
    EXPECT_EQ(texts.count("The device refused the login: check the user name and the token."), 1)
        << texts.join(QLatin1Char('|')).toStdString();
}
