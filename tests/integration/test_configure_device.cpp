// The configuration screen and the save to a file against the device simulator: a real mosquitto
// broker, the simulator's MQTT device and its SSH service on loopback.
#include "test_detail_harness.h"

#include "DeviceSimulator.h"
#include "LogCapture.h"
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

// What a user meets with odd documents: a schema title over several lines, long titles and
// descriptions, a long value that wraps above a dropdown, a length message, and arrays.
ordered_json longSchema()
{
    return ordered_json::parse(R"({
        "title": "Industrial sensor gateway with an unusually long product name\nRevision B, firmware channel: stable",
        "properties": {
            "label": {"type": "string", "maxLength": 40,
                      "title": "Label shown on the device's own display and in every exported report",
                      "description": "The label is printed on the front panel, written into the header of every exported CSV report, announced over the network and used as the default name of the device in the cloud dashboard. Keep it short."},
            "mode": {"type": "string", "title": "Operating mode", "enum": ["continuous", "triggered", "standby"]},
            "note": {"type": "string", "title": "Maintenance note", "pattern": "^[^<>]*$"},
            "limit": {"type": "integer", "title": "Alarm threshold for the pressure sensor on the intake side",
                      "minimum": 18, "maximum": 250},
            "paths": {"type": "array", "title": "Export paths on the device and on mounted network shares",
                      "items": {"type": "string", "minItems": 3, "maxLength": 60}}}})");
}

ordered_json longConfig()
{
    return ordered_json::parse(R"({
        "label": "Hall B north wing pressure and humidity gateway, second floor",
        "mode": "triggered",
        "note": "Replaced the intake filter on 2026-11-03; the humidity sensor reads 2 % high after a cold start and settles within ten minutes. Firmware 4.2.1 fixed the drift on long uptimes. Next visit: check the gasket of the enclosure and the cable gland on the left side.",
        "limit": 12,
        "paths": ["/data/exports/hall-b/pressure", "//nas-01.plant.example/share/gateways/hall-b/north-wing/daily"]})");
}

