// SshSession against the simulated device's SSH server (asyncssh) on loopback: the "none" login,
// trust on first use, a command through the shell, SFTP reading and removal, the way the
// configuration save will use them.
#include "DeviceSimulator.h"
#include "ssh/HostKeyPrompt.h"
#include "ssh/KnownHosts.h"
#include "ssh/SshSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SshServer {
public:
    ~SshServer() { stop(); }
    bool start(const QString &keyName)
    {
        m_key = m_dir.filePath(keyName);
        const QString ready = m_dir.filePath("ready");
        QFile::remove(ready);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("/usr/bin/python3",
                        {"-W", "ignore", QStringLiteral(ORVALE_SOURCE_DIR "/tools/device-sim/ssh_device.py"),
                         "--listen", "127.0.0.1", "--port", "0", "--host-key", m_dir.filePath(keyName), "--root",
                         m_dir.filePath("root"), "--profile",
                         QStringLiteral(ORVALE_SOURCE_DIR "/tools/device-sim/profiles/demo.json"), "--ready-file",
                         ready});
        if (!m_process.waitForStarted(5000) || !waitUntil([&] { return QFile::exists(ready); }, 20000))
            return false;
        QFile f(ready);
        f.open(QIODevice::ReadOnly);
        port = quint16(QJsonDocument::fromJson(f.readAll()).object().value("port").toInt());
        return port != 0;
    }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    QString devicePath(const QString &path) const { return m_dir.filePath("root" + path); }
    // The server's key as ssh-keygen -l prints it ("SHA256:...").
    QString keyFingerprint() const
    {
        QProcess p;
        p.start("ssh-keygen", {"-l", "-E", "sha256", "-f", m_key});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).split(' ').value(1);
    }
    QString output() { return QString::fromUtf8(m_process.readAll()); }
    // Freezes or thaws the server, as a device that stops answering.
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    quint16 port = 0;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_key;
};

struct Outcome {
    bool ok = false;
    QString error;
};

// A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::optional<Outcome> openSession(SshSession &session, quint16 port, const QString &knownHosts,
                                   SshSession::Options o = {})
{
    std::optional<Outcome> result;
    o.host = "127.0.0.1";
    o.port = port;
    o.knownHostsPath = knownHosts;
    session.open(o, [&](bool ok, const QString &error) { result = Outcome{ok, error}; });
    waitUntil([&] { return result.has_value(); }, 20000);
    return result;
}

} // namespace

