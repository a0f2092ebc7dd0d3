// The device panel's backends, and typing in its fields counting as user activity.
#include "config/ConfigModel.h"
#include "screens/sidenav/ContainerMenu.h"
#include "screens/sidenav/SideNavBackend.h"
#include "state/ContainerListModel.h"
#include "utils/UserEvent.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// The SideNavInput test at the end imports the Orvale module, so its plugin class has to be
// referenced here for a static link to keep it.
Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

// The cases sit on the boundary: 29 characters stay as they are, while 30 already count as long.
// At 30 nothing is cut off, yet the dots are still put in front, which makes 33 characters.
struct NameCase {
    int length;
    bool shortened;
};

class ShortName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShortName, KeepsTheLastThirtyCharactersOfLongNames)
{
    QString name;
    // The letters run through the alphabet so that the end of the name differs from its start.
    // With 45 characters the kept part starts at index 15, so it runs from "p" to the final "s";
    // keeping the first thirty instead would fail.
    for (int i = 0; i < GetParam().length; ++i)
        name += QChar(u'a' + i % 26);
    ContainerMenu menu;
    menu.setName(name);
    if (GetParam().shortened)
        EXPECT_EQ(menu.shortName(), QStringLiteral("...") + name.right(30));
    else
        EXPECT_EQ(menu.shortName(), name);
}

// The generator names each case after its length, for example length30. Lengths must stay
// distinct, because googletest needs unique parameter names.
INSTANTIATE_TEST_SUITE_P(Lengths, ShortName,
                         ::testing::Values(NameCase{0, false}, NameCase{29, false}, NameCase{30, true},
                                           NameCase{45, true}),
                         [](const auto &p) { return "length" + std::to_string(p.param.length); });

// Keeps only the labels, so that one comparison covers wording, number and order. The action and
// screen of a row are lost here and are checked through the model roles instead.
QStringList texts(const std::vector<ContainerMenu::Item> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << item.text;
    return out;
}

// The three lists are the state handed to ContainerMenu::items for a container called "app". The
// tag becomes part of the test name, so it has to be unique and made of letters, digits or
// underscores.
struct MenuCase {
    const char *tag;
    QStringList running;
    QStringList locked;
    QStringList screens;
    QStringList expected;
};

class MenuItems : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuItems, FollowTheStateOfTheContainer)
{
    const MenuCase &c = GetParam();
    EXPECT_EQ(texts(ContainerMenu::items(QStringLiteral("app"), c.running, c.locked, c.screens)), c.expected);
}

// Running decides between Stop and Start, and a lock takes Remove away. Screen rows appear with
// two screens but not with one, and they follow the order given: in the last case B comes before
// A, so the list is not sorted.
INSTANTIATE_TEST_SUITE_P(States, MenuItems,
                         ::testing::Values(MenuCase{"running", {"other", "app"}, {}, {}, {"Stop", "Remove"}},
                                           MenuCase{"stopped", {"other"}, {}, {}, {"Start", "Remove"}},
                                           // Exact names: a prefix is another container.
                                           MenuCase{"lockedStopped", {"app2"}, {"app"}, {}, {"Start"}},
                                           MenuCase{"oneScreen", {}, {}, {"HDMI-1"}, {"Start", "Remove"}},
                                           MenuCase{
                                               "twoScreens",
                                               {"app"},
                                               {"app"},
                                               {"B", "A"},
                                               {"Stop", "Auto select screen", "Select screen B", "Select screen A"}}),
                         [](const auto &p) { return std::string(p.param.tag); });

