/*
 * Checks the known hosts file, the small helpers of SshSession and the question asked when a host
 * key has changed. KnownHosts works out the file's place, the host field and the fingerprint, and
 * removes entries; HostKeyPrompt stores one question in raise() and rewrites the file only when
 * forgetHostKey() answers it. The file tests work on real files in temporary folders, and the
 * fingerprint test needs ssh-keygen on the machine. Tests that change environment variables hold
 * an EnvGuard, since the environment is shared by the whole process.
 */
#include "ssh/HostKeyPrompt.h"
#include "ssh/KnownHosts.h"
#include "ssh/SshSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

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

TEST(SshKnownHosts, HostFieldCarriesThePortUnless22)
{
    EXPECT_EQ(KnownHosts::hostField("10.0.0.5", 22), "10.0.0.5");
    EXPECT_EQ(KnownHosts::hostField("10.0.0.5", 2222), "[10.0.0.5]:2222");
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

    prompt.raise("10.0.0.5", 2222, "SHA256:abc", path);
    EXPECT_TRUE(prompt.pending());
    EXPECT_EQ(prompt.address(), "10.0.0.5");
    EXPECT_EQ(prompt.port(), 2222);
    EXPECT_EQ(prompt.fingerprint(), "SHA256:abc");
    EXPECT_EQ(readAll(path), kKnownHosts); // raising alone changes nothing
    EXPECT_TRUE(prompt.forgetHostKey());
    EXPECT_FALSE(prompt.pending());
    // One change for raising and one for closing; the refused call at the start added none.
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(forgotten.count(), 1);
    EXPECT_EQ(forgotten.at(0).at(1).value<quint16>(), 2222);
    EXPECT_EQ(readAll(path), QByteArray("10.0.0.5 ssh-ed25519 AAAAkey1\n"));
    // Answered once: a second answer does nothing.
    EXPECT_FALSE(prompt.forgetHostKey());
    EXPECT_EQ(readAll(path), QByteArray("10.0.0.5 ssh-ed25519 AAAAkey1\n"));
}

TEST(SshHostKeyPrompt, CancelKeepsTheFileAndANewerQuestionReplacesTheOpenOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("known_hosts");
    writeFile(path, kKnownHosts);
    HostKeyPrompt prompt;
    QSignalSpy forgotten(&prompt, &HostKeyPrompt::forgotten);
    prompt.raise("10.0.0.5", 2222, "SHA256:old", path);
    // The second question replaces address, port, fingerprint and path together. Nothing is
    // queued, so dismissing it leaves no older question behind.
    prompt.raise("10.0.0.5", 22, "SHA256:new", path);
    EXPECT_EQ(prompt.port(), 22);
    EXPECT_EQ(prompt.fingerprint(), "SHA256:new");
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
    // The failure comes from the path being a folder, so it does not depend on the user's rights.
    // The prompt closes even so, and the false result is what reports it.
    prompt.raise("10.0.0.5", 22, "SHA256:x", folder);
    EXPECT_FALSE(prompt.forgetHostKey());
    EXPECT_FALSE(prompt.pending());
    EXPECT_EQ(readAll(path), kKnownHosts);
}
