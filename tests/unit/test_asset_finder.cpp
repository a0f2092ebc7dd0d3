/*
 * Checks the asset lookup against real files: the tests point HOME and APP_BUNDLE at temporary
 * directories, put files there, then look at the search order, the winner among equal names and
 * the errors. Environment and working directory belong to the whole process, so the fixture puts
 * both back afterwards. It only saves the variables, so a test has to set or unset both before its
 * first lookup.
 */
#include "config/AssetFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The flag is kept beside the value because qgetenv returns an empty array for an unset variable
// as well as for an empty one.
class EnvGuard {
public:
    explicit EnvGuard(const char *name)
        : m_name(name)
        , m_set(qEnvironmentVariableIsSet(name))
        , m_value(qgetenv(name))
    {}
    ~EnvGuard()
    {
        if (m_set)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_set;
    QByteArray m_value;
};

class AssetFinderTest : public ::testing::Test {
protected:
    EnvGuard home{"HOME"};
    EnvGuard bundle{"APP_BUNDLE"};
    QTemporaryDir homeDir, bundleDir;
    QString oldCwd = QDir::currentPath();
    // Runs before the members are destroyed, so the process has left homeDir when QTemporaryDir
    // deletes it.
    void TearDown() override { QDir::setCurrent(oldCwd); }
};

} // namespace

TEST_F(AssetFinderTest, ThirteenDirectoriesInOrder)
{
    qputenv("HOME", homeDir.path().toUtf8());
    qputenv("APP_BUNDLE", bundleDir.path().toUtf8());
    const QStringList paths = assetPaths();
    ASSERT_EQ(paths.size(), 13);
    const QString exe = QFileInfo(QFileInfo("/proc/self/exe").canonicalFilePath()).absolutePath();
    EXPECT_EQ(paths[0], homeDir.path());
    EXPECT_EQ(paths[1], exe + "/data/app_assets/assets");
    EXPECT_EQ(paths[6], exe + "/assets");
    EXPECT_EQ(paths[7], bundleDir.path() + "/assets");
    EXPECT_EQ(paths[12], bundleDir.path() + "/data/assets");

    qunsetenv("APP_BUNDLE");
    EXPECT_EQ(assetPaths()[7], "/tmp/assets");
}

TEST_F(AssetFinderTest, HomeWinsOverBundleAndDirectoriesDoNotCount)
{
    qputenv("HOME", homeDir.path().toUtf8());
    qputenv("APP_BUNDLE", bundleDir.path().toUtf8());
    writeFile(bundleDir.filePath("assets/probe-asset.txt"), "bundle");
    EXPECT_EQ(readString("probe-asset.txt"), "bundle");
    QDir(homeDir.path()).mkdir("probe-asset.txt.d");
    writeFile(homeDir.filePath("probe-asset.txt"), "home \xc3\xa9");
    EXPECT_EQ(readString("probe-asset.txt"), QString::fromUtf8("home \xc3\xa9"));
    EXPECT_EQ(readAsset("probe-asset.txt"), QByteArray("home \xc3\xa9"));

    // A directory of the wanted name is skipped.
    QDir(homeDir.path()).mkdir("dir-asset");
    // This is the last of the 13 directories, so the search has to go on past the directory in
    // home to the very end.
    writeFile(bundleDir.filePath("data/assets/dir-asset"), "file");
    EXPECT_EQ(readString("dir-asset"), "file");
}

TEST_F(AssetFinderTest, HomeUnsetMeansCurrentDirectory)
{
    qunsetenv("HOME");
    qputenv("APP_BUNDLE", bundleDir.path().toUtf8());
    EXPECT_EQ(homeDirectory(), "");
    // The empty first entry makes a relative path, so the file is found in the working directory
    // before the bundle is reached.
    QDir::setCurrent(homeDir.path());
    writeFile(homeDir.filePath("cwd-asset.yaml"), "cwd");
    writeFile(bundleDir.filePath("assets/cwd-asset.yaml"), "bundle");
    EXPECT_EQ(readString("cwd-asset.yaml"), "cwd");
}

TEST_F(AssetFinderTest, DefaultBundleDirectoryIsTmp)
{
    qputenv("HOME", homeDir.path().toUtf8());
    qunsetenv("APP_BUNDLE");
    // /tmp/assets is shared with other processes, so the process id keeps parallel runs off each
    // other's file.
    const QString name = QStringLiteral("orvale-test-%1.yaml").arg(QCoreApplication::applicationPid());
    writeFile("/tmp/assets/" + name, "tmp");
    EXPECT_EQ(readString(name), "tmp");
    QFile::remove("/tmp/assets/" + name);
}

TEST_F(AssetFinderTest, Errors)
{
    qputenv("HOME", homeDir.path().toUtf8());
    qputenv("APP_BUNDLE", bundleDir.path().toUtf8());
    try {
        readAsset("no-such-logo.png");
        FAIL();
    } catch (const AssetError &e) {
        EXPECT_STREQ(e.what(), "no-such-logo.png does not exist anywhere");
    }
    // A lone 0xE9 is é in Latin-1 but an incomplete sequence in UTF-8, so decoding has to fail.
    writeFile(homeDir.filePath("latin1.txt"), "caf\xe9");
    EXPECT_THROW(readString("latin1.txt"), AssetError);
}
