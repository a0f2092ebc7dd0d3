// The way from the panel's "Connect" to a login: no attempt without an end, and a refusal said aloud.
#include "FakeDeviceLink.h"
#include "screens/sidenav/SideNavBackend.h"
#include "state/ContainerProvider.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using Publication = FakeDeviceLink::Publication;

namespace {

class ConnectLogin : public ::testing::Test {
protected:
    FakeDeviceLink link;
    ContainerProvider cp{&link};
    QSignalSpy notices{&cp, &ContainerProvider::noticeRequested};

    QStringList errorTexts() const
    {
        QStringList texts;
        for (const QList<QVariant> &args : notices) {
            const auto n = args.at(0).value<Notice>();
            if (n.kind == Notice::Kind::Error)
                texts << n.text;
        }
        return texts;
    }
};

} // namespace

TEST_F(ConnectLogin, EmptyAddressWhileConnectedLogsInOnTheLinkWithoutDroppingIt)
{
    link.setAddress("127.0.0.5");
    link.setUp(true);
    std::optional<bool> sent;
    cp.authentication("admin", "orvale-demo-token", "", [&](bool ok) { sent = ok; });
    EXPECT_EQ(sent, true); // at once: no reconnection, no login delay
    EXPECT_EQ(link.disconnects, 0);
    EXPECT_EQ(link.connects, 0);
    EXPECT_EQ(link.address(), "127.0.0.5");
    EXPECT_EQ(cp.session()->ip(), "127.0.0.5"); // the panel's address field shows it from now on
    ASSERT_EQ(link.published.size(), 1);
    EXPECT_EQ(link.published[0].topic, "/orvale/authenticate");
    EXPECT_TRUE(link.published[0].payload.contains(R"("ip":"127.0.0.5")"));
}

TEST_F(ConnectLogin, EmptyAddressWhileDisconnectedStillConnects)
{
    cp.authentication("", "", "");
    EXPECT_EQ(link.connects, 1);
    EXPECT_EQ(link.address(), "");
}

TEST_F(ConnectLogin, AttemptThatNeverComesUpEndsWithANoticeNamingTheAddress)
{
    link.refuseConnections = true;
    cp.connectDeadline = 50;
    cp.authentication("admin", "t", "10.1.2.3");
    EXPECT_EQ(link.connects, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errorTexts().isEmpty(); }, 2000));
    EXPECT_EQ(errorTexts(), QStringList{"Could not connect to 10.1.2.3."});
    EXPECT_GE(link.disconnects, 1); // the endless retries stop
}

TEST_F(ConnectLogin, AttemptThatCameUpOrWasCancelledSaysNothingAtItsDeadline)
{
    cp.connectDeadline = 50;
    cp.authentication("admin", "t", "10.1.2.3"); // the fake comes up at once
    link.refuseConnections = true;
    link.setUp(false);
    cp.authentication("admin", "t", "10.1.2.4");
    const int disconnectsBefore = link.disconnects;
    cp.cancelConnection();
    EXPECT_EQ(link.disconnects, disconnectsBefore + 1);
    QTest::qWait(200);
    EXPECT_TRUE(errorTexts().isEmpty());
}

TEST_F(ConnectLogin, RefusedLoginShowsAnErrorButAnUnaskedReportDoesNot)
{
    link.setUp(true);
    const QString refused = R"({"authenticated":false})";
    link.deliver("/orvale/_authenticate", refused); // the retained report of any new connection
    EXPECT_TRUE(errorTexts().isEmpty());

    cp.authentication("admin", "wrong", "");
    link.deliver("/orvale/_authenticate", refused);
    EXPECT_EQ(errorTexts(), QStringList{"The device refused the login: check the user name and the token."});
    link.deliver("/orvale/_authenticate", refused);
    EXPECT_EQ(errorTexts().size(), 1);

    cp.authentication("admin", "right", "");
    link.deliver("/orvale/_authenticate", R"({"authenticated":true})");
    EXPECT_EQ(errorTexts().size(), 1);
    EXPECT_TRUE(cp.session()->authenticated());
}

TEST_F(ConnectLogin, TypedUserAndTokenOutliveThePanelThatShowedThem)
{
    auto first = std::make_unique<SideNavBackend>();
    first->setSession(cp.session());
    first->setUserName("admin");
    first->setToken("orvale-demo-token");

    SideNavBackend drawer; // a second panel at the same time shares what is typed
    drawer.setSession(cp.session());
    EXPECT_EQ(drawer.userName(), "admin");
    first->setToken("changed");
    EXPECT_EQ(drawer.token(), "changed");

    first.reset(); // the home page made anew after an installation
    SideNavBackend renewed;
    renewed.setSession(cp.session());
    EXPECT_EQ(renewed.userName(), "admin");
    EXPECT_EQ(renewed.token(), "changed");
}
