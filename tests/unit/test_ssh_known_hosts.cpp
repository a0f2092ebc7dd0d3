#include "ssh/HostKeyPrompt.h"
#include "ssh/KnownHosts.h"
#include "ssh/SshSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace {

// Saves a variable and puts it back at the end of the scope, also when a failed ASSERT leaves the
// test early. Create it before the first change.
class EnvGuard {
public:
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char *m_name;
    // Tells an unset variable from one set to an empty text, since the saved value is empty in
    // both cases.
    bool m_had;
    QByteArray m_value;
};

// A file that is missing or cannot be opened reads as empty, so this cannot tell it from an empty
// file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failing ASSERT returns from this helper only; the calling test goes on. The file is flushed
// and closed when f goes out of scope, so callers can read it at once.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// ssh-keygen's standard output, or nothing when it failed.
std::optional<QString> runKeygen(const QStringList &arguments)
{
    QProcess p;
    p.start("ssh-keygen", arguments);
    // waitForFinished also returns false when the program could not be started, so a machine
    // without ssh-keygen ends up here too.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The same address on two ports, so that a removal which ignored the port would be noticed.
const QByteArray kKnownHosts = "10.0.0.5 ssh-ed25519 AAAAkey1\n"
                               "[10.0.0.5]:2222 ssh-ed25519 AAAAkey2\n";

// An ed25519 public key blob in wire format whose 32 key bytes are all `fill`.
QByteArray edKey(char fill)
{
    const QByteArray type = "ssh-ed25519";
    QByteArray blob;
    blob += QByteArray::fromHex("0000000b") + type + QByteArray::fromHex("00000020") + QByteArray(32, fill);
    return blob;
}

QByteArray line(const QString &hosts, const QByteArray &key)
{
    return hosts.toUtf8() + " ssh-ed25519 " + key.toBase64() + "\n";
}

int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

TEST(SshKnownHosts, DefaultPathFollowsXdgDataHome)
{
    EnvGuard guard("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/orvale-xdg");
    EXPECT_EQ(KnownHosts::defaultPath(), "/tmp/orvale-xdg/orvale-launcher/known_hosts");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(KnownHosts::defaultPath(), QDir::homePath() + "/.local/share/orvale-launcher/known_hosts");
    // A relative value is treated as unset, as the XDG base directory rules ask.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(KnownHosts::defaultPath(), QDir::homePath() + "/.local/share/orvale-launcher/known_hosts");
}

TEST(SshKnownHosts, HostFieldCarriesThePortUnless22InLowerCase)
{
    EXPECT_EQ(KnownHosts::hostField("10.0.0.5", 22), "10.0.0.5");
    EXPECT_EQ(KnownHosts::hostField("10.0.0.5", 2222), "[10.0.0.5]:2222");
    EXPECT_EQ(KnownHosts::hostField("LocalHost", 2204), "[localhost]:2204");
}

// Every line is checked against ssh-keygen -F, which matches host names the way OpenSSH does.
TEST(SshKnownHosts, HostsMatchAsOpenSshMatchesThem)
{
    struct Case {
        const char *hosts;
        const char *host;
        quint16 port;
    };
    const QList<Case> cases = {
        {"localhost", "localhost", 22},
        {"LocalHost", "localhost", 22},
        {"localhost", "LOCALHOST", 22},
        {"[localhost]:2204", "LocalHost", 2204},
        {"[LocalHost]:2204", "localhost", 2204},
        {"localhost", "localhost", 2204},
        {"[localhost]:2204", "localhost", 22},
        {"[localhost]:2204", "localhost", 2205},
        {"other,Device.local", "device.local", 22},
        {"10.0.0.*", "10.0.0.5", 22},
        {"10.0.0.?", "10.0.0.50", 22},
        {"10.0.0.*,!10.0.0.5", "10.0.0.5", 22},
        {"10.0.0.*,!10.0.0.5", "10.0.0.6", 22},
        {"[10.0.0.5]:*", "10.0.0.5", 2222},
        {"10.0.0.50", "10.0.0.5", 22},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        const QString path = dir.filePath("kh");
        writeFile(path, line(c.hosts, edKey('a')));
        const QString name = c.port == 22 ? QString(c.host) : QStringLiteral("[%1]:%2").arg(c.host).arg(c.port);
        // ssh-keygen looks the name up in lower case, as ssh does before it.
        const bool openssh = !runKeygen({"-F", name.toLower(), "-f", path}).value_or("").isEmpty();
        EXPECT_EQ(KnownHosts::matches(c.hosts, c.host, c.port), openssh)
            << c.hosts << " vs " << c.host << ":" << c.port;
    }
    // Hashed names (HashKnownHosts), hashed by ssh-keygen itself.
    const QString path = dir.filePath("hashed");
    writeFile(path, line("[localhost]:2204", edKey('a')) + line("10.0.0.5", edKey('b')));
    ASSERT_TRUE(runKeygen({"-H", "-f", path}).has_value());
    const QList<QByteArray> hashed = readAll(path).split('\n');
    ASSERT_TRUE(hashed.at(0).startsWith("|1|"));
    const QByteArray first = hashed.at(0).split(' ').at(0);
    EXPECT_TRUE(KnownHosts::matches(first, "LocalHost", 2204));
    EXPECT_FALSE(KnownHosts::matches(first, "localhost", 22));
    EXPECT_FALSE(KnownHosts::matches(first, "10.0.0.5", 22));
    EXPECT_FALSE(KnownHosts::matches("|1|bad", "localhost", 2204));
}

// First use learns the key, the same key is known, another key for the same name is a change,
// whatever case the address was typed or remembered in.
TEST(SshKnownHosts, VerifyLearnsOnceAndCatchesAChangeWhateverTheCase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("launcher/known_hosts");
    QString error;
    EXPECT_EQ(KnownHosts::verify(path, "LocalHost", 2204, edKey('a'), &error), KnownHosts::Result::Learned);
    EXPECT_EQ(readAll(path), line("[localhost]:2204", edKey('a')));
    EXPECT_FALSE(runKeygen({"-F", "[localhost]:2204", "-f", path}).value_or("").isEmpty());
    EXPECT_EQ(KnownHosts::verify(path, "localhost", 2204, edKey('a'), &error), KnownHosts::Result::Known);
    EXPECT_EQ(KnownHosts::verify(path, "LOCALHOST", 2204, edKey('b'), &error), KnownHosts::Result::Changed);
    EXPECT_TRUE(error.contains("differs")) << error.toStdString();
    EXPECT_EQ(KnownHosts::verify(path, "localhost", 2205, edKey('b'), &error), KnownHosts::Result::Learned);
    // A line the user wrote in capitals protects the device just the same.
    writeFile(path, line("[LocalHost]:2204", edKey('a')));
    EXPECT_EQ(KnownHosts::verify(path, "localhost", 2204, edKey('b'), &error), KnownHosts::Result::Changed);
    EXPECT_EQ(KnownHosts::keyTypes(path, "localhost", 2204), QStringList{"ssh-ed25519"});
    // A revoked key is refused, not learned.
    writeFile(path, "@revoked * " + line("", edKey('c')).trimmed() + "\n");
    EXPECT_EQ(KnownHosts::verify(path, "localhost", 2204, edKey('c'), &error), KnownHosts::Result::Failed);
    EXPECT_EQ(KnownHosts::verify(path, "localhost", 2204, QByteArray("junk"), &error), KnownHosts::Result::Failed);
}

TEST(SshKnownHosts, EveryWriteLeavesTheFolder0700AndTheFile0600)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("launcher");
    const QString path = folder + "/known_hosts";
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(path, line("10.0.0.9", edKey('z')));
    using W = std::function<bool()>;
    const QList<std::pair<const char *, W>> writes = {
        {"learn",
         [&] { return KnownHosts::verify(path, "10.0.0.5", 22, edKey('a'), nullptr) == KnownHosts::Result::Learned; }},
        {"replace", [&] { return KnownHosts::replace(path, "10.0.0.5", 22, edKey('b')); }},
        {"forget", [&] { return KnownHosts::forget(path, "10.0.0.5", 22); }},
    };
    for (const auto &[what, write] : writes) {
        ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(0x6666)));
        EXPECT_TRUE(write()) << what;
        EXPECT_EQ(mode(folder), 0700) << what;
        EXPECT_EQ(mode(path), 0600) << what;
        EXPECT_TRUE(readAll(path).startsWith(line("10.0.0.9", edKey('z')))) << what;
    }
}