// The demo device with two more configurable containers: foo, whose document holds members its
// schema does not describe, and one whose name means something to a shell.
QString writeProfile(const DeviceSimulator &sim)
{
    ordered_json profile = ordered_json::parse(
        readAll(QStringLiteral(ORVALE_SOURCE_DIR "/tools/device-sim/profiles/demo.json")).toStdString());
    const ordered_json schema = ordered_json::parse(
        R"({"type":"object","title":"Foo","properties":{"port":{"type":"integer","title":"Port"},"mode":{"type":"string","title":"Mode"}}})");
    profile["configuration"]["foo"] = {
        {"configuration", ordered_json::parse(R"({"port":8080,"mode":"auto","extra":{"keep":[1,2.5]}})")},
        {"schema", schema}};
    profile["configuration"][kOdd.toStdString()] = {{"configuration", {{"port", 1}}}, {"schema", schema}};
    profile["configuration"]["longform"] = {{"configuration", longConfig()}, {"schema", longSchema()}};
    // 81 members, the last one wrong.
    ordered_json many = {{"type", "object"}, {"properties", ordered_json::object()}};
    ordered_json manyConfig = ordered_json::object();
    for (int i = 1; i <= 81; ++i) {
        const std::string name = "member" + std::to_string(i);
        many["properties"][name] = {{"type", "string"}, {"title", "Member " + std::to_string(i)}, {"maxLength", 8}};
        manyConfig[name] = i == 81 ? "far too long a value" : "ok";
    }
    profile["configuration"]["many"] = {{"configuration", manyConfig}, {"schema", many}};
    const QString path = sim.filePath(QStringLiteral("profile.json"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray::fromStdString(profile.dump()));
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

class ConfigureDevice : public detailtest::SshDeviceSuite {
protected:
    static void SetUpTestSuite()
    {
        ContainerProvider *cp = ContainerProvider::instance();
        ASSERT_TRUE(startDevice(
            [](const DeviceSimulator &sim) {
                return QStringList{"--profile", writeProfile(sim)};
            },
            [&] { return cp->dynamicConfiguration().hasDynamicConfiguration(kOdd); }));
        ASSERT_NE(s_sim->sshPort(), 0);
    }
    static void TearDownTestSuite() { stopDevice(); }
    void SetUp() override
    {
        appConfig = s_saved;
        ASSERT_TRUE(ui.ok());
        handler.knownHostsPath = home.filePath(QStringLiteral("known_hosts"));
        handler.chooseFolder = [this](const QUrl &start) {
            asked << start;
            QTimer::singleShot(0, &handler, [this] { handler.folderChosen(answer); });
        };
    }

    QStringList savedFiles() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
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
        QSignalSpy done(&handler, &SaveConfigHandler::finished);
        QSignalSpy notices(&handler, &SaveConfigHandler::noticeRequested);
        handler.save(name);
        // A name refused before any connection ends at once.
        if (done.isEmpty()) {
            EXPECT_TRUE(handler.saving());
            EXPECT_EQ(handler.buttonColor(), appConfig.secondaryMedium);
            if (!done.wait(30000))
                return {false, QStringLiteral("no end")};
        }
        EXPECT_EQ(notices.size(), 1);
        EXPECT_FALSE(handler.saving());
        EXPECT_EQ(handler.buttonColor(), appConfig.primaryBlue);
        return {done.first().at(0).toBool(),
                notices.isEmpty() ? QString() : notices.first().at(0).value<Notice>().text};
    }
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
    // The rows the form's list has made, top to bottom.
    static QList<QQuickItem *> formRows(QQuickItem *screen)
    {
        QList<QQuickItem *> rows;
        auto *list = screen->findChild<QQuickItem *>(QStringLiteral("formList"));
        if (!list)
            return rows;
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
            if (child->isVisible() && child->objectName().startsWith(QLatin1String("row_")))
                rows << child;
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        return rows;
    }
    // Every row's drawn parts inside the row, and no row over the next one.
    static void expectRowsLaidOut(QQuickItem *screen)
    {
        const QList<QQuickItem *> rows = formRows(screen);
        EXPECT_GE(rows.size(), 5);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QQuickItem *row = rows[i];
            const std::string name = row->objectName().toStdString();
            if (i + 1 < rows.size()) {
                EXPECT_LE(row->y() + row->height(), rows[i + 1]->y() + 0.5) << name << " runs into the next row";
            }
            for (const char *part : {"textInput", "numberInput", "message", "titleText", "choice"}) {
                for (QQuickItem *item : row->findChildren<QQuickItem *>(QLatin1String(part))) {
                    if (!item->isVisible() || item->height() <= 0)
                        continue;
                    const QRectF inRow = item->mapRectToItem(row, QRectF(0, 0, item->width(), item->height()));
                    EXPECT_GE(inRow.top(), -0.5) << name << " " << part << " sticks out above its row";
                    EXPECT_LE(inRow.bottom(), row->height() + 0.5) << name << " " << part << " sticks out below";
                }
            }
        }
    }
    void shoot(const QString &what) const
    {
        const QString dir = qEnvironmentVariable("ORVALE_SHOT_DIR");
        if (!dir.isEmpty())
            ui.window->grabWindow().save(QStringLiteral("%1/configure_%2_%3x%4.png")
                                             .arg(dir, what)
                                             .arg(ui.window->width())
                                             .arg(ui.window->height()));
    }
    int rowTitled(SchemaFormModel *model, const QString &title) const
    {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row), SchemaFormModel::TitleRole).toString() == title)
                return row;
        return -1;
    }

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
    EXPECT_EQ(ui.find("configureHeading", screen)->property("text").toString(), "foo"); // which container
    auto *model = screen->findChild<SchemaFormModel *>();
    ASSERT_TRUE(model);
    const int mode = rowTitled(model, "Mode");
    ASSERT_GE(mode, 0);
    model->setText(mode, "manual");
    ui.click(ui.find("saveButton", screen));
    ui.idle();
    EXPECT_EQ(ui.top()->objectName(), QStringLiteral("containerDetailScreen"));

    const QString expected = R"({"port":8080,"mode":"manual","extra":{"keep":[1,2.5]}})";
    EXPECT_TRUE(waitUntil([&] { return configurationWrites("foo") == QStringList{expected}; }, 5000))
        << configurationWrites("foo").join('\n').toStdString();
    EXPECT_EQ(retained(s_broker->port(), DynamicConfiguration::getUpdateTopic("foo")), expected.toUtf8());
    EXPECT_TRUE(s_broker->log().contains("q2, r1")) << "QoS 2 and retain";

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
    QTest::qWait(1000);
    EXPECT_EQ(configurationWrites("foo"), QStringList{expected});
}

