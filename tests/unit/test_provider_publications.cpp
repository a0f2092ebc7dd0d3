// What the application state hands to the device link, checked without a broker through the fake link.
#include "CatalogEntries.h"

#include "FakeDeviceLink.h"
#include "state/ContainerProvider.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace catalog_test;
using Publication = FakeDeviceLink::Publication;

namespace {

// The provider keeps working with the link it gets by pointer, so the link is declared first: it
// is then built before the provider and destroyed after it.
class ProviderPublications : public ::testing::Test {
protected:
    FakeDeviceLink link;
    ContainerProvider cp{&link};

    // Plays the device's part by feeding a message in through the link, as if it had arrived from
    // the broker.
    void device(const QString &topic, const QString &payload) { link.deliver(topic, payload); }
};

} // namespace

TEST_F(ProviderPublications, InstallSendsTheListWithDependenciesFirstAtQos2WithoutRetain)
{
    // The meter entry names reader as mandatory, so adding meter alone must bring reader along and
    // put it first. The catalogue offers 1.5 for reader, yet the payload carries 4.2.1, the text
    // delivered on /orvale/_version.
    cp.loadCatalog(parse({{"meter", entry({{"arm64", true, {"2.0", "3.0"}}}, {{"dependencies.mandatory", {"reader"}}})},
                          {"reader", entry({{"arm64", true, {"1.5"}}})}}));
    link.setUp(true);
    device("/orvale/_arch", "arm64");
    device("/orvale/_version", "4.2.1");
    cp.addToCart("meter");
    cp.refreshCart();
    cp.setCartVersion("meter", "3.0");
    cp.onInstall();
    ASSERT_EQ(link.published.size(), 1);
    EXPECT_EQ(link.published[0], (Publication{"/orvale/install", R"(["reader:4.2.1","meter:3.0"])", 2, false}));
    // A successful install also empties the cart.
    EXPECT_TRUE(cp.cart().empty());
}

TEST_F(ProviderPublications, LoginReconnectsThenPublishesTheEncodedTokenAfterTheDelay)
{
    link.setUp(true);
    // Starting empty lets the wait tell "callback not yet run" from "callback run with false".
    std::optional<bool> sent;
    cp.authentication("admin", "s3cret", "127.0.0.7", [&](bool ok) { sent = ok; });
    EXPECT_EQ(link.address(), "127.0.0.7");
    // The link was already up, so the login has to drop it once and connect again to the given
    // address.
    EXPECT_EQ(link.disconnects, 1);
    EXPECT_EQ(link.connects, 1);
    EXPECT_TRUE(link.published.isEmpty()); // not before the login delay
    // qWaitFor keeps the event loop running, without which the delayed publication could not
    // happen; the 2000 ms are slack on top of the delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, ContainerProvider::loginDelayMs + 2000));
    EXPECT_EQ(sent, true);
    ASSERT_EQ(link.published.size(), 1);
    EXPECT_EQ(link.published[0],
              (Publication{"/orvale/authenticate", R"({"user":"admin","pwd":"czNjcmV0","ip":"127.0.0.7"})", 2, false}));
}

TEST_F(ProviderPublications, LoginThatCannotConnectPublishesNothing)
{
    // Set before the login starts, so that its connection attempt is turned down and the callback
    // reports false.
    link.refuseConnections = true;
    std::optional<bool> sent;
    cp.authentication("admin", "s3cret", "127.0.0.7", [&](bool ok) { sent = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, ContainerProvider::loginDelayMs + 2000));
    EXPECT_EQ(sent, false);
    EXPECT_TRUE(link.published.isEmpty());
}

TEST_F(ProviderPublications, ContainerCommandsGoOutOnlyWhileConnected)
{
    // The same batch runs once offline and once online. Offline commands are dropped rather than
    // queued: had they been kept, the final list would hold eight entries instead of four.
    const auto commands = [&] {
        cp.startOrStop({"dash"}, false);
        cp.startOrStop({"dash", "db"}, true);
        cp.removeContainers({"gpio"});
        cp.screenChange("dash", "DSI-1");
    };
    commands();
    EXPECT_TRUE(link.published.isEmpty());

    link.setUp(true);
    commands();
    const QList<Publication> expected = {
        {"/orvale/stop", R"(["dash"])", 2, false},
        {"/orvale/start", R"(["dash","db"])", 2, false},
        {"/orvale/remove", R"(["gpio"])", 2, false},
        {"/orvale/screens", R"({"dash":"DSI-1"})", 2, false},
    };
    EXPECT_EQ(link.published, expected);
}

TEST_F(ProviderPublications, LinkSignalsDriveTheMirror)
{
    link.setUp(true);
    EXPECT_TRUE(cp.connected());
    // The JSON array delivered on this topic becomes the provider's list, in the same order.
    device("/orvale/_installed", R"(["a","b"])");
    EXPECT_EQ(cp.installed(), (QStringList{"a", "b"}));
    link.setUp(false);
    EXPECT_FALSE(cp.connected());
}