TEST(SshKnownHosts, ForgetDropsOnlyThatHostAndPort)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("known_hosts");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One line for each way to match or miss: the plain address, the same address with a port, a
    // longer address that starts alike, and a list of names.
    f.write("10.0.0.5 ssh-ed25519 AAAAkey1\n"
            "[10.0.0.5]:2222 ssh-ed25519 AAAAkey2\n"
            "10.0.0.50 ssh-ed25519 AAAAkey3\n"
            "other,10.0.0.5 ssh-rsa AAAAkey4\n");
    f.close();
    EXPECT_TRUE(KnownHosts::forget(path, "10.0.0.5", 22));
    EXPECT_EQ(readAll(path), QByteArray("[10.0.0.5]:2222 ssh-ed25519 AAAAkey2\n"
                                        "10.0.0.50 ssh-ed25519 AAAAkey3\n"));
    EXPECT_TRUE(KnownHosts::forget(path, "10.0.0.5", 2222));
    EXPECT_EQ(readAll(path), QByteArray("10.0.0.50 ssh-ed25519 AAAAkey3\n"));
    // A missing file counts as success, as there is nothing to forget.
    EXPECT_TRUE(KnownHosts::forget(dir.filePath("missing"), "10.0.0.5", 22));
}

TEST(SshKnownHosts, DevicePortSeam)
{
    EnvGuard guard("ORVALE_SSH_PORT");
    qunsetenv("ORVALE_SSH_PORT");
    EXPECT_EQ(SshSession::devicePort(), 22);
    qputenv("ORVALE_SSH_PORT", "2022");
    EXPECT_EQ(SshSession::devicePort(), 2022);
    // Zero, a number too large for a port, a word and an empty text all fall back to 22.
    for (const char *bad : {"0", "70000", "x", ""}) {
        qputenv("ORVALE_SSH_PORT", bad);
        EXPECT_EQ(SshSession::devicePort(), 22) << bad;
    }
}