TEST(SshSessionDevice, CommandSftpAndRemovalAsTheConfigurationSaveUsesThem)
{
    SshServer server;
    ASSERT_TRUE(server.start("key1"));
    QTemporaryDir home;
    // Nothing in this test creates the orvale-launcher directory, so opening the session has to.
    const QString knownHosts = home.filePath("orvale-launcher/known_hosts");

    SshSession session;
    auto opened = openSession(session, server.port, knownHosts);
    ASSERT_TRUE(opened && opened->ok) << (opened ? opened->error.toStdString() : "no answer");
    QFile kh(knownHosts);
    ASSERT_TRUE(kh.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kh.readAll().startsWith(QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 ").arg(server.port).toUtf8()));
    // Only the user may read the remembered keys or add to them.
    EXPECT_EQ(QFileInfo(knownHosts).permissions() & 0x0077, 0);
    // Qt keeps the group bits in 0x0070 and the bits for others in 0x0007, so a zero result means
    // that neither has any access.
    EXPECT_EQ(QFileInfo(home.filePath("orvale-launcher")).permissions() & 0x0077, 0);

    const QString name = "orvale-mqtt-bridge";
    const QString zip = "/apps/_tmp/" + name + ".zip";
    std::optional<SshSession::CommandResult> ran;
    session.runCommand("mkdir -p /apps/_tmp && orvale-saveconfig " + SshSession::shellQuote(name) + " " +
                           SshSession::shellQuote(zip),
                       [&](const SshSession::CommandResult &r) { ran = r; });
    ASSERT_TRUE(waitUntil([&] { return ran.has_value(); }, 20000));
    // The two results are separate: the failing command further down still has ok true, with exit
    // status 1.
    EXPECT_TRUE(ran->ok) << ran->error.toStdString();
    EXPECT_EQ(ran->exitStatus, 0) << ran->err.toStdString();

    std::optional<QByteArray> data;
    // The data is set on failure too, so a failed read ends the wait at once instead of running
    // into the timeout.
    session.readFile(zip, [&](bool ok, const QByteArray &bytes, const QString &error) {
        EXPECT_TRUE(ok) << error.toStdString();
        data = bytes;
    });
    ASSERT_TRUE(waitUntil([&] { return data.has_value(); }, 20000));
    QFile onDevice(server.devicePath(zip));
    ASSERT_TRUE(onDevice.open(QIODevice::ReadOnly));
    EXPECT_EQ(*data, onDevice.readAll());
    EXPECT_TRUE(data->startsWith("PK"));
    onDevice.close();

    // Without the reset, the wait below would return immediately with the result of the previous
    // command.
    ran.reset();
    session.runCommand("rm -f " + SshSession::shellQuote(zip), [&](const SshSession::CommandResult &r) { ran = r; });
    ASSERT_TRUE(waitUntil([&] { return ran.has_value(); }, 20000));
    EXPECT_FALSE(QFile::exists(server.devicePath(zip)));

    // A name that is one word only when quoted; a failing program reports its status and output.
    ran.reset();
    // Unquoted, the semicolon would end the command and start a second one, and the apostrophe
    // would open a string. The error text checked below shows that the whole name arrived as one
    // argument.
    session.runCommand("orvale-saveconfig " + SshSession::shellQuote("it's; rm -rf /") + " " +
                           SshSession::shellQuote(zip),
                       [&](const SshSession::CommandResult &r) { ran = r; });
    ASSERT_TRUE(waitUntil([&] { return ran.has_value(); }, 20000));
    EXPECT_TRUE(ran->ok);
    EXPECT_EQ(ran->exitStatus, 1);
    EXPECT_TRUE(ran->err.contains("no configuration for it's; rm -rf /")) << ran->err.toStdString();

    bool readFailed = false;
    // The archive was removed above, so this read has to fail. The flag also stays false if no
    // answer comes, which fails the test as well.
    session.readFile(zip, [&](bool ok, const QByteArray &, const QString &) { readFailed = !ok; });
    EXPECT_TRUE(waitUntil([&] { return readFailed; }, 20000));
}

// A changed key: the session says which key it met before failing, and the prompt's two answers.
TEST(SshSessionDevice, AChangedHostKeyRaisesThePromptAndOnlyForgettingTrustsTheNewKey)
{
    QTemporaryDir home;
    const QString knownHosts = home.filePath("known_hosts");
    quint16 port = 0;
    QString firstFingerprint;
    {
        SshServer first;
        ASSERT_TRUE(first.start("key1"));
        port = first.port;
        firstFingerprint = first.keyFingerprint();
        SshSession session;
        QSignalSpy changed(&session, &SshSession::hostKeyChanged);
        auto opened = openSession(session, first.port, knownHosts);
        ASSERT_TRUE(opened && opened->ok);
        EXPECT_EQ(changed.count(), 0); // a first contact is learned, not a change
    }
    SshServer second;
    ASSERT_TRUE(second.start("key2"));
    const QString fingerprint = second.keyFingerprint();
    ASSERT_TRUE(fingerprint.startsWith("SHA256:")) << fingerprint.toStdString();
    ASSERT_NE(fingerprint, firstFingerprint);
    // Another port is another known-hosts entry; the same address and port is what matters here.
    QByteArray text = readAll(knownHosts);
    text.replace(QStringLiteral("[127.0.0.1]:%1 ").arg(port).toUtf8(),
                 QStringLiteral("[127.0.0.1]:%1 ").arg(second.port).toUtf8());
    QFile kh(knownHosts);
    ASSERT_TRUE(kh.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kh.write(text);
    kh.close();

    HostKeyPrompt prompt;
    // Each attempt wires its session to the prompt the way the tunnel does.
    auto attempt = [&](SshSession &session) {
        QObject::connect(
            &session, &SshSession::hostKeyChanged, &prompt,
            [&](const QString &host, quint16 p, const QByteArray &key) { prompt.raise(host, p, key, knownHosts); });
        return openSession(session, second.port, knownHosts);
    };

    {
        SshSession session;
        auto refused = attempt(session);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->ok);
        EXPECT_TRUE(refused->error.contains("host key")) << refused->error.toStdString();
        ASSERT_TRUE(prompt.pending());
        EXPECT_EQ(prompt.address(), "127.0.0.1");
        EXPECT_EQ(prompt.port(), second.port);
        EXPECT_EQ(prompt.fingerprint(), fingerprint);
        EXPECT_EQ(readAll(knownHosts), text); // nothing accepted behind the user's back
    }
    // "Cancel": the file stays, and the next attempt meets the same question.
    prompt.dismissHostKey();
    EXPECT_EQ(readAll(knownHosts), text);
    {
        SshSession session;
        auto again = attempt(session);
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->ok);
        EXPECT_TRUE(prompt.pending());
        EXPECT_EQ(readAll(knownHosts), text);
    }
    // "Forget the old key": exactly the key shown is trusted now, and the next attempt succeeds.
    ASSERT_TRUE(prompt.forgetHostKey());
    const QByteArray entry = QStringLiteral("[127.0.0.1]:%1 ").arg(second.port).toUtf8();
    EXPECT_EQ(readAll(knownHosts).count(entry), 1);
    {
        SshSession session;
        auto accepted = attempt(session);
        ASSERT_TRUE(accepted);
        EXPECT_TRUE(accepted->ok) << accepted->error.toStdString();
        EXPECT_FALSE(prompt.pending());
    }
    QProcess keygen;
    keygen.start("ssh-keygen", {"-l", "-E", "sha256", "-f", knownHosts});
    ASSERT_TRUE(keygen.waitForFinished(20000));
    EXPECT_TRUE(keygen.readAllStandardOutput().contains(fingerprint.toUtf8())) << readAll(knownHosts).toStdString();
}

TEST(SshSessionDevice, NoServerFails)
{
    SshServer server;
    ASSERT_TRUE(server.start("key1"));
    // Starting and stopping a server yields a port where nothing should be listening any more,
    // without guessing a number.
    const quint16 port = server.port;
    server.stop();
    QTemporaryDir home;
    SshSession session;
    auto opened = openSession(session, port, home.filePath("known_hosts"));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->ok);
    // No key was received, so there must be nothing to remember.
    EXPECT_FALSE(QFile::exists(home.filePath("known_hosts")));
}

