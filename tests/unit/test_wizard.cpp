// Demo bundles: reading the bundle document, the answers and what goes into the cart.
#include "LogCapture.h"

#include "catalog/Wizard.h"
#include "screens/wizard/WizardState.h"
#include "state/CatalogState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

using json = nlohmann::ordered_json;

namespace {

// Writes a null entry as "<null>", so that an answer without a package can be told from an entry
// that is not there.
QStringList names(const std::vector<std::optional<QString>> &items)
{
    QStringList out;
    for (const auto &i : items)
        out << i.value_or(QStringLiteral("<null>"));
    return out;
}

// The base document that the tests use or change in a copy. A brings B and C along, D belongs to
// the bundle itself, the second choice may be skipped, and its last answer has no package.
const json kBundle = json::parse(R"({
    "description": "Line monitor",
    "additionalNeeded": ["D"],
    "options": [
        {"description": "Source", "mandatory": true, "options": [
            {"package": "A", "description": "Modbus", "additionalNeeded": ["B", "C"], "icon": "cable"},
            {"package": "X", "description": "OPC UA"}
        ]},
        {"description": "Storage", "mandatory": false, "options": [
            {"package": "S", "description": "Database"},
            {"description": "Nothing kept"}
        ]}
    ]
})");

} // namespace

TEST(Wizard, ChoicesStartAtTheirFirstAnswerAndItemsComeInOrder)
{
    WizardBundle bundle = WizardBundle::FromDynamic(kBundle);
    EXPECT_EQ(bundle.icon, "alt_route");
    ASSERT_EQ(bundle.options.size(), 2u);
    const WizardChoice &source = bundle.options[0];
    const WizardChoice &storage = bundle.options[1];
    EXPECT_TRUE(source.mandatory);
    ASSERT_EQ(source.options.size(), 2u);
    EXPECT_EQ(source.options[0].icon, "cable");
    EXPECT_EQ(source.options[1].icon, "question_mark");
    ASSERT_EQ(storage.options.size(), 3u);
    EXPECT_EQ(storage.options[0].description, "Don't use");
    EXPECT_EQ(storage.options[0].icon, "close");
    EXPECT_FALSE(storage.options[0].package.has_value());
    EXPECT_FALSE(storage.options[2].package.has_value()); // absent package is null

    // Nothing answered before the choices are shown: only the bundle's own names.
    EXPECT_EQ(names(bundle.selectedItems()), QStringList{"D"});
    for (WizardChoice &c : bundle.options)
        c.show();
    EXPECT_EQ(*bundle.options[0].current, 0);
    EXPECT_EQ(*bundle.options[1].current, 0);

    LogCapture log;
    EXPECT_EQ(names(bundle.selectedItems()), (QStringList{"A", "B", "C", "<null>", "D"}));
    EXPECT_TRUE(log.lines().contains("Line monitor -> [D]"));

    bundle.options[1].current = 1;
    bundle.options[1].show(); // showing again keeps the answer
    EXPECT_EQ(names(bundle.selectedItems()), (QStringList{"A", "B", "C", "S", "D"}));
}

TEST(Wizard, BrokenBundlesAreLeftOutWithTheReason)
{
    auto with = [](const std::function<void(json &)> &change) {
        json b = kBundle;
        change(b);
        return b;
    };
    struct Case {
        const char *what;
        json bundle;
        const char *logged;
    };
    const Case cases[] = {
        {"no description", with([](json &b) { b.erase("description"); }), "description is missing"},
        {"options not a list", with([](json &b) { b["options"] = "x"; }), "options is not a list"},
        {"answer without text", with([](json &b) { b["options"][1]["options"][0].erase("description"); }),
         "options[1].options[0].description is missing"},
        {"package a number", with([](json &b) { b["options"][0]["options"][1]["package"] = 7; }),
         "options[0].options[1].package is not a text"},
        {"additionalNeeded holds a number", with([](json &b) {
             b["additionalNeeded"] = {"D", 3};
         }),
         "additionalNeeded[1] is not a text"},
        {"mandatory a text", with([](json &b) { b["options"][0]["mandatory"] = "yes"; }),
         "options[0].mandatory is not true or false"},
        {"icon an object", with([](json &b) { b["icon"] = json::object(); }), "icon is not a text"},
        {"element not an object", json::array({1}), "the element is not an object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        json good = kBundle;
        good["description"] = "Good one";
        LogCapture log;
        const Wizard w = Wizard::FromDynamic({c.bundle, good});
        ASSERT_EQ(w.options.size(), 1u);
        EXPECT_EQ(w.options[0].description, "Good one");
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("Demo bundle 0")) << log.lines()[0].toStdString();
        EXPECT_TRUE(log.lines()[0].endsWith(QString::fromUtf8(c.logged))) << log.lines()[0].toStdString();
    }

    // A choice without `mandatory` may be skipped; a repeated description is the same bundle.
    json noFlag = kBundle;
    noFlag["options"][0].erase("mandatory");
    LogCapture log;
    const Wizard w = Wizard::FromDynamic({noFlag, kBundle});
    ASSERT_EQ(w.options.size(), 1u);
    EXPECT_EQ(w.options[0].options[0].options[0].description, "Don't use");
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(Wizard, PageStateFromTheCatalogsBundles)
{
    // The bundles as the catalog holds them.
    CatalogState documents;
    documents.setBundles({kBundle});
    WizardState state;
    state.load(&documents);
    ASSERT_EQ(state.bundles().size(), 1);
    EXPECT_EQ(state.bundles()[0].toMap()["icon"].toString(), "alt_route");
    EXPECT_EQ(state.bundleIndex(), -1);
    EXPECT_TRUE(state.choices().isEmpty());
    EXPECT_TRUE(state.cartItems().isEmpty());

    state.chooseBundle(0);
    const QVariantList choices = state.choices();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[1].toMap()["options"].toList()[0].toMap()["description"].toString(), "Don't use");
    EXPECT_EQ(state.answers(), (QVariantList{0, 0}));
    EXPECT_EQ(state.cartItems(), (QStringList{"A", "B", "C", "D"}));

    state.choose(0, 1);
    state.choose(1, 2); // an answer without package
    state.choose(1, 9); // out of range: ignored
    const QVariantList items = state.selectedItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toString(), "X");
    EXPECT_EQ(items[1].typeId(), QMetaType::Nullptr);
    EXPECT_EQ(state.cartItems(), (QStringList{"X", "D"}));

    // Loading again starts from the initial answers.
    state.load(&documents);
    state.chooseBundle(0);
    EXPECT_EQ(state.cartItems(), (QStringList{"A", "B", "C", "D"}));
}

TEST(Wizard, PageStateFromACatalogWithoutBundles)
{
    CatalogState withBundles, without;
    withBundles.setBundles({kBundle});
    WizardState state;
    for (const CatalogState *catalog : std::array<const CatalogState *, 2>{nullptr, &without}) {
        state.load(&withBundles);
        state.chooseBundle(0);
        LogCapture log;
        QSignalSpy bundles(&state, &WizardState::bundlesChanged);
        state.load(catalog);
        EXPECT_EQ(bundles.count(), 1);
        EXPECT_TRUE(state.bundles().isEmpty());
        EXPECT_EQ(state.bundleIndex(), -1);
        EXPECT_TRUE(state.cartItems().isEmpty());
        // Only the list put into the cart is logged.
        EXPECT_EQ(log.lines().size(), 1) << log.lines().join(" | ").toStdString();
    }
}
