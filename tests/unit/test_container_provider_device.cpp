// Device messages, connection events, discovery and error requests of the application state.
#include "CatalogEntries.h"
#include "LogCapture.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "discovery/DnsSD.h"
#include "state/ContainerProvider.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace catalog_test;

namespace {

// Starts each test with two entries for different architectures: alpha for arm64, in conflict with
// beta, and beta for x86_64. An architecture report therefore always separates them. Messages are
// mostly handed to the provider directly, while a few tests go through the link to check the
// listeners.
class ProviderDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // appConfig is shared by the whole process and some tests change its settings. TearDown()
        // puts the copy back, also when an assertion ended the test early.
        savedConfig = appConfig;
        provider.loadCatalog(parse({
            {"alpha", entry({{"arm64", true}}, {{"conflicts", {"beta"}}})},
            {"beta", entry({{"x86_64", true}})},
        }));
    }
    void TearDown() override { appConfig = savedConfig; }

    // Finds the shared entry itself, not a copy, so tests can falsify its flags and see whether an
    // evaluation corrects them. The match is exact, and an unknown name gives null.
    ContainerPtr byName(const QString &name)
    {
        for (const auto &e : provider.containers())
            if (e->nameOrEmpty() == name)
                return e;
        return nullptr;
    }

    // Every field a device message may touch, as one comparable value.
    QVariantList snapshot()
    {
        // The documents are represented by their revision number only, so a stored configuration
        // or API text shows up as a change without being listed. The flags of the catalog entries
        // are not part of it, so tests check these separately.
        return {provider.installed(),
                provider.running(),
                provider.capabilities(),
                provider.ipAddressesVariant(),
                provider.online(),
                provider.authenticated(),
                provider.architecture(),
                provider.architectureFilter(),
                provider.version(),
                provider.processing(),
                provider.locked(),
                provider.replicationRunning(),
                provider.replicationSource(),
                provider.screensAvailable(),
                provider.device()->documentsRevision()};
    }

    Configmodel savedConfig;
    // The provider keeps using this link, so it is declared first and destroyed last.
    ContainerService service;
    ContainerProvider provider{&service};
};

// One message and what must hold after it. The cases of a table run in order on the same provider,
// so check also sees what earlier messages left behind.
struct Good {
    const char *topic;
    const char *payload;
    std::function<void(ContainerProvider &)> check;
};