TEST(ContainerMenu, RowsCarryTheActionAndScreenAndKeepTheStateOfTheirOpening)
{
    ContainerMenu menu;
    // Checks the model's consistency on its signals during the rest of the test, and aborts the
    // process at the first broken rule. It is declared after the menu so that it is destroyed
    // before it.
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::Fatal);
    menu.setName(QStringLiteral("app"));
    menu.setScreens({"A", "B"});
    // The setters only store the state; rows come into being in rebuild(). With two screens and a
    // stopped, unlocked container that gives five: Start, Remove, the automatic choice, A and B.
    EXPECT_EQ(menu.rowCount(), 0);
    menu.rebuild();
    ASSERT_EQ(menu.rowCount(), 5);
    const auto roles = menu.roleNames();
    // Looks a role up by its name, the way a QML delegate does. A misspelt name would not fail by
    // itself: key() would return 0, which is Qt::DisplayRole.
    auto field = [&](int row, const QByteArray &role) { return menu.index(row).data(roles.key(role)); };
    EXPECT_EQ(field(0, "action").toInt(), ContainerMenu::Start);
    EXPECT_EQ(field(1, "action").toInt(), ContainerMenu::Remove);
    EXPECT_EQ(field(2, "action").toInt(), ContainerMenu::Screen);
    EXPECT_EQ(field(2, "screen").toString(), QString()); // the device chooses
    EXPECT_EQ(field(4, "text").toString(), "Select screen B");
    EXPECT_EQ(field(4, "screen").toString(), "B");

    // An open menu stays as it was made; the next opening takes the new state.
    menu.setRunning({"app"});
    menu.setLocked({"app"});
    EXPECT_EQ(field(0, "action").toInt(), ContainerMenu::Start);
    menu.rebuild();
    // Both changes show up together: running turns Start into Stop, and the lock removes the
    // Remove row, which leaves four rows.
    EXPECT_EQ(texts(menu.items()), QStringList({"Stop", "Auto select screen", "Select screen A", "Select screen B"}));
    EXPECT_EQ(field(0, "action").toInt(), ContainerMenu::Stop);

    // Opening again on an unchanged state keeps the rows (and the menu's items).
    QSignalSpy resets(&menu, &QAbstractItemModel::modelReset);
    menu.rebuild();
    EXPECT_EQ(resets.count(), 0);
}

