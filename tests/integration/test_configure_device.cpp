// The configuration screen and the save to a file against the device simulator: a real mosquitto
// broker, the simulator's MQTT device and its SSH service on loopback.
#include "test_detail_harness.h"

#include "DeviceSimulator.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "screens/configure/ConfigureBackend.h"
#include "screens/configure/SaveConfigHandler.h"
#include "screens/configure/form/SchemaFormModel.h"
#include "ssh/SshSession.h"
#include "state/ContainerProvider.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using detailtest::Harness;
using detailtest::waitUntil;

namespace {

// Holds both quote characters, spaces and two forms of command substitution, so a shell would
// split or expand it. It has no slash, so it still serves as a single file name and as one MQTT
// topic level.
const QString kOdd = QStringLiteral("it's a \"name\" $(touch pwned) `id`");

// A file that can't be opened and an empty file both give an empty array; JSON parsing of that
// result throws.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The demo device with two more configurable containers: foo, whose document holds members its
// schema does not describe, and one whose name means something to a shell.
QString writeProfile(const DeviceSimulator &sim)
{
    // ordered_json keeps members in document order. The publish test compares whole payloads as
    // text, so a sorting JSON type would change what it sees.
    ordered_json profile = ordered_json::parse(
        readAll(QStringLiteral(ORVALE_SOURCE_DIR "/tools/device-sim/profiles/demo.json")).toStdString());
    const ordered_json schema = ordered_json::parse(
        R"({"type":"object","title":"Foo","properties":{"port":{"type":"integer","title":"Port"},"mode":{"type":"string","title":"Mode"}}})");
    profile["configuration"]["foo"] = {
        {"configuration", ordered_json::parse(R"({"port":8080,"mode":"auto","extra":{"keep":[1,2.5]}})")},
        {"schema", schema}};
    // The inner braces become an object, not an array, because each element is a pair that starts
    // with a string: {{"port", 1}} gives {"port":1}.
    profile["configuration"][kOdd.toStdString()] = {{"configuration", {{"port", 1}}}, {"schema", schema}};
    const QString path = sim.filePath(QStringLiteral("profile.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(profile.dump()));
    // The destructor of `f` flushes and closes the file here, so the simulator, started afterwards
    // with this path, reads the complete profile.
    return path;
}

// The retained message the broker holds on `topic`, as a new subscriber receives it.
QByteArray retained(quint16 port, const QString &topic)
{
    // mosquitto_sub leaves after one message (-C 1) or after three seconds (-W 3), well inside the
    // ten seconds allowed below. With nothing retained on the topic the result is empty.
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"),
              {"-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-C", "1", "-W", "3", "--retained-only"});
    sub.waitForFinished(10000);
    // The client ends the payload with a newline, which has to go before an exact comparison.
    return sub.readAllStandardOutput().trimmed();
}

// Broker, simulator and device root live for the whole suite, while the handler, its known hosts
// and the target folder are new for each test. The simulator's command log therefore grows from
// test to test: a test either compares against a count taken earlier or relies on no other test
// having published the same configuration.
class ConfigureDevice : public ::testing::Test {
protected:
    // The order matters: the broker's port is needed to start the simulator, and both ports must
    // be in the environment before the service connects.
    static void SetUpTestSuite()
    {
        s_saved = appConfig;
        s_broker = new TestBroker;
        ASSERT_TRUE(s_broker->start());
        s_sim = new DeviceSimulator;
        s_root = new QTemporaryDir;
        // The profile is written while the arguments are built, so it exists before the simulator
        // starts. Port 0 leaves the choice to the simulator, and sshPort() gives the number it
        // took.
        ASSERT_TRUE(s_sim->start(s_broker->port(), {"--profile", writeProfile(*s_sim), "--ssh-port", "0", "--ssh-root",
                                                    s_root->filePath("root")}))
            << s_sim->output().toStdString();
        ASSERT_NE(s_sim->sshPort(), 0);
        qputenv("ORVALE_MQTT_PORT", QByteArray::number(s_broker->port()));
        qputenv("ORVALE_SSH_PORT", QByteArray::number(s_sim->sshPort()));
        ContainerProvider *cp = ContainerProvider::instance();
        cp->loadCatalog(shippedCatalog());
        ContainerService::_instance()->connect();
        // Being connected is not enough, since the configurations arrive as separate messages
        // afterwards.
        ASSERT_TRUE(waitUntil(
            [&] { return cp->connected() && cp->dynamicConfiguration().hasDynamicConfiguration(kOdd); }, 15000));
    }
    // The client disconnects first; losing the broker under a live connection would start its
    // automatic reconnection. The simulator goes before the broker it talks to and the directory
    // it serves.
    static void TearDownTestSuite()
    {
        ContainerService::_instance()->disconnect();
        delete s_sim;
        delete s_broker;
        delete s_root;
        qunsetenv("ORVALE_MQTT_PORT");
        qunsetenv("ORVALE_SSH_PORT");
        appConfig = s_saved;
    }
    // Restoring the configuration here undoes changes such as isLocal from an earlier test. The
    // known hosts file lies in this test's own directory, so no remembered key carries over.
    void SetUp() override
    {
        appConfig = s_saved;
        ASSERT_TRUE(ui.ok());
        handler.knownHostsPath = home.filePath(QStringLiteral("known_hosts"));
        // Stands in for the folder dialog. The reply comes from the event loop, after chooseFolder
        // has returned, and `answer` is read at that moment, so a test may set it any time before.
        handler.chooseFolder = [this](const QUrl &start) {
            asked << start;
            QTimer::singleShot(0, &handler, [this] { handler.folderChosen(answer); });
        };
    }

    // Hidden files are listed too, so a leftover temporary file with a leading dot would be
    // noticed.
    QStringList savedFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
    // `path` is absolute on the device: "/apps/_tmp" becomes "<temporary
    // directory>/root/apps/_tmp".
    QString devicePath(const QString &path) const { return s_root->filePath("root" + path); }
    QStringList configurationWrites(const QString &name) const
    {
        QStringList out;
        for (const auto &[topic, payload] : s_sim->commands())
            if (topic == DynamicConfiguration::getUpdateTopic(name))
                out << payload;
        return out;
    }
    // Runs one save through to its end: (ok, text of its notice).
    std::pair<bool, QString> saveConfig(const QString &name)
    {
        // Both spies must exist before save(), because a refused name emits its signals inside
        // that call and a later spy would miss them.
        QSignalSpy done(&handler, &SaveConfigHandler::finished);
        QSignalSpy notices(&handler, &SaveConfigHandler::noticeRequested);
        handler.save(name);
        // A name refused before any connection ends at once.
        if (done.isEmpty()) {
            EXPECT_TRUE(handler.saving());
            EXPECT_EQ(handler.buttonColor(), appConfig.secondaryMedium);
            // QSignalSpy::wait() runs the event loop that the chooser's timer needs. On a timeout
            // the text "no end" makes the caller's comparison of the notice fail as well.
            if (!done.wait(30000))
                return {false, QStringLiteral("no end")};
        }
        EXPECT_EQ(notices.size(), 1);
        EXPECT_FALSE(handler.saving());
        EXPECT_EQ(handler.buttonColor(), appConfig.primaryBlue);
        return {done.first().at(0).toBool(),
                notices.isEmpty() ? QString() : notices.first().at(0).value<Notice>().text};
    }
    // Gives null both when the detail screen has no configure button and when the click leads to
    // another screen, so callers must check the result before use.
    QQuickItem *openConfigure(const QString &name)
    {
        QQuickItem *detail = ui.open(name);
        QQuickItem *button = ui.find(QStringLiteral("configureButton"), detail);
        if (!button)
            return nullptr;
        ui.click(button);
        ui.idle();
        QQuickItem *top = ui.top();
        return top && top->objectName() == QLatin1String("orvaleConfigure") ? top : nullptr;
    }
    // Returns the first row with this title, or -1 when there is none; -1 makes an invalid model
    // index.
    int rowTitled(SchemaFormModel *model, const QString &title) const
    {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row), SchemaFormModel::TitleRole).toString() == title)
                return row;
        return -1;
    }

    static inline Configmodel s_saved;
    static inline TestBroker *s_broker = nullptr;
    static inline DeviceSimulator *s_sim = nullptr;
    static inline QTemporaryDir *s_root = nullptr;
    ContainerProvider *cp = ContainerProvider::instance();
    Harness ui;
    SaveConfigHandler handler;
    QTemporaryDir home;
    QTemporaryDir folder;
    // Members are initialised in the order of declaration, so `folder` has to stay above this
    // line.
    QUrl answer = QUrl::fromLocalFile(folder.path());
    // One entry per opened chooser: its size tells how often the user was asked, its values where
    // the chooser started.
    QList<QUrl> asked;
};