TEST(SshKnownHosts, ShellQuoteKeepsEveryTextOneWord)
{
    EXPECT_EQ(SshSession::shellQuote("foo"), "'foo'");
    // Nothing can be escaped inside single quotes, so an inner quote closes the text, adds an
    // escaped quote and opens it again: it's becomes 'it', \' and 's' joined together.
    EXPECT_EQ(SshSession::shellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(SshSession::shellQuote(""), "''");
    EXPECT_EQ(SshSession::shellQuote("a b;$(rm -rf /)"), "'a b;$(rm -rf /)'");
}

// The fingerprint of keys of each type, against ssh-keygen -l reading the same public key.
TEST(SshKnownHosts, FingerprintMatchesSshKeygen)
{
    QTemporaryDir dir;
    // The second element is the key type and also serves as the file name, so each type needs its
    // own.
    for (const QStringList &type : {QStringList{"-t", "ed25519"}, QStringList{"-t", "rsa", "-b", "2048"},
                                    QStringList{"-t", "ecdsa", "-b", "256"}}) {
        const QString key = dir.filePath(type.at(1));
        ASSERT_TRUE(runKeygen(type + QStringList{"-q", "-N", "", "-C", "", "-f", key}).has_value())
            << type.at(1).toStdString();
        // A public key line is the type, the base64 key and perhaps a comment; the key is field 1.
        // In the listing below, field 1 is the fingerprint, after the size in bits.
        const QStringList pub = QString::fromUtf8(readAll(key + ".pub")).split(' ');
        ASSERT_GE(pub.size(), 2);
        // A failed run becomes an empty text, which splits into a single field and stops at the
        // size check.
        const QStringList listed = runKeygen({"-l", "-E", "sha256", "-f", key + ".pub"}).value_or("").split(' ');
        ASSERT_GE(listed.size(), 2);
        const QString fingerprint = KnownHosts::fingerprint(QByteArray::fromBase64(pub.at(1).toLatin1()));
        EXPECT_EQ(fingerprint, listed.at(1)) << type.at(1).toStdString();
        // A SHA-256 hash has 32 bytes, which base64 would pad with one "="; the fingerprint leaves
        // it off.
        EXPECT_FALSE(fingerprint.endsWith('='));
    }
}

TEST(SshHostKeyPrompt, ForgetRemovesOnlyThatEntryAndCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("known_hosts");
    writeFile(path, kKnownHosts);
    HostKeyPrompt prompt;
    QSignalSpy changed(&prompt, &HostKeyPrompt::changed);
    QSignalSpy forgotten(&prompt, &HostKeyPrompt::forgotten);
    EXPECT_FALSE(prompt.pending());
    EXPECT_FALSE(prompt.forgetHostKey()); // nothing asked yet
    EXPECT_EQ(readAll(path), kKnownHosts);

    prompt.raise("10.0.0.5", 2222, edKey('n'), path);
    EXPECT_TRUE(prompt.pending());
    EXPECT_EQ(prompt.address(), "10.0.0.5");
    EXPECT_EQ(prompt.port(), 2222);
    EXPECT_EQ(prompt.fingerprint(), KnownHosts::fingerprint(edKey('n')));
    EXPECT_EQ(readAll(path), kKnownHosts); // raising alone changes nothing
    EXPECT_TRUE(prompt.forgetHostKey());
    EXPECT_FALSE(prompt.pending());
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(forgotten.count(), 1);
    EXPECT_EQ(forgotten.at(0).at(1).value<quint16>(), 2222);
    // Exactly the key the question showed is trusted now; a third key is a change again.
    const QByteArray after = QByteArray("10.0.0.5 ssh-ed25519 AAAAkey1\n") + line("[10.0.0.5]:2222", edKey('n'));
    EXPECT_EQ(readAll(path), after);
    EXPECT_EQ(KnownHosts::verify(path, "10.0.0.5", 2222, edKey('n'), nullptr), KnownHosts::Result::Known);
    EXPECT_EQ(KnownHosts::verify(path, "10.0.0.5", 2222, edKey('t'), nullptr), KnownHosts::Result::Changed);
    // Answered once: a second answer does nothing.
    EXPECT_FALSE(prompt.forgetHostKey());
    EXPECT_EQ(readAll(path), after);
}

// The address typed with capitals and remembered in lower case: "Forget" replaces that entry.
TEST(SshHostKeyPrompt, ForgetFindsTheEntryWhateverTheCaseOfTheAddress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("known_hosts");
    writeFile(path, line("[localhost]:2204", edKey('a')));
    HostKeyPrompt prompt;
    prompt.raise("LocalHost", 2204, edKey('b'), path);
    ASSERT_TRUE(prompt.forgetHostKey());
    EXPECT_EQ(readAll(path), line("[localhost]:2204", edKey('b')));
    EXPECT_EQ(KnownHosts::verify(path, "LocalHost", 2204, edKey('b'), nullptr), KnownHosts::Result::Known);
}

TEST(SshHostKeyPrompt, CancelKeepsTheFileAndANewerQuestionReplacesTheOpenOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("known_hosts");
    writeFile(path, kKnownHosts);
    HostKeyPrompt prompt;
    QSignalSpy forgotten(&prompt, &HostKeyPrompt::forgotten);
    prompt.raise("10.0.0.5", 2222, edKey('o'), path);
    prompt.raise("10.0.0.5", 22, edKey('n'), path);
    EXPECT_EQ(prompt.port(), 22);
    EXPECT_EQ(prompt.fingerprint(), KnownHosts::fingerprint(edKey('n')));
    prompt.dismissHostKey();
    EXPECT_FALSE(prompt.pending());
    EXPECT_EQ(readAll(path), kKnownHosts);
    EXPECT_FALSE(prompt.forgetHostKey());
    EXPECT_EQ(readAll(path), kKnownHosts);
    EXPECT_EQ(forgotten.count(), 0);
}

TEST(SshHostKeyPrompt, AFileThatCannotBeRewrittenIsReported)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/known_hosts";
    writeFile(path, kKnownHosts);
    // A folder in place of the file cannot be read as one.
    HostKeyPrompt prompt;
    prompt.raise("10.0.0.5", 22, edKey('x'), folder);
    EXPECT_FALSE(prompt.forgetHostKey());
    EXPECT_FALSE(prompt.pending());
    EXPECT_EQ(readAll(path), kKnownHosts);
}