// isRunning is derived from the name and the running list, and its signal follows the derived
// value, not the inputs. A new list that leaves the answer the same is silent.
TEST(ContainerMenu, RunningMarkNotifiesOnlyForItsOwnName)
{
    ContainerMenu menu;
    menu.setName(QStringLiteral("app"));
    QSignalSpy spy(&menu, &ContainerMenu::isRunningChanged);
    menu.setRunning({"app2"});
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(menu.isRunning());
    menu.setRunning({"app2", "app"});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(menu.isRunning());
    // The list changed but "app" is still in it, so the count stays at 1.
    menu.setRunning({"app"});
    EXPECT_EQ(spy.count(), 1);
    // The name is the other input: "other" is not in the running list, so renaming alone turns the
    // mark off and notifies.
    menu.setName(QStringLiteral("other"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(menu.isRunning());
}

// Builds a catalog entry with just the two fields these tests need. Leaving out running keeps the
// value unset, which is a different input from false.
ContainerPtr entry(std::optional<QString> name, std::optional<bool> running = std::nullopt)
{
    auto e = std::make_shared<ContainerModel>();
    e->name = std::move(name);
    e->isRunning = running;
    return e;
}

// The lookup has two steps. The asked name must first equal a catalog name exactly; then the first
// entry whose trimmed name equals it is returned, with its blanks kept.
TEST(SideNavBackend, DetailTargetNeedsAnExactCatalogNameThenTakesTheFirstTrimmedMatch)
{
    ContainerListModel model;
    // The order matters: "cam" passes the exact check through the third entry, but the answer is
    // the second one, " cam ", because it comes first among the trimmed matches.
    model.setEntries({entry(std::nullopt), entry(QStringLiteral(" cam ")), entry(QStringLiteral("cam")),
                      entry(QStringLiteral("db"))});
    SideNavBackend backend;
    EXPECT_EQ(backend.detailTarget(QStringLiteral("cam")), QString()); // no catalog yet
    backend.setCatalog(&model);
    // An entry without a name neither matches nor stops the search.
    EXPECT_EQ(backend.detailTarget(QStringLiteral("cam")), QStringLiteral(" cam "));
    EXPECT_EQ(backend.detailTarget(QStringLiteral("db")), QStringLiteral("db"));
    // Not in the catalog by exact name: inert, even though a trimmed name would match.
    EXPECT_EQ(backend.detailTarget(QStringLiteral("db ")), QString());
    EXPECT_EQ(backend.detailTarget(QStringLiteral("missing")), QString());
}

// The first line holds the inputs, the second the expected buttons. The helper value becomes
// isRunning of the helper's catalog entry.
struct TunnelCase {
    bool connected, isLocal, online, helper;
    bool privateNetwork, createTunnel;
};

TEST(SideNavBackend, TunnelButtonsFollowTheLinkTheModeAndTheHelper)
{
    // In these rows the private network button needs a connected device that is not online. The
    // tunnel button needs that too, plus a device that is not local and a running helper: the
    // third row loses it by being local, the fifth by the helper.
    const TunnelCase cases[] = {
        {true, false, false, true, true, true},   {false, false, false, true, false, false},
        {true, true, false, true, true, false},   {true, false, true, true, false, false},
        {true, false, false, false, true, false}, {false, false, true, false, false, false},
    };
    for (const TunnelCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "connected " << c.connected << " local " << c.isLocal << " online "
                                          << c.online << " helper " << c.helper);
        // Catalog and backend are new for each row, so no row depends on what an earlier one set.
        ContainerListModel catalog;
        catalog.setEntries({entry(QStringLiteral("orvale-dhcp-helper"), c.helper)});
        SideNavBackend backend;
        backend.setCatalog(&catalog);
        backend.setConnected(c.connected);
        backend.setIsLocal(c.isLocal);
        backend.setOnline(c.online);
        EXPECT_EQ(backend.showPrivateNetwork(), c.privateNetwork);
        EXPECT_EQ(backend.showCreateTunnel(), c.createTunnel);
    }
}

// A plain Qt model with the two roles the backend reads. Here isRunning is a QVariant, so a row
// can hold an invalid value, and single cells can be changed later, which emits dataChanged.
std::unique_ptr<QStandardItemModel> standInCatalog(const QList<std::pair<QString, QVariant>> &rows)
{
    auto m = std::make_unique<QStandardItemModel>();
    m->setItemRoleNames({{Qt::UserRole + 1, "name"}, {Qt::UserRole + 2, "isRunning"}});
    for (const auto &[name, running] : rows) {
        auto *item = new QStandardItem();
        item->setData(name, Qt::UserRole + 1);
        item->setData(running, Qt::UserRole + 2);
        // The model takes ownership of the item, hence the bare new above.
        m->appendRow(item);
    }
    return m;
}

TEST(SideNavBackend, DhcpHelperMustBeInTheCatalogAndRunning)
{
    // The temporary model lives until the end of the full expression, so the raw pointer is valid
    // during the call. The helper is the second row here, so the search has to go past other
    // containers.
    EXPECT_TRUE(SideNavBackend::dhcpHelperRunning(standInCatalog({{"a", true}, {"orvale-dhcp-helper", true}}).get()));
    EXPECT_FALSE(SideNavBackend::dhcpHelperRunning(standInCatalog({{"orvale-dhcp-helper", false}}).get()));
    // An invalid value counts as not running, and in the next line a different capital letter
    // makes it another container.
    EXPECT_FALSE(SideNavBackend::dhcpHelperRunning(standInCatalog({{"orvale-dhcp-helper", QVariant()}}).get()));
    EXPECT_FALSE(SideNavBackend::dhcpHelperRunning(standInCatalog({{"Orvale-dhcp-helper", true}}).get()));
    EXPECT_FALSE(SideNavBackend::dhcpHelperRunning(standInCatalog({}).get()));
    EXPECT_FALSE(SideNavBackend::dhcpHelperRunning(nullptr));
    // The catalog model itself: the entry's isRunning value, a missing value counting as false.
    ContainerListModel catalog;
    catalog.setEntries({entry(QStringLiteral("orvale-dhcp-helper"))});
    EXPECT_FALSE(SideNavBackend::dhcpHelperRunning(&catalog));
    catalog.setEntries({entry(QStringLiteral("orvale-dhcp-helper"), true)});
    EXPECT_TRUE(SideNavBackend::dhcpHelperRunning(&catalog));
}

// Walks through the ways a catalog can change under the backend: edited data, a removed row, an
// added row and the destruction of the model. The spy's running total shows that each flip of the
// button notifies once.
TEST(SideNavBackend, CreateTunnelFollowsChangesOfTheCatalog)
{
    auto catalog = standInCatalog({{"orvale-ntp-server", true}, {"orvale-dhcp-helper", false}});
    SideNavBackend backend;
    // Online and local are not set here, so the test relies on both starting as false; otherwise
    // the button could not appear.
    backend.setConnected(true);
    QSignalSpy spy(&backend, &SideNavBackend::showCreateTunnelChanged);
    backend.setCatalog(catalog.get());
    EXPECT_FALSE(backend.showCreateTunnel());
    // The helper is row 1. Only its data changes, with no new setCatalog call, so the backend must
    // be listening to the model.
    catalog->item(1)->setData(true, Qt::UserRole + 2);
    EXPECT_TRUE(backend.showCreateTunnel());
    EXPECT_EQ(spy.count(), 1);
    catalog->removeRow(1);
    EXPECT_FALSE(backend.showCreateTunnel());
    // The row arrives empty, then gets its name, then its running value. The button appears only
    // once both are there, so the three steps add one notification: the removal was the second,
    // this is the third.
    catalog->appendRow(new QStandardItem());
    catalog->item(1)->setData(QStringLiteral("orvale-dhcp-helper"), Qt::UserRole + 1);
    catalog->item(1)->setData(true, Qt::UserRole + 2);
    EXPECT_TRUE(backend.showCreateTunnel());
    EXPECT_EQ(spy.count(), 3);
    // A catalog that goes away takes the helper with it; the old one no longer counts.
    catalog.reset();
    EXPECT_FALSE(backend.showCreateTunnel());
    EXPECT_EQ(spy.count(), 4);
    // The backend must drop its pointer when the model is destroyed, so that it does not keep a
    // dangling one.
    EXPECT_EQ(backend.catalog(), nullptr);
}

// The ip is the login address, while address is the text in the field. A changed ip is copied into
// the field; the other setters leave the field alone.
TEST(SideNavBackend, TypedAddressStaysUntilTheLoginAddressChanges)
{
    SideNavBackend backend;
    QSignalSpy spy(&backend, &SideNavBackend::addressChanged);
    backend.setConnected(true);
    backend.setOnline(false);
    // An empty login address equals the initial one, so it is no change and does not notify.
    backend.setIp(QString());
    EXPECT_EQ(spy.count(), 0);
    backend.setIp(QStringLiteral("10.0.0.5"));
    backend.setIp(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(backend.address(), QStringLiteral("10.0.0.5"));
    // Typed text survives everything but a new login address.
    backend.setAddress(QStringLiteral("10.0.0.7"));
    backend.setConnected(false);
    backend.setIp(QStringLiteral("10.0.0.5"));
    EXPECT_EQ(backend.address(), QStringLiteral("10.0.0.7"));
    backend.setIp(QStringLiteral("10.0.0.8"));
    EXPECT_EQ(backend.address(), QStringLiteral("10.0.0.8"));
}

TEST(SideNavBackend, WebInstructionsWindowsThenLinuxWithTheirLinks)
{
    // appConfig is shared by the whole process. It is put back before the first ASSERT, because a
    // failing ASSERT leaves the test and would skip a later restore.
    const Configmodel saved = appConfig;
    appConfig.downloadWindowsUrl = QStringLiteral("w://win");
    appConfig.downloadLinuxUrl = QStringLiteral("l://linux");
    appConfig.appimageGuideUrl = QStringLiteral("g://guide");
    const QVariantList sections = SideNavBackend().property("webInstructions").toList();
    appConfig = saved;
    ASSERT_EQ(sections.size(), 2);
    // The nested sections are flattened into one list, with "# " before a title and "text|link"
    // for a line. A line without a link ends in a bare "|", and the blank before some bars belongs
    // to the text.
    QStringList lines;
    for (const QVariant &s : sections) {
        const QVariantMap section = s.toMap();
        lines << "# " + section.value("title").toString();
        for (const QVariant &l : section.value("lines").toList())
            lines << l.toMap().value("text").toString() + "|" + l.toMap().value("link").toString();
    }
    EXPECT_EQ(lines, QStringList({"# From Windows", "- Download our app |w://win", "- unpack the zip file|",
                                  "- start orvale-launcher.exe from|", "  the unpack directory|", "# From Linux",
                                  "- Download our app |l://linux", "- Follow the AppImage guide |g://guide"}));
}

TEST(SideNavInput, TypingRaisesTheUserEventButSettingTheTextDoesNot)
{
    // The test does not unsubscribe, so the callback outlives it and must not touch a local
    // variable. The static flag keeps a repeated run in the same process from subscribing again
    // and counting each key twice.
    static int raised = 0;
    static const bool subscribed = [] {
        userEvent().subscribe([] { ++raised; });
        return true;
    }();
    Q_UNUSED(subscribed);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(ORVALE_BUILD_DIR "/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Orvale\nSideNavInput { width: 200; height: 40; obscured: true }",
                      QUrl(QStringLiteral("qrc:/sidenavtest/Input.qml")));
    // create() returns null when the QML has errors, and errorString() then gives the reason. The
    // pointer stays the owner: setParentItem below sets only the visual parent.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *input = qobject_cast<QQuickItem *>(object.get());
    QQuickWindow window;
    window.resize(200, 40);
    input->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Found by its objectName inside the component, so renaming it in the QML breaks this test.
    // Key events go to the item with active focus, which is why the field takes it before the
    // typing.
    auto *field = input->findChild<QQuickItem *>(QStringLiteral("inputField"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // Counted from here, since the static counter may already hold events from earlier.
    const int before = raised;
    // Four keys must give four events. The text is read back as typed although the field is
    // obscured.
    for (const char c : {'a', '-', '"', 'b'})
        QTest::keyClick(&window, c);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("a-\"b"));
    EXPECT_EQ(raised - before, 4);
    input->setProperty("text", QStringLiteral("10.0.0.1"));
    EXPECT_EQ(raised - before, 4);
}

} // namespace