// Configuring needs a stored configuration; saving to a file needs that and a device that is not
// local. So "foo" has both buttons remotely, but just the configure button in local mode.
TEST_F(ConfigureDevice, DetailButtonsFollowTheStoreAndLocalMode)
{
    struct Case {
        QString name;
        bool isLocal;
        bool configure;
        bool saveConfiguration;
    };
    const QList<Case> cases = {
        {"foo", false, true, true}, {"orvale-timeseries-db", false, false, false}, {"foo", true, true, false}};
    for (const Case &c : cases) {
        // Set before the screen opens, so that the screen is built under this mode.
        appConfig.isLocal = c.isLocal;
        QQuickItem *detail = ui.open(c.name);
        EXPECT_EQ(ui.find("configureButton", detail) != nullptr, c.configure) << c.name.toStdString();
        EXPECT_EQ(ui.find("saveConfigurationButton", detail) != nullptr, c.saveConfiguration)
            << c.name.toStdString() << " local " << c.isLocal;
        QMetaObject::invokeMethod(detail, "goBack");
        ui.idle();
    }
}

TEST_F(ConfigureDevice, SavingPublishesTheEditedDocumentRetainedAndItComesBackThroughTheStore)
{
    QQuickItem *screen = openConfigure("foo");
    ASSERT_TRUE(screen);
    auto *model = screen->findChild<SchemaFormModel *>();
    ASSERT_TRUE(model);
    const int mode = rowTitled(model, "Mode");
    ASSERT_GE(mode, 0);
    // Only "mode" is edited. "port" and the undescribed "extra" have to pass through the form
    // unchanged.
    model->setText(mode, "manual");
    ui.click(ui.find("saveButton", screen));
    ui.idle();
    EXPECT_EQ(ui.top()->objectName(), QStringLiteral("containerDetailScreen"));

    const QString expected = R"({"port":8080,"mode":"manual","extra":{"keep":[1,2.5]}})";
    // Comparing the whole list also proves that one save publishes once, with member order and the
    // number 2.5 intact.
    EXPECT_TRUE(waitUntil([&] { return configurationWrites("foo") == QStringList{expected}; }, 5000))
        << configurationWrites("foo").join('\n').toStdString();
    EXPECT_EQ(retained(s_broker->port(), DynamicConfiguration::getUpdateTopic("foo")), expected.toUtf8());
    EXPECT_TRUE(s_broker->log().contains("q2, r1")) << "QoS 2 and retain";

    // The new value travels through the broker back into the store. Reopening the form earlier
    // could still show the old one.
    ASSERT_TRUE(waitUntil([&] {
        auto config = cp->dynamicConfiguration().getConfig("foo");
        return config && config->value("mode", "") == "manual";
    }));
    QQuickItem *again = openConfigure("foo");
    ASSERT_TRUE(again);
    auto *reopened = again->findChild<SchemaFormModel *>();
    EXPECT_EQ(reopened->data(reopened->index(rowTitled(reopened, "Mode")), SchemaFormModel::ValueTextRole).toString(),
              QStringLiteral("manual"));

    // "Go Back" after an edit sends nothing.
    reopened->setText(rowTitled(reopened, "Mode"), "never sent");
    ui.click(ui.find("backButton", again));
    ui.idle();
    EXPECT_EQ(ui.top()->objectName(), QStringLiteral("containerDetailScreen"));
    // That nothing is sent can't be waited for as an event, so a late publication gets a second to
    // show up.
    QTest::qWait(1000);
    EXPECT_EQ(configurationWrites("foo"), QStringList{expected});
}