TEST_F(ProviderDevice, EveryTopicAppliesItsPayloadWithOneNotification)
{
    // The status evaluation runs after /orvale/ topics: a hand-cleared flag comes back.
    const std::vector<Good> cases = {
        {"/orvale/_installed", R"(["alpha","Beta"])",
         [](ContainerProvider &p) {
             EXPECT_EQ(p.installed(), (QStringList{"alpha", "Beta"}));
         }},
        {"/orvale/_running", R"(["alpha"])",
         [](ContainerProvider &p) { EXPECT_EQ(p.running(), QStringList{"alpha"}); }},
        {"/orvale/_capabilities", R"(["gpu","camera"])",
         [](ContainerProvider &p) {
             EXPECT_EQ(p.capabilities(), (QStringList{"gpu", "camera"}));
         }},
        {"/orvale/_ip", R"({"wlan0":"10.0.0.2","eth0":"192.168.1.4","usb0":7})",
         [](ContainerProvider &p) {
             const QVariantList ips = p.ipAddressesVariant();
             ASSERT_EQ(ips.size(), 3);
             EXPECT_EQ(ips[0].toMap().value("key"), "wlan0"); // document order, not sorted
             EXPECT_EQ(ips[1].toMap().value("value"), "192.168.1.4");
             EXPECT_EQ(ips[2].toMap().value("value"), "7");
         }},
        {"/orvale/_online", R"({"online":true})", [](ContainerProvider &p) { EXPECT_TRUE(p.online()); }},
        {"/orvale/_online", R"({"online":null})", [](ContainerProvider &p) { EXPECT_FALSE(p.online()); }},
        {"/orvale/_online", R"({"online":true})", [](ContainerProvider &p) { EXPECT_TRUE(p.online()); }},
        {"/orvale/_online", R"({})", [](ContainerProvider &p) { EXPECT_FALSE(p.online()); }},
        {"/orvale/_authenticate", R"({"authenticated":true})",
         [](ContainerProvider &p) { EXPECT_TRUE(p.authenticated()); }},
        {"/orvale/_version", "4.2.1", [](ContainerProvider &p) { EXPECT_EQ(p.version(), "4.2.1"); }},
        {"/orvale/_processing", R"(["alpha:1.0:x","beta","gamma:"])",
         [](ContainerProvider &p) {
             EXPECT_EQ(p.processing(), (QStringList{"alpha", "beta", "gamma"}));
         }},
        {"/orvale/_locked", R"(["alpha"])", [](ContainerProvider &p) { EXPECT_EQ(p.locked(), QStringList{"alpha"}); }},
        {"/orvale/_replication", "running", [](ContainerProvider &p) { EXPECT_TRUE(p.replicationRunning()); }},
        {"/orvale/_replication", "Running", [](ContainerProvider &p) { EXPECT_FALSE(p.replicationRunning()); }},
        {"/orvale/_replication_source", "plant-7",
         [](ContainerProvider &p) { EXPECT_EQ(p.replicationSource(), "plant-7"); }},
        {"/orvale/_replication_enabled", "true", [](ContainerProvider &) {}},
        {"/orvale/_screens_settings", R"({"alpha":"HDMI-1"})", [](ContainerProvider &) {}},
        {"/orvale/_screens_available", R"(["HDMI-1","DSI-1"])",
         [](ContainerProvider &p) {
             EXPECT_EQ(p.screensAvailable(), (QStringList{"HDMI-1", "DSI-1"}));
         }},
        {"/orvale/_configuration/foo/schema", R"({"type":"object"})",
         [](ContainerProvider &p) {
             EXPECT_TRUE(p.hasDynamicConfiguration("foo"));
             EXPECT_EQ(p.dynamicConfiguration().getConfig("foo"), nullptr);
             ASSERT_NE(p.dynamicConfiguration().getSchema("foo"), nullptr);
             EXPECT_EQ(*p.dynamicConfiguration().getSchema("foo"), ordered_json::parse(R"({"type":"object"})"));
         }},
        {"/orvale/_configuration/foo/configuration", "",
         [](ContainerProvider &p) {
             EXPECT_FALSE(p.hasDynamicConfiguration("foo")); // an empty payload drops both documents
         }},
        {"/orvale/_apidocs/foo", R"({"API":"# Title"})",
         [](ContainerProvider &p) { EXPECT_EQ(p.apiDocs().at("foo"), ordered_json::parse(R"({"API":"# Title"})")); }},
        {"/orvale/_apidocs/bar", "",
         [](ContainerProvider &p) { EXPECT_EQ(p.apiDocs().at("bar"), ordered_json::object()); }},
    };
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    for (const Good &c : cases) {
        SCOPED_TRACE(std::string(c.topic) + " " + c.payload);
        byName("alpha")->installed = !provider.installed().contains("alpha");
        changed.clear();
        provider.onMessage(c.topic, c.payload);
        EXPECT_EQ(changed.count(), 1);
        c.check(provider);
        EXPECT_EQ(byName("alpha")->installed, provider.installed().contains("alpha")) << "status not evaluated";
    }
    EXPECT_TRUE(byName("alpha")->beingInstalled);
    EXPECT_TRUE(byName("beta")->beingInstalled);
}

TEST_F(ProviderDevice, PayloadOfTheWrongFormChangesNothingAndNotifiesNothing)
{
    // Gives the state values that differ from the defaults, so a bad payload that reset a field
    // would be noticed and not pass as unchanged.
    provider.onMessage("/orvale/_installed", R"(["alpha"])");
    provider.onMessage("/orvale/_online", R"({"online":true})");
    provider.onMessage("/orvale/_authenticate", R"({"authenticated":true})");
    provider.onMessage("/orvale/_ip", R"({"eth0":"1.2.3.4"})");
    byName("alpha")->installed = false; // would be set again by a status evaluation

    // A list is taken whole or not at all: the 2 in ["a",2] rejects the "a" too. Missing keys are
    // treated differently by topic: {} means offline for _online, as the test above shows, but is
    // refused for _authenticate, as are null and 1.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/orvale/_installed", "not json"},
        {"/orvale/_installed", R"(["a",2])"},
        {"/orvale/_installed", R"({"a":1})"},
        {"/orvale/_installed", ""},
        {"/orvale/_running", R"("alpha")"},
        {"/orvale/_capabilities", R"([null])"},
        {"/orvale/_ip", R"(["eth0"])"},
        {"/orvale/_ip", "{"},
        {"/orvale/_online", R"([true])"},
        {"/orvale/_online", R"({"online":"yes"})"},
        {"/orvale/_authenticate", R"({})"},
        {"/orvale/_authenticate", R"({"authenticated":null})"},
        {"/orvale/_authenticate", R"({"authenticated":1})"},
        {"/orvale/_errors", R"(["x",{}])"},
        {"/orvale/_processing", R"([["alpha"]])"},
        {"/orvale/_locked", "locked"},
        {"/orvale/_screens_available", R"({"HDMI-1":true})"},
    };
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    QSignalSpy notices(&provider, &ContainerProvider::noticeRequested);
    const QVariantList before = snapshot();
    for (const auto &[topic, payload] : cases) {
        SCOPED_TRACE(std::string(topic) + " " + payload);
        provider.onMessage(topic, payload);
        // Compared after each payload, so the trace names the one that got through.
        EXPECT_EQ(snapshot(), before);
    }
    // Counted over the entire table, since not a single one of these payloads may notify.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(notices.count(), 0);
    EXPECT_FALSE(byName("alpha")->installed) << "status evaluated after a bad payload";
}

// Configuration and API documents differ from the other topics: a payload that cannot be used
// leaves the stored document alone, yet the message still runs the evaluation and notifies.
TEST_F(ProviderDevice, UndecodableDocumentsStillEvaluateAndNotify)
{
    provider.onMessage("/orvale/_configuration/foo/configuration", R"({"a":1})");
    provider.onMessage("/orvale/_apidocs/foo", R"({"A":"x"})");
    provider.onMessage("/orvale/_installed", R"(["alpha"])");
    // Includes the document revision, so a refused document must not raise it either.
    const QVariantList before = snapshot();
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    for (const auto &[topic, payload] : std::vector<std::pair<const char *, const char *>>{
             {"/orvale/_configuration/foo/configuration", "[1]"},
             {"/orvale/_configuration/foo/configuration", "nope"},
             {"/orvale/_configuration/foo", R"({"b":2})"}, // no document kind: the store refuses it
             {"/orvale/_apidocs/foo", "{broken"},
         }) {
        SCOPED_TRACE(topic);
        // Cleared again for each message, as the previous one has set it back to true.
        byName("alpha")->installed = false;
        provider.onMessage(topic, payload);
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(byName("alpha")->installed);
    }
    // One notification for each of the four messages; the spy is not cleared between them.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ProviderDevice, ArchitectureReportFiltersTheHomeListAtOnce)
{
    // With no architecture known, both entries are shown; this is the state the report has to
    // change.
    EXPECT_EQ(names(provider.shownContainers()), (QStringList{"alpha", "beta"}));
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    provider.onMessage("/orvale/_arch", "arm64");
    EXPECT_EQ(provider.architecture(), "arm64");
    EXPECT_EQ(provider.architectureFilter(), QStringList{"arm64"});
    EXPECT_EQ(names(provider.shownContainers()), QStringList{"alpha"});
    EXPECT_EQ(provider.shownContainersModel()->count(), 1);
    // The new architecture and the newly filtered list are announced together, so a listener never
    // needs to react twice.
    EXPECT_EQ(changed.count(), 1);

    // The same report again keeps the list model as it is (no reset, scroll position kept).
    QSignalSpy reset(provider.shownContainersModel(), &QAbstractItemModel::modelReset);
    provider.onMessage("/orvale/_arch", "arm64");
    // A reset would throw away a view's position, so an unchanged result must leave the model
    // alone.
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(ProviderDevice, ACatalogLoadedAfterTheArchitectureIsFilteredByIt)
{
    provider.onMessage("/orvale/_arch", "arm64");
    provider.setNameFilter("a");
    // beta contains an "a" as well, so it is the architecture and not the name that removes it.
    ASSERT_EQ(names(provider.shownContainers()), QStringList{"alpha"});
    // The reload after an installation, or the catalog arriving after the device's report.
    provider.loadCatalog(parse({
        {"alpha", entry({{"arm64", true}})},
        {"beta", entry({{"x86_64", true}})},
        {"gamma", entry({{"arm64", true}})},
        {"delta", entry({{"arm64", true}})},
    }));
    // The reload applies the filters in force, unlike a first load without filters: beta stays out
    // for its architecture, while delta and gamma pass both filters and are sorted in.
    EXPECT_EQ(names(provider.shownContainers()), (QStringList{"alpha", "delta", "gamma"}));
    EXPECT_EQ(provider.shownContainersModel()->count(), 3);

    // No filter in force: the whole catalog, as before.
    provider.onMessage("/orvale/_arch", "");
    // Clearing the filters keeps the architecture filter, so the empty report before it is needed
    // to lift that one. Without it beta would still be hidden after the next load.
    provider.clearAllFilters();
    provider.loadCatalog(parse({{"alpha", entry({{"arm64", true}})}, {"beta", entry({{"x86_64", true}})}}));
    // gamma and delta are gone because a load replaces the entries of the one before.
    EXPECT_EQ(names(provider.shownContainers()), (QStringList{"alpha", "beta"}));
}

TEST_F(ProviderDevice, EmptyArchitectureMeansNoArchitectureFilter)
{
    for (const char *report : {"", " ", "\n"}) {
        SCOPED_TRACE(testing::PrintToString(report));
        // Set anew for each report, so every one of the three has to lift a filter that is really
        // in force. A blank or a line break counts as empty.
        provider.onMessage("/orvale/_arch", "arm64");
        ASSERT_EQ(names(provider.shownContainers()), QStringList{"alpha"});
        provider.onMessage("/orvale/_arch", report);
        EXPECT_TRUE(provider.architectureFilter().isEmpty());
        EXPECT_EQ(names(provider.shownContainers()), (QStringList{"alpha", "beta"}));
    }
}

// A hostile peer on the device's network can publish on its topics: documents nested past the
// limit are dropped like any other bad payload, on every topic that carries JSON.
TEST_F(ProviderDevice, DeeplyNestedPayloadsAreDroppedOnEveryJsonTopic)
{
    // Values to lose: a message that was dropped must leave these as they are, and empty defaults
    // could not show that.
    provider.onMessage("/orvale/_installed", R"(["alpha"])");
    provider.onMessage("/orvale/_ip", R"({"eth0":"1.2.3.4"})");
    provider.onMessage("/orvale/_configuration/foo/configuration", R"({"a":1})");
    // Opens and closes the given number of arrays, so nested(2) is "[[]]". It is valid JSON, which
    // leaves depth as the only reason to refuse it.
    const auto nested = [](int depth) { return QString(depth, QLatin1Char('[')) + QString(depth, QLatin1Char(']')); };
    const QString deep = nested(60000); // 120 KB, as a hostile retained message
    const std::vector<std::pair<QString, QString>> cases = {
        {"/orvale/_ip", R"({"eth0":)" + deep + "}"},
        {"/orvale/_ip", R"({"eth0":)" + nested(64) + "}"}, // one level past the limit with its object
        {"/orvale/_installed", deep},
        {"/orvale/_errors", deep},
        {"/orvale/_online", R"({"online":)" + deep + "}"},
        {"/orvale/_configuration/foo/configuration", R"({"a":)" + deep + "}"},
        {"/orvale/_apidocs/foo", R"({"A":)" + deep + "}"},
    };
    const QVariantList before = snapshot();
    // Also contained in the snapshot, but kept apart so that a failure says directly that a
    // document was stored.
    const int documents = provider.device()->documentsRevision();
    QSignalSpy notices(&provider, &ContainerProvider::noticeRequested);
    for (const auto &[topic, payload] : cases) {
        SCOPED_TRACE(topic.toStdString() + " " + std::to_string(payload.size()));
        // Notifications are not counted here, because document topics notify even when the
        // document is refused.
        provider.onMessage(topic, payload);
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(provider.device()->documentsRevision(), documents);
    // The _errors payload was dropped before any of it could be shown as a notice.
    EXPECT_EQ(notices.count(), 0);

    // At the limit, and with brackets inside strings, a document is an ordinary one.
    provider.onMessage("/orvale/_ip", R"({"eth0":)" + nested(63) + R"(,"wlan0":")" + deep + R"("})");
    // The object is one level and nested(63) adds 63, which makes 64 and is accepted, whereas
    // nested(64) above made 65. The second value holds 60000 opening brackets inside a string,
    // where they do not count as depth.
    const QVariantList addresses = provider.ipAddressesVariant();
    ASSERT_EQ(addresses.size(), 2);
    // An address that is itself an array is kept as its JSON text, so it comes back exactly as it
    // was sent.
    EXPECT_EQ(addresses.at(0).toMap().value("value").toString(), nested(63));
    EXPECT_EQ(addresses.at(1).toMap().value("value").toString(), deep);
}

TEST_F(ProviderDevice, ErrorsAreShownOnceEachInOrderOfFirstAppearance)
{
    QSignalSpy notices(&provider, &ContainerProvider::noticeRequested);
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    provider.onMessage("/orvale/_errors", R"(["disk full","no network","disk full"])");
    ASSERT_EQ(notices.count(), 1);
    // The notice travels as a signal argument, so the spy holds it in a QVariant.
    const Notice notice = notices.at(0).at(0).value<Notice>();
    EXPECT_EQ(notice.kind, Notice::Kind::DeviceErrors);
    // The second "disk full" is dropped and the first keeps its place. Each message gets its own
    // line with a bullet.
    EXPECT_EQ(notice.text, QString::fromUtf8("• disk full\n• no network"));
    EXPECT_EQ(notice.background, appConfig.tertiaryYellow);
    EXPECT_EQ(notice.foreground, appConfig.tertiaryBlack);
    EXPECT_EQ(notice.durationMs, 4000);

    provider.onMessage("/orvale/_errors", "[]");
    // An empty list asks for no notice but is still a valid message, so changed is emitted for it
    // and reaches 2.
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ProviderDevice, CheckMessageAsksForTheDialogOnlyWhileTheArchitectureIsUnknown)
{
    QSignalSpy dialog(&provider, &ContainerProvider::errorDialogRequested);
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    byName("alpha")->installed = true; // the check message is no device topic: no status evaluation
    provider.onMessage("null", "0");
    EXPECT_EQ(dialog.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    // The installed list is empty, so an evaluation would have cleared the flag. That it is still
    // set shows that none took place.
    EXPECT_TRUE(byName("alpha")->installed);

    provider.onMessage("/orvale/_arch", "arm64");
    provider.onMessage("null", "0");
    EXPECT_EQ(dialog.count(), 1);
    // One for the first check, one for the architecture report and one for the second check, which
    // notifies although it no longer asks for the dialog.
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ProviderDevice, DocumentationLinkOpensOutsideLocalModeOnly)
{
    QList<QUrl> opened;
    // Replaces the function that opens links, so the test records the address and no browser
    // starts.
    provider.openUrl = [&](const QUrl &u) {
        opened.append(u);
        return true;
    };
    appConfig.isLocal = false;
    EXPECT_TRUE(provider.openDocumentation());
    appConfig.isLocal = true;
    // In local mode the result is false and the function is not called, which is why just one
    // address has been recorded below.
    EXPECT_FALSE(provider.openDocumentation());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(appConfig.documentationUrl));
    EXPECT_EQ(ContainerProvider::unsupportedDeviceText(), "The base image doesn't support Orvale launcher.");
    EXPECT_EQ(ContainerProvider::unsupportedDeviceCloseMs(), 10000);
}

TEST_F(ProviderDevice, LosingTheConnectionClearsOnlyAuthenticated)
{
    // The state is filled first, so that what the disconnection clears can be told from what was
    // never set.
    provider.onConnectionStatusChanged(true);
    provider.onMessage("/orvale/_installed", R"(["alpha"])");
    provider.onMessage("/orvale/_running", R"(["alpha"])");
    provider.onMessage("/orvale/_arch", "arm64");
    provider.onMessage("/orvale/_authenticate", R"({"authenticated":true})");
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    provider.onConnectionStatusChanged(false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(provider.connected());
    EXPECT_FALSE(provider.authenticated());
    // The last report of the device stays usable while it is away; only the authentication has to
    // be obtained again.
    EXPECT_EQ(provider.installed(), QStringList{"alpha"});
    EXPECT_EQ(provider.running(), QStringList{"alpha"});
    EXPECT_EQ(provider.architecture(), "arm64");
}

TEST_F(ProviderDevice, ReverseTunnelStartsOnConnectionWhileOfflineWithTheSettingOn)
{
    struct Case {
        bool setting;
        bool online;
        bool value;
        int starts;
    };
    // The first case meets all conditions and starts once. Each of the others breaks exactly one:
    // the device is online, the setting is off, or the event is a disconnection.
    for (const Case c : {Case{true, false, true, 1}, Case{true, true, true, 0}, Case{false, false, true, 0},
                         Case{true, false, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.setting << c.online << c.value);
        appConfig.autoReverseTunnel = c.setting;
        // Reported before the connection event, because the decision is made with the online state
        // known at that moment.
        provider.onMessage("/orvale/_online", c.online ? R"({"online":true})" : R"({"online":false})");
        int starts = 0;
        provider.reverseTunnelStarter = [&] { ++starts; };
        provider.onConnectionStatusChanged(c.value);
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(provider.connected(), c.value);
    }
    appConfig.autoReverseTunnel = true;
    provider.onMessage("/orvale/_online", R"({"online":false})");
    // The function set in the last case refers to a counter whose scope has ended, so it must be
    // replaced before the next connection. Setting and online state are those that would start a
    // tunnel, which leaves the empty function as the only thing in the way.
    provider.reverseTunnelStarter = nullptr;
    provider.onConnectionStatusChanged(true); // no tunnel available yet: nothing to start, no crash
    EXPECT_TRUE(provider.connected());
}

TEST_F(ProviderDevice, ConnectingUpdatesApplyOneStepLaterInReportOrder)
{
    QStringList seen;
    // Writes down the state at each notification, so intermediate values are seen and not just the
    // last one.
    QObject::connect(&provider, &ContainerProvider::changed, [&] { seen.append(provider.connecting() ? "T" : "F"); });
    provider.onConnectingStatusChanged(true);
    provider.onConnectingStatusChanged(false);
    provider.onConnectingStatusChanged(true);
    // The three reports are only queued so far: neither the value nor a notification may appear
    // before the event loop runs.
    EXPECT_FALSE(provider.connecting());
    EXPECT_TRUE(seen.isEmpty());
    QCoreApplication::processEvents();
    // Each report is applied on its own. Merging them into the last value would give a single "T".
    EXPECT_EQ(seen, (QStringList{"T", "F", "T"}));
    EXPECT_TRUE(provider.connecting());
}

TEST_F(ProviderDevice, ListenersOfTheLinkReachTheState)
{
    // Goes through the link, so it works only if the provider registered itself as a listener when
    // it was built.
    service.notifyMessageAllListeners("/orvale/_version", "9.9");
    EXPECT_EQ(provider.version(), "9.9");
    service.nofityAllConnectionListerners(true);
    EXPECT_TRUE(provider.connected());
    service.nofityAllConnectingListerners(true);
    // This state arrives through the event loop, unlike the two above, so the macro keeps
    // processing events until it is true or the time runs out.
    QTRY_VERIFY(provider.connecting());
}

TEST_F(ProviderDevice, DiscoveredDevicesKeepFirstOrderAndLatestAddress)
{
    QSignalSpy changed(&provider, &ContainerProvider::changed);
    // Discovery is reported through an event shared by the process and not through the link; the
    // provider listens to both.
    onDnsSDDiscovered().fire({"kitchen", "192.168.1.10"});
    onDnsSDDiscovered().fire({"attic", "192.168.1.11"});
    onDnsSDDiscovered().fire({"kitchen", "192.168.1.12"});
    EXPECT_EQ(changed.count(), 3);
    // The second report of kitchen replaces its address but does not move it behind attic. It
    // still notifies, which makes the three changes counted above.
    EXPECT_EQ(provider.discoveredDeviceNames(), (QStringList{"kitchen", "attic"}));
    EXPECT_EQ(provider.discoveredDevices().value("kitchen"), "192.168.1.12");
    EXPECT_EQ(provider.discoveredDevices().size(), 2);
    EXPECT_EQ((DnsSDEntry{"kitchen", "192.168.1.12"}).toString(), "kitchen:192.168.1.12");
}

TEST_F(ProviderDevice, ProviderGoneBeforeTheLinkIsHarmless)
{
    ContainerService link;
    {
        ContainerProvider shortLived(&link);
        link.notifyMessageAllListeners("/orvale/_version", "1");
        // Shows that the provider was listening. Without this the calls after the block would
        // prove nothing.
        EXPECT_EQ(shortLived.version(), "1");
    }
    // These calls cover each way into the provider: the three kinds of link listener and the
    // discovery event. Each registration must have ended with the provider, or a call would reach
    // a destroyed object.
    link.notifyMessageAllListeners("/orvale/_version", "2");
    link.nofityAllConnectionListerners(false);
    link.nofityAllConnectingListerners(false);
    onDnsSDDiscovered().fire({"x", "1.2.3.4"});
    // Connecting updates are applied through the event loop, so a leftover one would only run
    // here.
    QCoreApplication::processEvents();
}

} // namespace

namespace {

// What a list model told its views, one entry per change: "+first..last", "-first..last",
// "~first..last" (changed rows), "reset".
struct ModelLog {
    QStringList events;
    explicit ModelLog(QAbstractItemModel &m)
    {
        auto range = [](const char *what, int a, int b) { return QStringLiteral("%1%2..%3").arg(what).arg(a).arg(b); };
        QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                         [=, this](const QModelIndex &, int a, int b) { events << range("+", a, b); });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                         [=, this](const QModelIndex &, int a, int b) { events << range("-", a, b); });
        QObject::connect(&m, &QAbstractItemModel::dataChanged, [=, this](const QModelIndex &a, const QModelIndex &b) {
            events << range("~", a.row(), b.row());
        });
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { events << QStringLiteral("reset"); });
    }
    QStringList take() { return std::exchange(events, {}); }
};

QStringList names(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << QStringLiteral("c%1").arg(i);
    return out;
}

} // namespace

TEST_F(ProviderDevice, DeviceListsAreRowModelsThatChangeOnlyTheRowsThatDiffer)
{
    DeviceListModel *rows = provider.device()->installedModel();
    QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelLog log(*rows);
    auto installed = [&](const QStringList &list) {
        provider.onMessage("/orvale/_installed",
                           list.isEmpty() ? QStringLiteral("[]") : QStringLiteral("[\"%1\"]").arg(list.join("\",\"")));
        return log.take();
    };
    EXPECT_EQ(installed({"a", "b", "c"}), QStringList{"+0..2"});
    EXPECT_EQ(installed({"a", "b", "c"}), QStringList{});
    EXPECT_EQ(installed({"a", "c"}), QStringList{"-1..1"});
    // Between the rows both lists start and end with: changed in place, the rest inserted.
    EXPECT_EQ(installed({"a", "x", "c", "d"}), (QStringList{"~1..1", "+2..3"}));
    EXPECT_EQ(rows->names(), (QStringList{"a", "x", "c", "d"}));
    EXPECT_EQ(installed({"a", "y", "c", "d"}), QStringList{"~1..1"});

    // Running and locked flags change the rows whose flag changed, nothing else.
    provider.onMessage("/orvale/_running", R"(["c","zz"])");
    EXPECT_EQ(log.take(), QStringList{"~2..2"});
    provider.onMessage("/orvale/_locked", R"(["a","y"])");
    EXPECT_EQ(log.take(), QStringList{"~0..1"});
    const QModelIndex c = rows->index(2);
    EXPECT_TRUE(rows->data(c, DeviceListModel::RunningRole).toBool());
    EXPECT_FALSE(rows->data(c, DeviceListModel::LockedRole).toBool());
    EXPECT_TRUE(rows->data(rows->index(0), DeviceListModel::LockedRole).toBool());
    // A row inserted later takes its flags from the lists of the moment.
    installed({"a", "y", "c", "d", "zz"});
    EXPECT_TRUE(rows->data(rows->index(4), DeviceListModel::RunningRole).toBool());
    const QString longName(45, QLatin1Char('n'));
    installed({longName});
    EXPECT_EQ(rows->data(rows->index(0), DeviceListModel::ShortNameRole).toString(),
              QStringLiteral("...") + longName.right(30));

    // A long list and back: one removal, the rows' memory given back.
    EXPECT_EQ(installed(names(0, 20000)), (QStringList{"~0..0", "+1..19999"}));
    EXPECT_EQ(installed(names(0, 3)), QStringList{"-3..19999"});
    EXPECT_EQ(rows->count(), 3);

    // The interfaces: names with their addresses, in the device's order.
    DeviceListModel *addresses = provider.device()->ipAddressModel();
    provider.onMessage("/orvale/_ip", R"({"eth0":"10.0.0.2","wlan0":"10.0.0.3"})");
    EXPECT_EQ(addresses->names(), (QStringList{"eth0", "wlan0"}));
    EXPECT_EQ(addresses->values(), (QStringList{"10.0.0.2", "10.0.0.3"}));
}

// The plain lines scripts and users read stay on the default category: turning every subsystem
// category off keeps them.
TEST(ProviderLog, PlainLinesStayWhenTheSubsystemCategoriesAreOff)
{
    QLoggingCategory::setFilterRules(QStringLiteral("orvale.*=false"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    ContainerProvider provider(nullptr);
    LogCapture log;
    provider.onConnectingStatusChanged(true);
    provider.onMessage(QStringLiteral("/orvale/_online"), QStringLiteral(R"({"online": true})"));
    EXPECT_TRUE(log.contains(QStringLiteral("Connecting status : true"))) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Online : true"))) << log.lines().join('\n').toStdString();
}
