// The save to a file as a user meets it, against a real mosquitto broker and the simulated device's
// SSH side: the real folder chooser opens and the zip lands in the folder picked there; a device
// that does not answer ends the save with its notice; leaving the page during a save never freezes
// the window.
#include "test_detail_harness.h"

#include "DeviceSimulator.h"
#include "LogCapture.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "device/ContainerService.h"
#include "screens/configure/SaveConfigHandler.h"
#include "state/ContainerProvider.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using detailtest::Harness;
using detailtest::waitUntil;

namespace {

const QString kName = QStringLiteral("orvale-mqtt-bridge");

class SshSave : public detailtest::SshDeviceSuite {
protected:
    static void SetUpTestSuite()
    {
        ContainerProvider *cp = ContainerProvider::instance();
        ASSERT_TRUE(startDevice([](const DeviceSimulator &) { return QStringList(); },
                                [&] { return cp->dynamicConfiguration().hasDynamicConfiguration(kName); }));
        s_warnings = new LogCapture(LogCapture::WarningsOnly);
    }
    static void TearDownTestSuite()
    {
        delete s_warnings;
        s_warnings = nullptr;
        stopDevice();
    }
    void SetUp() override
    {
        ASSERT_TRUE(ui.ok());
        s_warnings->clear();
    }
    void TearDown() override { qputenv("ORVALE_SSH_PORT", QByteArray::number(s_sim->sshPort())); }

    static inline LogCapture *s_warnings = nullptr;
    Harness ui;
    QTemporaryDir home;
    QTemporaryDir folder;
};

TEST_F(SshSave, TheRealFolderChooserOpensAndTheZipLandsInTheFolderPickedThere)
{
    QQuickItem *detail = ui.open(kName);
    auto *saver = detail->property("saver").value<SaveConfigHandler *>();
    ASSERT_TRUE(saver);
    saver->knownHostsPath = home.filePath("known_hosts");
    QObject *dialog = detail->findChild<QObject *>("saveFolderDialog");
    ASSERT_TRUE(dialog);
    QSignalSpy done(saver, &SaveConfigHandler::finished);
    QQuickItem *button = ui.find("saveConfigurationButton", detail);
    ASSERT_TRUE(button);
    ui.click(button);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("visible").toBool() || !done.isEmpty(); }, 20000))
        << s_warnings->lines().join('\n').toStdString();
    ASSERT_TRUE(done.isEmpty()) << done.first().at(1).toString().toStdString();
    ASSERT_TRUE(dialog->property("visible").toBool()) << s_warnings->lines().join('\n').toStdString();
    for (const QString &warning : s_warnings->lines())
        EXPECT_FALSE(warning.contains("is not installed") || warning.contains("failed to load"))
            << warning.toStdString();
    EXPECT_EQ(dialog->property("title").toString(), "Select folder for saved configuration");
    EXPECT_EQ(dialog->property("acceptLabel").toString(), "Save file to this folder");
    EXPECT_EQ(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(SaveConfigHandler::startFolder()));
    // For a look at the real window: xvfb-run with QT_QPA_PLATFORM=xcb and ORVALE_SCREENSHOT_DIR.
    if (const QString shots = qEnvironmentVariable("ORVALE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(500);
        ui.window->grabWindow().save(QDir(shots).filePath("save-folder-dialog.png"));
    }
    // The dialog's own folder view shows the folder; the user confirms it.
    const QUrl chosen = QUrl::fromLocalFile(folder.path());
    dialog->setProperty("currentFolder", chosen);
    if (const QString shots = qEnvironmentVariable("ORVALE_SCREENSHOT_DIR"); !shots.isEmpty()) {
        QTest::qWait(500);
        ui.window->grabWindow().save(QDir(shots).filePath("save-folder-dialog-chosen.png"));
    }
    dialog->setProperty("selectedFolder", chosen);
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }, 10000));
    EXPECT_TRUE(done.first().at(0).toBool()) << done.first().at(1).toString().toStdString();
    QFile zip(folder.filePath(kName + ".zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    EXPECT_TRUE(zip.readAll().startsWith("PK"));
    EXPECT_FALSE(saver->saving());
    EXPECT_FALSE(dialog->property("visible").toBool());
}

// A device that takes the connection and then says nothing.
class SilentDevice {
public:
    SilentDevice() { server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return server.serverPort(); }
    QTcpServer server;
};

TEST_F(SshSave, ASilentDeviceEndsTheSaveWithTheNoticeAndTheButtonBack)
{
    SilentDevice device;
    qputenv("ORVALE_SSH_PORT", QByteArray::number(device.port()));
    SaveConfigHandler handler;
    handler.knownHostsPath = home.filePath("known_hosts");
    handler.sessionOptions.connectTimeoutMs = 800;
    handler.chooseFolder = [](const QUrl &) { ADD_FAILURE() << "no folder is asked for"; };
    QSignalSpy done(&handler, &SaveConfigHandler::finished);
    QSignalSpy notices(&handler, &SaveConfigHandler::noticeRequested);
    QElapsedTimer clock;
    clock.start();
    handler.save(kName);
    EXPECT_TRUE(handler.saving());
    ASSERT_TRUE(done.wait(5000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(done.first().at(0).toBool());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().at(0).value<Notice>().text, "Saving configuration failed");
    EXPECT_FALSE(handler.saving());
    EXPECT_EQ(handler.buttonColor(), appConfig.primaryBlue);
}

// Nobody to ask for a folder: the save ends with its notice instead of staying busy.
TEST_F(SshSave, WithoutAFolderChooserTheSaveEndsWithTheNotice)
{
    SaveConfigHandler handler;
    handler.knownHostsPath = home.filePath("known_hosts");
    QSignalSpy done(&handler, &SaveConfigHandler::finished);
    QSignalSpy notices(&handler, &SaveConfigHandler::noticeRequested);
    handler.save(kName);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(done.first().at(0).toBool());
    EXPECT_TRUE(done.first().at(1).toString().contains("folder chooser"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().at(0).value<Notice>().text, "Saving configuration failed");
    EXPECT_FALSE(handler.saving());
}

// "Go Back" while the device holds the save in its key exchange: the page and its save go at once.
TEST_F(SshSave, LeavingThePageDuringASaveNeverFreezesTheWindow)
{
    SilentDevice device;
    qputenv("ORVALE_SSH_PORT", QByteArray::number(device.port()));
    QQuickItem *detail = ui.open(kName);
    auto *saver = detail->property("saver").value<SaveConfigHandler *>();
    ASSERT_TRUE(saver);
    saver->knownHostsPath = home.filePath("known_hosts");
    QPointer<SaveConfigHandler> alive(saver);
    QQuickItem *button = ui.find("saveConfigurationButton", detail);
    ASSERT_TRUE(button);
    ui.click(button);
    ASSERT_TRUE(waitUntil([&] { return !device.server.findChildren<QTcpSocket *>().isEmpty(); }, 5000));
    EXPECT_TRUE(saver->saving());

    qint64 longest = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
    ticker.start(10);
    QMetaObject::invokeMethod(detail, "goBack");
    ui.idle();
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }, 5000)) << "the page keeps its save";
    QTest::qWait(300);
    EXPECT_LT(longest, 250) << "the window stood still for " << longest << " ms";
    EXPECT_EQ(ui.top()->objectName(), QStringLiteral("homePage"));
}

} // namespace