TEST_F(ConfigureDevice, SaveConfigWritesTheDevicesZipAndRemovesTheDevicesCopy)
{
    QFile old(folder.filePath("foo.zip"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x')); // longer than the new file: a replaced file must not keep its tail
    old.close();

    const auto [ok, notice] = saveConfig("foo");
    EXPECT_TRUE(ok);
    EXPECT_EQ(notice, QStringLiteral("File saved as foo.zip"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first(), QUrl::fromLocalFile(SaveConfigHandler::startFolder()));
    // The exact list also rules out a partial or temporary file beside the result.
    EXPECT_EQ(savedFiles(), QStringList{"foo.zip"});
    QProcess unzip;
    unzip.start("unzip", {"-p", folder.filePath("foo.zip"), "foo/configuration.json"});
    unzip.waitForFinished(10000);
    // Parsing first makes the comparison independent of white space in the zipped document.
    EXPECT_EQ(ordered_json::parse(unzip.readAllStandardOutput().toStdString()),
              ordered_json::parse(R"({"port":8080,"mode":"auto","extra":{"keep":[1,2.5]}})"));
    EXPECT_EQ(unzip.exitCode(), 0);
    // The device's copy is removed, but its directory stays for later saves.
    EXPECT_FALSE(QFile::exists(devicePath("/apps/_tmp/foo.zip")));
    EXPECT_TRUE(QDir(devicePath("/apps/_tmp")).exists());
}

TEST_F(ConfigureDevice, SaveConfigHandsAnOddNameToTheDeviceProgramAsOneArgument)
{
    const auto [ok, notice] = saveConfig(kOdd);
    EXPECT_TRUE(ok);
    EXPECT_EQ(notice, "File saved as " + kOdd + ".zip");
    EXPECT_EQ(savedFiles(), QStringList{kOdd + ".zip"});
    EXPECT_TRUE(readAll(folder.filePath(kOdd + ".zip")).startsWith("PK"));
    // The simulator records each SSH program as a JSON array of its arguments under the topic
    // "ssh". A name split by a shell would give more than the three elements expected below.
    QList<QJsonArray> programs;
    for (const auto &[topic, payload] : s_sim->commands())
        if (topic == QLatin1String("ssh"))
            programs << QJsonDocument::fromJson(payload.toLatin1()).array();
    const QString zip = "/apps/_tmp/" + kOdd + ".zip";
    EXPECT_TRUE(programs.contains(QJsonArray{"orvale-saveconfig", kOdd, zip}));
    EXPECT_TRUE(programs.contains(QJsonArray{"rm", "-f", zip}));
    EXPECT_FALSE(QFile::exists(devicePath(zip)));
    // `touch pwned`, run by a shell at the device's root, would leave this file.
    EXPECT_FALSE(QFile::exists(devicePath("/pwned")));
}

TEST_F(ConfigureDevice, SaveConfigFailuresLeaveNoFileAndEndTheSave)
{
    // A wrong key remembered for the device's address and port.
    QProcess keygen;
    keygen.start("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", home.filePath("other")});
    ASSERT_TRUE(keygen.waitForFinished(20000));
    // Builds a known_hosts line. An address with its own port is written "[address]:port", and
    // mid(0, 2) takes the key type and the key from the .pub file, leaving out its trailing
    // comment.
    const QByteArray otherKey = "[127.0.0.1]:" + QByteArray::number(s_sim->sshPort()) + " " +
                                readAll(home.filePath("other.pub")).split(' ').mid(0, 2).join(' ') + "\n";

    struct Case {
        const char *what;
        QString name;
        std::function<void()> arrange;
    };
    const quint16 closedPort = freeLoopbackPort();
    // The cases fail at different stages: at the chooser, at writing the file, at connecting, at
    // packing, at the name check and at the host key. The last one leaves the prompt that is
    // checked after the loop.
    const QList<Case> cases = {
        {"cancelled chooser", "foo", [&] { answer = QUrl(); }},
        {"folder that does not exist", "foo", [&] { answer = QUrl::fromLocalFile(folder.filePath("gone")); }},
        {"unreachable device", "foo", [&] { qputenv("ORVALE_SSH_PORT", QByteArray::number(closedPort)); }},
        {"no zip made", "ghost", [] {}},
        {"name with a separator", "../foo", [] {}},
        {"changed host key", "foo",
         [&] {
             // The file closes when the lambda ends, so the wrong key is on disk before the save
             // reads it.
             QFile kh(handler.knownHostsPath);
             ASSERT_TRUE(kh.open(QIODevice::WriteOnly));
             kh.write(otherKey);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a working setup, so one case's cancelled answer or wrong key can't
        // cause the next one's failure.
        answer = QUrl::fromLocalFile(folder.path());
        QFile::remove(handler.knownHostsPath);
        c.arrange();
        const auto [ok, notice] = saveConfig(c.name);
        qputenv("ORVALE_SSH_PORT", QByteArray::number(s_sim->sshPort()));
        EXPECT_FALSE(ok);
        EXPECT_EQ(notice, QStringLiteral("Saving configuration failed"));
        EXPECT_TRUE(savedFiles().isEmpty()) << savedFiles().join(' ').toStdString();
        // Holds for the missing folder too, where the failure concerns the local side: no zip may
        // stay behind on the device.
        EXPECT_TRUE(QDir(devicePath("/apps/_tmp")).entryList(QDir::Files).isEmpty());
    }
    EXPECT_TRUE(cp->hostKeyPrompt()->pending());
    // The provider is shared by the whole process, so an open prompt would still be pending in
    // later tests.
    cp->hostKeyPrompt()->dismissHostKey();
}

TEST_F(ConfigureDevice, SaveConfigurationButtonShowsTheSaveAndIgnoresASecondPress)
{
    QQuickItem *detail = ui.open("foo");
    // The screen owns a handler separate from the fixture's, so the known hosts path and the
    // chooser are set again on this one.
    auto *saver = detail->property("saver").value<SaveConfigHandler *>();
    ASSERT_TRUE(saver);
    saver->knownHostsPath = handler.knownHostsPath;
    int asks = 0;
    saver->chooseFolder = [&](const QUrl &) {
        ++asks;
        QTimer::singleShot(0, saver, [&] { saver->folderChosen(answer); });
    };
    auto packCount = [] {
        return s_sim->commandLines().count(R"(ssh ["orvale-saveconfig", "foo", "/apps/_tmp/foo.zip"])");
    };
    // Earlier tests may already have packed "foo", so the difference counts, not the total.
    const qsizetype packsBefore = packCount();
    QSignalSpy done(saver, &SaveConfigHandler::finished);
    QQuickItem *button = ui.find("saveConfigurationButton", detail);
    ASSERT_TRUE(button);
    ui.click(button);
    EXPECT_EQ(button->property("color").value<QColor>(), appConfig.secondaryMedium);
    // The first save is still running here, as the colour just checked shows; this press must not
    // start another.
    ui.click(button);
    ASSERT_TRUE(done.wait(30000));
    // Leaves time for a wrongly started second save to appear in the counts below.
    QTest::qWait(500);
    EXPECT_EQ(done.size(), 1);
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(button->property("color").value<QColor>(), appConfig.primaryBlue);
    EXPECT_EQ(savedFiles(), QStringList{"foo.zip"});
    EXPECT_EQ(packCount(), packsBefore + 1);
}

} // namespace