TEST_F(ConfigureDevice, LongTitlesAndValuesGrowTheirRowsAndOpeningLogsNoWarning)
{
    for (const QSize size : {QSize(1600, 1000), QSize(800, 480)}) {
        SCOPED_TRACE(size.width());
        ui.resize(size.width(), size.height());
        LogCapture log(LogCapture::WarningsOnly);
        QQuickItem *screen = openConfigure("longform");
        ASSERT_TRUE(screen);
        QTest::qWait(200);
        auto *model = screen->findChild<SchemaFormModel *>();
        ASSERT_TRUE(model && model->usable()) << (model ? model->unusableReason().toStdString() : "");
        expectRowsLaidOut(screen);
        shoot(QStringLiteral("long"));
        // The long description opens a tooltip narrower than the window.
        QQuickItem *info = ui.find(QStringLiteral("infoButton"), screen);
        ASSERT_TRUE(info);
        QTest::mouseMove(ui.window, info->mapToScene(QPointF(info->width() / 2, info->height() / 2)).toPoint());
        auto *tip = info->findChild<QObject *>(QStringLiteral("descriptionTip"));
        ASSERT_TRUE(tip);
        EXPECT_TRUE(waitUntil([&] { return tip->property("opened").toBool(); }, 3000));
        EXPECT_LT(tip->property("width").toReal(), ui.window->width() * 0.6);
        shoot(QStringLiteral("long_tooltip"));
        QTest::mouseMove(ui.window, QPoint(2, 2));
        // The window changes size under an open form.
        ui.resize(size.height() * 2 - 100, size.width() / 2 + 80);
        QTest::qWait(100);
        expectRowsLaidOut(screen);
        ui.resize(size.width(), size.height());
        QTest::qWait(100);
        // The tooltip may still be fading out over the top line.
        ASSERT_TRUE(waitUntil([&] { return !tip->property("visible").toBool(); }, 3000));
        ui.click(ui.find("saveButton", screen));
        QTest::qWait(200);
        EXPECT_TRUE(ui.find("errorBanner", screen));
        expectRowsLaidOut(screen);
        shoot(QStringLiteral("long_refused"));
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        QMetaObject::invokeMethod(screen, "close");
        ui.idle();
        QMetaObject::invokeMethod(ui.top(), "goBack");
        ui.idle();
    }
    ui.resize(1280, 800);
}

TEST_F(ConfigureDevice, ARefusedSaveShowsTheWrongFieldWithItsMessage)
{
    QQuickItem *screen = openConfigure("many");
    ASSERT_TRUE(screen);
    ui.click(ui.find("saveButton", screen));
    auto *list = screen->findChild<QQuickItem *>(QStringLiteral("formList"));
    ASSERT_TRUE(list);
    const auto wrongRowInView = [&]() -> QQuickItem * {
        for (QQuickItem *row : formRows(screen)) {
            if (row->objectName() != QLatin1String("row_member81_1") || row->height() <= 0)
                continue;
            const QRectF inList = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            if (inList.top() >= -0.5 && inList.bottom() <= list->height() + 0.5)
                return row;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return wrongRowInView() != nullptr; }, 3000));
    // It stays there, and the keyboard is in it.
    QTest::qWait(200);
    QQuickItem *wrong = wrongRowInView();
    ASSERT_TRUE(wrong);
    QQuickItem *input = ui.find(QStringLiteral("textInput"), wrong);
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->hasActiveFocus());
    QQuickItem *message = ui.find(QStringLiteral("message"), wrong);
    ASSERT_TRUE(message);
    EXPECT_EQ(ui.text(message), QStringLiteral("far too long a value must be shorter than 8 characters"));
    shoot(QStringLiteral("many_refused"));
    QMetaObject::invokeMethod(screen, "close");
    ui.idle();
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