// Closing a session releases only its own descriptors: the numbers libssh gave back may already
// belong to another thread's pipes by the time the worker finishes.
TEST(SshSessionDevice, ClosingLeavesOtherThreadsDescriptorsAlone)
{
    SshServer server;
    ASSERT_TRUE(server.start("key1"));
    SshServer other;
    ASSERT_TRUE(other.start("key2"));
    QTemporaryDir home;
    const QString knownHosts = home.filePath("known_hosts");
    // The second server is reached under the first one's remembered key, so its sessions are refused.
    {
        SshSession learn;
        auto opened = openSession(learn, server.port, knownHosts);
        ASSERT_TRUE(opened && opened->ok);
    }
    QByteArray text = readAll(knownHosts);
    text += text;
    text.replace(text.indexOf(QStringLiteral(":%1 ").arg(server.port).toUtf8()),
                 QStringLiteral(":%1 ").arg(server.port).size(), QStringLiteral(":%1 ").arg(other.port).toUtf8());
    QFile kh(knownHosts);
    ASSERT_TRUE(kh.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kh.write(text);
    kh.close();

    // Another thread keeps taking whatever numbers come free while sessions open and close, and
    // checks that each of its pipes still is the pipe it opened.
    std::atomic<bool> done = false;
    std::atomic<int> lostPipes = 0;
    std::thread taker([&] {
        std::vector<std::pair<int, ino_t>> held;
        auto check = [&] {
            for (const auto &[fd, inode] : held) {
                struct stat st {};
                if (::fstat(fd, &st) != 0 || st.st_ino != inode)
                    ++lostPipes;
                else
                    ::close(fd);
            }
            held.clear();
        };
        while (!done) {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) == 0) {
                for (int fd : fds) {
                    struct stat st {};
                    ::fstat(fd, &st);
                    held.emplace_back(fd, st.st_ino);
                }
            }
            if (held.size() >= 64)
                check();
            std::this_thread::yield();
        }
        check();
    });
    for (int round = 0; round < 16; ++round) {
        SshSession session;
        auto opened = openSession(session, round % 2 ? other.port : server.port, knownHosts);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->ok, round % 2 == 0) << opened->error.toStdString();
        if (opened->ok) {
            bool ran = false;
            session.runCommand("true", [&](const SshSession::CommandResult &) { ran = true; });
            waitUntil([&] { return ran; }, 20000);
        }
    }
    QTest::qWait(200);
    done = true;
    taker.join();
    EXPECT_EQ(lostPipes, 0) << "a session closed descriptors that were not its own";
}

