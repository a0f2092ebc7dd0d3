// Rules of the device panel, and typing in its fields counting as user activity.
#include "screens/sidenav/SideNavRules.h"
#include "state/ContainerListModel.h"
#include "utils/UserEvent.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

struct NameCase {
    int length;
    bool shortened;
};

class ShortName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ShortName, KeepsTheLastThirtyCharactersOfLongNames)
{
    QString name;
    for (int i = 0; i < GetParam().length; ++i)
        name += QChar(u'a' + i % 26);
    const QString shown = SideNavRules::shortName(name);
    if (GetParam().shortened)
        EXPECT_EQ(shown, QStringLiteral("...") + name.right(30));
    else
        EXPECT_EQ(shown, name);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortName,
                         ::testing::Values(NameCase{0, false}, NameCase{29, false}, NameCase{30, true},
                                           NameCase{45, true}),
                         [](const auto &p) { return "length" + std::to_string(p.param.length); });

QStringList texts(const QVariantList &items)
{
    QStringList out;
    for (const QVariant &item : items)
        out << item.toMap().value(QStringLiteral("text")).toString();
    return out;
}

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
    EXPECT_EQ(texts(SideNavRules::menuItems(QStringLiteral("app"), c.running, c.locked, c.screens)), c.expected);
}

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

TEST(MenuItems, CarryTheActionAndTheScreen)
{
    const QVariantList items = SideNavRules::menuItems(QStringLiteral("app"), {}, {}, {"A", "B"});
    ASSERT_EQ(items.size(), 5);
    auto field = [&](int i, const char *key) { return items[i].toMap().value(QLatin1String(key)).toString(); };
    EXPECT_EQ(field(0, "action"), "start");
    EXPECT_EQ(field(1, "action"), "remove");
    EXPECT_EQ(field(2, "action"), "screen");
    EXPECT_EQ(field(2, "screen"), "");
    EXPECT_EQ(field(4, "action"), "screen");
    EXPECT_EQ(field(4, "screen"), "B");
    EXPECT_EQ(texts(SideNavRules::menuItems(QStringLiteral("app"), {"app"}, {}, {})), QStringList({"Stop", "Remove"}));
}

ContainerPtr entry(std::optional<QString> name)
{
    auto e = std::make_shared<ContainerModel>();
    e->name = std::move(name);
    return e;
}

TEST(DetailTarget, NeedsAnExactCatalogNameThenTakesTheFirstTrimmedMatch)
{
    ContainerListModel model;
    model.setEntries({entry(std::nullopt), entry(QStringLiteral(" cam ")), entry(QStringLiteral("cam")),
                      entry(QStringLiteral("db"))});
    // An entry without a name neither matches nor stops the search.
    EXPECT_EQ(SideNavRules::detailTarget(&model, QStringLiteral("cam")), QStringLiteral(" cam "));
    EXPECT_EQ(SideNavRules::detailTarget(&model, QStringLiteral("db")), QStringLiteral("db"));
    // Not in the catalog by exact name: inert, even though a trimmed name would match.
    EXPECT_EQ(SideNavRules::detailTarget(&model, QStringLiteral("db ")), QString());
    EXPECT_EQ(SideNavRules::detailTarget(&model, QStringLiteral("missing")), QString());
    EXPECT_EQ(SideNavRules::detailTarget(nullptr, QStringLiteral("cam")), QString());
}

TEST(WebInstructions, WindowsThenLinuxWithTheirLinks)
{
    const QVariantList sections = SideNavRules::webInstructions("w://win", "l://linux", "g://guide");
    ASSERT_EQ(sections.size(), 2);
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
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto *input = qobject_cast<QQuickItem *>(object.get());
    QQuickWindow window;
    window.resize(200, 40);
    input->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto *field = input->findChild<QQuickItem *>(QStringLiteral("inputField"));
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    const int before = raised;
    for (const char c : {'a', '-', '"', 'b'})
        QTest::keyClick(&window, c);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("a-\"b"));
    EXPECT_EQ(raised - before, 4);
    input->setProperty("text", QStringLiteral("10.0.0.1"));
    EXPECT_EQ(raised - before, 4);
}

} // namespace
