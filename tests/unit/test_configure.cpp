// The configuration screen's backend and the controls that open it, over a fake device link.
#include "FakeDeviceLink.h"

#include "config/ConfigModel.h"
#include "screens/configure/ConfigureBackend.h"
#include "screens/configure/SaveConfigHandler.h"
#include "screens/detail/DetailView.h"
#include "screens/sidenav/ContainerMenu.h"
#include "state/ContainerProvider.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Publication = FakeDeviceLink::Publication;

// These are the topics of a container named "foo"; opening or naming "foo" in the tests below has
// to lead to them.
const QString kConfigTopic = QStringLiteral("/orvale/_configuration/foo/configuration");
const QString kSchemaTopic = QStringLiteral("/orvale/_configuration/foo/schema");
// Members out of alphabetical order, and a real number: both must reach the form as they are.
const QString kConfig = QStringLiteral(R"({"zeta":1,"alpha":{"b":2.0,"a":"x"}})");
const QString kSchema = QStringLiteral(R"({"type":"object","properties":{"zeta":{"type":"integer"}}})");

// Joins a backend and a provider to a fake link, so a document delivered on a topic reaches the
// backend through the provider. Members are built in the order they are declared and destroyed in
// reverse: cp takes the address of link, so link has to stay ahead of it.
class ConfigureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // appConfig is shared by the whole process and one test sets isLocal in it. Putting the
        // copy back in TearDown keeps that change from reaching later tests.
        m_saved = appConfig;
        backend.setProvider(&cp);
    }
    void TearDown() override { appConfig = m_saved; }

    FakeDeviceLink link;
    ContainerProvider cp{&link};
    ConfigureBackend backend;
    Configmodel m_saved;
};

TEST_F(ConfigureTest, OpeningTakesTheStoredDocumentsWhicheverHaveArrived)
{
    struct Case {
        const char *what;
        QString config;
        QString schema;
        ConfigureBackend::Mode mode;
        QString configText;
    };
    // The two documents are not treated alike: a missing configuration still opens the form, on
    // "{}", while a missing schema changes the mode.
    const QList<Case> cases = {
        {"both", kConfig, kSchema, ConfigureBackend::Mode::Form, kConfig},
        {"schema only: an empty document", "", kSchema, ConfigureBackend::Mode::Form, "{}"},
        {"configuration only", kConfig, "", ConfigureBackend::Mode::MissingSchema, kConfig},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        link.deliver(kConfigTopic, "");
        if (!c.config.isEmpty())
            link.deliver(kConfigTopic, c.config);
        if (!c.schema.isEmpty())
            link.deliver(kSchemaTopic, c.schema);
        backend.open("foo");
        EXPECT_EQ(backend.mode(), c.mode);
        EXPECT_EQ(backend.configText(), c.configText);
        EXPECT_EQ(backend.schemaText(), c.schema);
        EXPECT_EQ(backend.updateTopic(), kConfigTopic);
    }
}

TEST_F(ConfigureTest, TheDocumentsStayThoseOfTheMomentOfOpening)
{
    link.deliver(kConfigTopic, kConfig);
    link.deliver(kSchemaTopic, kSchema);
    backend.open("foo");
    // Both topics change while the screen is open, the schema even to an empty payload. The
    // backend has to go on with the texts it took in open, or the form would change under the
    // user.
    link.deliver(kConfigTopic, R"({"zeta":2})");
    link.deliver(kSchemaTopic, "");
    EXPECT_EQ(backend.configText(), kConfig);
    EXPECT_EQ(backend.schemaText(), kSchema);
    EXPECT_EQ(backend.mode(), ConfigureBackend::Mode::Form);
}