// A device that stops answering in the middle of a large SFTP read ends the read within the
// silence limit; the keep-alive of an idle session gets answers, so a live device is never taken
// for a silent one; and a session destroyed while its worker is stuck returns at once.
TEST(SshSessionDevice, ASilentDeviceEndsTheStepAndClosingNeverWaits)
{
    SshServer server;
    ASSERT_TRUE(server.start("key1"));
    QTemporaryDir home;
    const QString knownHosts = home.filePath("known_hosts");
    QFile big(server.devicePath("/apps/big.bin"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(big).absolutePath()));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(40 << 20, 'z'));
    big.close();

    SshSession::Options quick;
    quick.keepAliveMs = 300;
    quick.silenceMs = 1500;
    {
        SshSession session;
        QSignalSpy lost(&session, &SshSession::lost);
        auto opened = openSession(session, server.port, knownHosts, quick);
        ASSERT_TRUE(opened && opened->ok) << (opened ? opened->error.toStdString() : "no answer");
        QTest::qWait(2500);
        EXPECT_EQ(lost.count(), 0) << "an idle device that answers its keep-alives stays connected";

        std::optional<Outcome> read;
        QElapsedTimer clock;
        session.readFile("/apps/big.bin", [&](bool ok, const QByteArray &, const QString &error) {
            read = Outcome{ok, error};
        });
        QTest::qWait(50);
        server.signal(SIGSTOP);
        clock.start();
        ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, 10000));
        EXPECT_FALSE(read->ok);
        EXPECT_TRUE(read->error.contains("sent nothing")) << read->error.toStdString();
        EXPECT_LT(clock.elapsed(), 4000);
        server.signal(SIGCONT);
    }
    {
        // A step without progress ends at its own limit even while the device keeps the line alive.
        SshSession::Options slow = quick;
        slow.stepTimeoutMs = 700;
        slow.silenceMs = 60000;
        SshSession session;
        auto opened = openSession(session, server.port, knownHosts, slow);
        ASSERT_TRUE(opened && opened->ok);
        std::optional<Outcome> read;
        session.readFile("/apps/big.bin", [&](bool ok, const QByteArray &, const QString &error) {
            read = Outcome{ok, error};
        });
        QTest::qWait(50);
        server.signal(SIGSTOP);
        ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, 10000));
        EXPECT_TRUE(read->error.contains("did not end within")) << read->error.toStdString();
        server.signal(SIGCONT);
    }
    {
        auto *session = new SshSession;
        auto opened = openSession(*session, server.port, knownHosts);
        ASSERT_TRUE(opened && opened->ok);
        bool called = false;
        session->readFile("/apps/big.bin", [&](bool, const QByteArray &, const QString &) { called = true; });
        QTest::qWait(50);
        server.signal(SIGSTOP);
        QTest::qWait(200);
        QElapsedTimer clock;
        clock.start();
        delete session;
        EXPECT_LT(clock.elapsed(), 50) << "the window would have frozen";
        server.signal(SIGCONT);
        QTest::qWait(300);
        EXPECT_FALSE(called);
    }
    // A frozen device: the connect gets stuck in the key exchange, and is cut short the same way.
    {
        server.signal(SIGSTOP);
        auto *session = new SshSession;
        SshSession::Options o;
        o.host = "127.0.0.1";
        o.port = server.port;
        o.knownHostsPath = knownHosts;
        bool called = false;
        session->open(o, [&](bool, const QString &) { called = true; });
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        delete session;
        EXPECT_LT(clock.elapsed(), 50);
        server.signal(SIGCONT);
        QTest::qWait(100);
        EXPECT_FALSE(called);
    }
    // And with nobody to cut it short, the connect has its own deadline.
    {
        server.signal(SIGSTOP);
        SshSession session;
        SshSession::Options o;
        o.connectTimeoutMs = 800;
        QElapsedTimer clock;
        clock.start();
        auto opened = openSession(session, server.port, knownHosts, o);
        ASSERT_TRUE(opened);
        EXPECT_FALSE(opened->ok);
        EXPECT_LT(clock.elapsed(), 3000);
        EXPECT_TRUE(opened->error.contains("did not end within") || opened->error.contains("Timeout"))
            << opened->error.toStdString();
        server.signal(SIGCONT);
    }
}
