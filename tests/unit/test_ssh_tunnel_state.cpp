#include "config/ConfigModel.h"
#include "ssh/HostKeyPrompt.h"
#include "ssh/KnownHosts.h"
#include "ssh/ReverseTunnel.h"
#include "ssh/TunnelState.h"
#include "state/ContainerProvider.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// The number becomes the third part of the loopback address, so host 3 listens on 127.0.3.1.
// Separate addresses let each host use port 443. Without a port argument there is no -p.
TEST(SshTunnel, AutomaticArgumentsForEachHost)
{
    EXPECT_EQ(ReverseTunnel::arguments(1, "registry.orvale.example", "192.168.7.2"),
              QStringList({"-Nf", "-R", "127.0.1.1:443:registry.orvale.example:443", "root@192.168.7.2"}));
    EXPECT_EQ(ReverseTunnel::arguments(3, "api.example", "dev.local"),
              QStringList({"-Nf", "-R", "127.0.3.1:443:api.example:443", "root@dev.local"}));
    EXPECT_EQ(ReverseTunnel::arguments(2, "h", "1.2.3.4", 2222),
              QStringList({"-Nf", "-R", "127.0.2.1:443:h:443", "-p", "2222", "root@1.2.3.4"}));
}

TEST(SshTunnel, DefaultHostsAreThreeBuiltInSettings)
{
    // A fresh object rather than appConfig, so changes made to the shared settings do not count.
    const Configmodel defaults;
    ASSERT_EQ(defaults.tunnelHosts.size(), 3);
    EXPECT_EQ(defaults.tunnelHosts.at(0), "registry.orvale.example");
}

TEST(SshTunnel, ReverseTunnelRunsOnceAndEndsWhenCommandsCannotStart)
{
    ReverseTunnel tunnel({"a", "b", "c"});
    // No such program exists, so the commands fail to start; finished must be emitted all the
    // same.
    tunnel.program = "/nonexistent/orvale-no-ssh";
    QSignalSpy finished(&tunnel, &ReverseTunnel::finished);
    tunnel.createReverseTunnel("10.0.0.1");
    EXPECT_TRUE(tunnel.created);
    // wait() sees only signals that come after it begins, so finished has to arrive through the
    // event loop and not during createReverseTunnel.
    ASSERT_TRUE(finished.wait(5000));
    // The tunnel was already created once, so this call starts nothing, even though the first run
    // failed.
    tunnel.createReverseTunnel("10.0.0.1");
    EXPECT_FALSE(finished.wait(300));
    EXPECT_EQ(finished.count(), 1);
}

TEST(SshTunnel, ByHandWithoutLoginAddressFailsAtOnceWithTheNotice)
{
    TunnelState state;
    state.deviceAddress = [] { return QString(); };
    QSignalSpy notices(&state, &TunnelState::noticeRequested);
    QSignalSpy busy(&state, &TunnelState::creatingTunnelChanged);
    QSignalSpy finished(&state, &TunnelState::byHandFinished);
    // Without an address the whole run ends inside this call, which is why the counts can be
    // checked without waiting.
    state.createTunnelByHand();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    EXPECT_FALSE(state.creatingTunnel());
    EXPECT_EQ(busy.count(), 2); // true, then false again
    ASSERT_EQ(notices.count(), 1);
    const Notice n = notices.at(0).at(0).value<Notice>();
    EXPECT_EQ(n.text, "Creating a reverse tunnel failed");
    EXPECT_EQ(n.foreground, appConfig.primaryWhite);
    EXPECT_EQ(n.background.red(), 0xF4);
    EXPECT_EQ(n.durationMs, 10000);
    // The button is active again: a new tap starts a new run.
    state.createTunnelByHand();
    EXPECT_EQ(finished.count(), 2);
}

TEST(SshTunnel, AutomaticWayUsesTheLinkAddressEveryTime)
{
    TunnelState state;
    state.linkAddress = [] { return QStringLiteral("10.1.2.3"); };
    QStringList runs;
    // Records the address instead of running ssh. Two calls give two runs, so the once-only rule
    // of ReverseTunnel is not applied at this level, and the busy flag stays off.
    state.automaticRunner = [&](const QString &ip) { runs << ip; };
    state.createReverseTunnel();
    state.createReverseTunnel();
    EXPECT_EQ(runs, QStringList({"10.1.2.3", "10.1.2.3"}));
    EXPECT_FALSE(state.creatingTunnel());
}

TEST(SshTunnel, ProviderStartsTheAutomaticWayOnAConnectionWhileOffline)
{
    ContainerProvider provider(nullptr);
    ASSERT_NE(provider.tunnel(), nullptr);
    int runs = 0;
    provider.tunnel()->automaticRunner = [&](const QString &) { ++runs; };
    const bool saved = appConfig.autoReverseTunnel;
    // Restored further down before the next ASSERT, so a failure there cannot leave the shared
    // setting changed.
    appConfig.autoReverseTunnel = true;
    provider.onConnectionStatusChanged(true);
    EXPECT_EQ(runs, 1);
    provider.onConnectionStatusChanged(false);
    provider.onConnectionStatusChanged(true);
    EXPECT_EQ(runs, 2); // every new connection while the device reports no internet access
    // From here the device counts as online, so the next connection starts nothing and the count
    // stays at 2.
    provider.onMessage("/orvale/_online", R"({"online":true})");
    provider.onConnectionStatusChanged(true);
    EXPECT_EQ(runs, 2);
    appConfig.autoReverseTunnel = saved;
    // The direct call does not look at the online state: it runs although the device has just
    // reported internet access.
    provider.createReverseTunnel(); // "Private network"
    EXPECT_EQ(runs, 3);
    // The tunnel's notices reach the window through the provider.
    QSignalSpy notices(&provider, &ContainerProvider::noticeRequested);
    provider.tunnel()->createTunnelByHand();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.at(0).at(0).value<Notice>().text, "Creating a reverse tunnel failed");
}

// A changed key met by the tunnel reaches the one prompt the window shows.
TEST(SshTunnel, ProviderRaisesTheHostKeyPromptForTheTunnel)
{
    ContainerProvider provider(nullptr);
    HostKeyPrompt *prompt = provider.hostKeyPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(provider.property("hostKeyPrompt").value<HostKeyPrompt *>(), prompt);
    EXPECT_FALSE(prompt->pending());
    const QByteArray key =
        QByteArray::fromHex("0000000b") + "ssh-ed25519" + QByteArray::fromHex("00000020") + QByteArray(32, 'k');
    emit provider.tunnel()->hostKeyChanged("10.0.0.7", 22, key, "/nonexistent/known_hosts");
    EXPECT_TRUE(prompt->pending());
    EXPECT_EQ(prompt->address(), "10.0.0.7");
    EXPECT_EQ(prompt->fingerprint(), KnownHosts::fingerprint(key));
    prompt->dismissHostKey();
    EXPECT_FALSE(prompt->pending());
}