TEST_F(ConfigureTest, SavePublishesRetainedOnTheUpdateTopicAndOnlyWhileConnected)
{
    link.deliver(kConfigTopic, kConfig);
    link.deliver(kSchemaTopic, kSchema);
    backend.open("foo");
    QSignalSpy notices(&cp, &ContainerProvider::noticeRequested);

    // The link starts out down, so this save is refused: it returns false, publishes nothing and
    // raises one notice through the provider.
    EXPECT_FALSE(backend.save(kConfig));
    EXPECT_TRUE(link.published.isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first().at(0).value<Notice>().text,
              QStringLiteral("The device is not connected. The configuration was not saved."));
    // Nothing waits to be sent once the link is back.
    link.setUp(true);
    EXPECT_TRUE(link.published.isEmpty());

    EXPECT_TRUE(backend.save(R"({"zeta":3,"alpha":{"b":2.0,"a":"x"}})"));
    // The payload is the very text given to save: 2.0 keeps its fraction and zeta stays ahead of
    // alpha.
    EXPECT_EQ(link.published, QList<Publication>({{kConfigTopic, R"({"zeta":3,"alpha":{"b":2.0,"a":"x"}})", 2, true}}));
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(ConfigureTest, DetailButtonsAndDeviceMenuFollowTheStore)
{
    // The view is created and named before any document arrives, so its answers have to follow the
    // store and cannot be fixed when the name is set.
    auto view = std::make_unique<DetailView>();
    view->setProvider(&cp);
    view->setName("foo");
    EXPECT_FALSE(view->showConfigure());
    EXPECT_FALSE(view->showSaveConfiguration());

    // A schema alone makes the container configurable.
    link.deliver(kSchemaTopic, kSchema);
    EXPECT_TRUE(view->showConfigure());
    EXPECT_TRUE(view->showSaveConfiguration());
    // Nothing is delivered between this line and the checks, so the view has to consult appConfig
    // when asked. Local mode hides saving but leaves configuring available.
    appConfig.isLocal = true;
    EXPECT_TRUE(view->showConfigure());
    EXPECT_FALSE(view->showSaveConfiguration());

    auto texts = [](const std::vector<ContainerMenu::Item> &items) {
        QStringList out;
        for (const ContainerMenu::Item &item : items)
            out << item.text;
        return out;
    };
    // A name in the first list gives Stop and a name in the second gives Start; when both hold it,
    // Stop wins. The screen entries come with Start, after the automatic choice.
    EXPECT_EQ(texts(ContainerMenu::items("foo", {"foo"}, {}, {}, true)), QStringList({"Stop", "Remove", "Configure"}));
    EXPECT_EQ(texts(ContainerMenu::items("foo", {}, {"foo"}, {"A", "B"}, true)),
              QStringList({"Start", "Auto select screen", "Select screen A", "Select screen B"}));
    EXPECT_EQ(texts(ContainerMenu::items("foo", {"foo"}, {"foo"}, {}, false)), QStringList({"Stop"}));

    // An empty document on either topic takes the controls away.
    link.deliver(kSchemaTopic, "{}");
    // isLocal is still true, so showSaveConfiguration is false already and only showConfigure can
    // reveal the change.
    EXPECT_FALSE(view->showConfigure());
}

TEST(SaveConfigNames, OnlyASinglePathComponentIsSavedAndNothingReachesTheDeviceOtherwise)
{
    for (const QString name : {"", ".", "..", "a/b", "../foo", "/etc/x"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(SaveConfigHandler::isFileName(name));
        FakeDeviceLink link;
        // With an address set, a missing one cannot be what ends the save.
        link.setAddress("127.0.0.1");
        ContainerProvider cp{&link};
        SaveConfigHandler handler;
        handler.setProvider(&cp);
        bool asked = false;
        // Stands in for the folder dialog and only records that it was asked for; a bad name has
        // to be refused before the user is asked anything.
        handler.chooseFolder = [&](const QUrl &) { asked = true; };
        QSignalSpy done(&handler, &SaveConfigHandler::finished);
        QSignalSpy notices(&handler, &SaveConfigHandler::noticeRequested);
        handler.save(name);
        // No event loop runs after save, so the refusal has to be signalled before save returns.
        ASSERT_EQ(done.size(), 1);
        EXPECT_FALSE(done.first().at(0).toBool());
        EXPECT_FALSE(handler.saving());
        EXPECT_FALSE(asked);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices.first().at(0).value<Notice>().text, QStringLiteral("Saving configuration failed"));
    }
    // Quotes, blanks, shell characters and a leading dot are all allowed. Three dots are an
    // ordinary name, unlike "." and "..".
    for (const QString name : {"foo", "it's a $(name)", "...", ".hidden"})
        EXPECT_TRUE(SaveConfigHandler::isFileName(name)) << name.toStdString();
}

TEST(SaveConfigNames, TheChooserStartsInTheDownloadsFolderOrElseTheHomeFolder)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // Qt finds the home folder through HOME and reads a user's own choice of downloads folder from
    // the configuration directory. Both are redirected, or the result would depend on the machine
    // running the test.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
    EXPECT_EQ(SaveConfigHandler::startFolder(), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir("Downloads"));
    EXPECT_EQ(SaveConfigHandler::startFolder(), home.filePath("Downloads"));
    qputenv("HOME", savedHome);
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so the earlier state can be restored exactly.
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
}

} // namespace
