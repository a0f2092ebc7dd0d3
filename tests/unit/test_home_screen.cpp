// The home screen drawn over the real application state: catalog, filters and device messages.
#include "CatalogEntries.h"

#include "app/ImageProviders.h"
#include "catalog/RegistryClient.h"
#include "screens/home/SideMenuModel.h"
#include "state/CatalogState.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Pulls the statically linked QML module into this executable; without this reference its types
// would not be registered and the page's import would fail.
Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

ordered_json entry(const std::string &summary, const std::string &license, const std::string &section,
                   const std::string &subsection, bool isPublic)
{
    ordered_json e = catalog_test::entry(
        {{"arm64", isPublic}},
        {{"summary", summary},
         {"description", summary},
         {"categories", {"one", "two"}},
         {"section", {{{"name", section}, {"icon", "hub"}, {"subsection", subsection}, {"subicon", "swap_horiz"}}}}});
    e["arch.specific"]["arm64"]["size"] = 1000;
    if (!license.empty())
        e["license"] = license;
    return e;
}

// The tests count on this exact mix: five entries, two of them MIT (webcam, broker), one private
// (camera), two under Vision/Cameras, and one name with a capital C. A change here also changes
// expected counts such as "2/5".
ContainerList fixtureCatalog()
{
    ordered_json doc = ordered_json::object();
    doc["webcam"] = entry("USB cameras", "MIT", "Vision", "Cameras", true);
    doc["camera"] = entry("CSI cameras", "GPL-3.0", "Vision", "Cameras", false);
    doc["Camera-old"] = entry("Old cameras", "", "Vision", "Legacy", true);
    doc["broker"] = entry("MQTT broker", "MIT", "Connectivity", "MQTT", true);
    doc["ntp"] = entry("Time server", "", "Connectivity", "Time", true);
    ContainerList out;
    RegistryClient::appendCatalog(doc, out, QDateTime::currentDateTimeUtc());
    return out;
}

// Builds n public entries that differ in name and in the last line of a five-line description, to
// test the list at scale.
ContainerList bigCatalog(int n)
{
    ordered_json doc = ordered_json::object();
    for (int i = 0; i < n; ++i) {
        ordered_json e = entry("entry " + std::to_string(i), "MIT", "Vision", "Cameras", true);
        e["description"] = "line 1\nline 2\nline 3\nline 4\n" + std::to_string(i);
        char name[32];
        // Zero padding makes alphabetical order equal numeric order: with n = 10000 the names run
        // from c00000 to c09999, so the last row is known whether the list sorts or keeps
        // insertion order.
        std::snprintf(name, sizeof name, "c%05d", i);
        doc[name] = e;
    }
    ContainerList out;
    RegistryClient::appendCatalog(doc, out, QDateTime::currentDateTimeUtc());
    return out;
}

class HomeScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The logo and card images come from the build's assets.
        qputenv("APP_BUNDLE", ORVALE_BUILD_DIR);
        // Qt Quick Controls fixes its style when the first QML using it loads, so this has to run
        // before any test creates a view.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        IconMap::loadFonts();
    }

    void SetUp() override
    {
        cp = ContainerProvider::instance();
        cp->onConnectionStatusChanged(false);
        cp->onMessage(QStringLiteral("/orvale/_processing"), QStringLiteral("[]"));
        cp->onMessage(QStringLiteral("/orvale/_installed"), QStringLiteral("[]"));
        cp->onMessage(QStringLiteral("/orvale/_replication"), QStringLiteral("stopped"));
        cp->loadCatalog(fixtureCatalog());
        cp->clearAllFilters();

        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral(ORVALE_BUILD_DIR "/qml"));
        installImageProviders(*view->engine(), *cp);
        view->setInitialProperties({{QStringLiteral("startDownloads"), false}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1600, 1000);
        view->setSource(QUrl(QStringLiteral("qrc:/Orvale/screens/home/HomeScreen.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready) << qPrintable(view->errors().value(0).toString());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        root = view->rootObject();
    }

    void TearDown() override
    {
        // The view goes first, so no page is left to react when the filters of the shared provider
        // are cleared. This also deletes the item that root points to.
        view.reset();
        cp->clearAllFilters();
    }

    // Searches the QObject children of the current root and gives null when the name is absent.
    // List delegates may hang only in the visual tree, so they are reached through cards() or a
    // walk over childItems.
    QQuickItem *item(const char *name) const { return root->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    QQuickItem *list() const { return item("cardList"); }
    // Counts the rows of the model, not the cards that exist; rows out of view are included.
    int shown() const { return list()->property("count").toInt(); }

    // Cards currently instantiated, by name.
    QMap<QString, QQuickItem *> cards() const
    {
        // The list's own answer: items kept for reuse or waiting for release are not cards it shows.
        QMap<QString, QQuickItem *> out;
        // Model changes reach the items at the list's next layout; take it now rather than wait for a frame.
        QMetaObject::invokeMethod(list(), "forceLayout");
        // itemAtIndex gives null for a row that has no card at the moment, and such rows are
        // skipped. The map sorts by name, so the tests compare keys() with alphabetical lists
        // whatever the order on screen.
        for (int row = 0; row < shown(); ++row) {
            QQuickItem *card = nullptr;
            QMetaObject::invokeMethod(list(), "itemAtIndex", Q_RETURN_ARG(QQuickItem *, card), Q_ARG(int, row));
            if (card && card->objectName() == QLatin1String("homeCard"))
                out.insert(card->property("name").toString(), card);
        }
        return out;
    }
    // Gives a marker text when the card is missing, so that case cannot be mistaken for the empty
    // label a card has while disconnected.
    QString cartLabel(const QString &name) const
    {
        QQuickItem *card = cards().value(name);
        if (!card)
            return QStringLiteral("<no card>");
        return card->findChild<QQuickItem *>(QStringLiteral("cartBar"))->property("label").toString();
    }
    void click(QQuickItem *target)
    {
        // Leaves only this helper when the target is null; the calling test records the failure
        // and carries on.
        ASSERT_TRUE(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        // The event goes to the window at a scene position, so the item must lie inside the window
        // and not be covered by another.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // The provider is not owned here and outlives the fixture.
    ContainerProvider *cp = nullptr;
    std::unique_ptr<QQuickView> view;
    // Owned by the view, so it must be fetched again whenever the source is set anew.
    QQuickItem *root = nullptr;
};

} // namespace

TEST_F(HomeScreenTest, SearchFiltersOnEveryKeystroke)
{
    EXPECT_EQ(shown(), 5);
    // The click gives the field keyboard focus; keys sent to the window go to the item that has
    // it.
    click(item("searchField"));
    QTest::keyClick(view.get(), 'c');
    EXPECT_EQ(shown(), 2); // webcam, camera: case-sensitive, so not Camera-old
    QTest::keyClick(view.get(), 'a');
    QTest::keyClick(view.get(), 'm');
    EXPECT_EQ(shown(), 2);
    // The remaining letters drop webcam, whose name ends at "cam".
    QTest::keyClick(view.get(), 'e');
    QTest::keyClick(view.get(), 'r');
    QTest::keyClick(view.get(), 'a');
    EXPECT_EQ(cp->nameFilter(), "camera");
    EXPECT_EQ(cards().keys(), (QStringList{"camera"}));
    // Six backspaces take back the six letters of "camera".
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(view.get(), Qt::Key_Backspace);
    EXPECT_EQ(cp->nameFilter(), "");
    EXPECT_EQ(shown(), 5);
}

TEST_F(HomeScreenTest, LicenceAvailabilityAndClearAllDriveTheList)
{
    QQuickItem *license = item("licenseDropdown");
    // The dropdown is driven through its own QML functions, so the test does not depend on where
    // its popup entries lie.
    QMetaObject::invokeMethod(license, "open");
    license->setProperty("ticked", QStringList{"MIT"});
    QMetaObject::invokeMethod(license, "apply");
    EXPECT_EQ(cards().keys(), (QStringList{"broker", "webcam"}));

    // Untyped parameters of a QML function are passed as QVariant. The filters combine: the one
    // private entry is camera, which is GPL-3.0, so together with MIT nothing is left.
    QMetaObject::invokeMethod(item("availabilityDropdown"), "choose", Q_ARG(QVariant, QStringLiteral("Private")));
    EXPECT_EQ(shown(), 0);
    // With the licence filter gone, the availability filter still holds and leaves camera.
    QMetaObject::invokeMethod(license, "clear");
    EXPECT_EQ(cards().keys(), (QStringList{"camera"}));

    click(item("clearAllButton"));
    EXPECT_EQ(shown(), 5);
    // The unfiltered state is the pair {true, false}, not an empty vector: all five rows show
    // under it, private camera included.
    EXPECT_EQ(cp->availabilityFilter(), (std::vector<bool>{true, false}));
    EXPECT_EQ(item("availabilityDropdown")->property("displayText").toString(), "Filter by availability");
}

// After an installation the catalog is loaded again and the home page is built again: the list keeps
// the filters in force and the new page's controls show them.
TEST_F(HomeScreenTest, AReloadedCatalogAndANewPageKeepTheFiltersInForce)
{
    cp->setNameFilter(QStringLiteral("cam"));
    cp->set_section_filter(QStringLiteral("Vision"), QStringLiteral("Cameras"));
    cp->setLicenseFilter({QStringLiteral("MIT")});
    ASSERT_EQ(cards().keys(), QStringList{"webcam"});

    cp->loadCatalog(fixtureCatalog());
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(cards().keys(), QStringList{"webcam"});

    view->setSource(QUrl(QStringLiteral("qrc:/Orvale/screens/home/HomeScreen.qml")));
    ASSERT_EQ(view->status(), QQuickView::Ready);
    root = view->rootObject();
    QTest::qWait(50);
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(item("searchField")->property("text").toString(), QStringLiteral("cam"));
    // Items by name in the visual tree (delegates included).
    const std::function<QQuickItem *(QQuickItem *, const QString &)> find = [&](QQuickItem *at, const QString &name) {
        for (QQuickItem *child : at->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *hit = find(child, name))
                return hit;
        }
        return static_cast<QQuickItem *>(nullptr);
    };
    QQuickItem *licenseText = find(item("licenseDropdown"), QStringLiteral("fieldText"));
    ASSERT_TRUE(licenseText);
    EXPECT_EQ(licenseText->property("text").toString(), QStringLiteral("MIT"));
    QQuickItem *side = item("categorySideBar");
    ASSERT_TRUE(side);
    auto *menu = side->property("menu").value<SideMenuModel *>();
    ASSERT_TRUE(menu);
    const QVariant index = menu->indexOfFilter(QStringLiteral("Vision"), QStringLiteral("Cameras"));
    ASSERT_GT(index.toInt(), 0);
    EXPECT_EQ(root->property("menuController").toInt(), index.toInt());
    QQuickItem *entry = find(side, QStringLiteral("menuEntry_%1").arg(index.toInt()));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->property("selected").toBool());
    EXPECT_TRUE(entry->isVisible()); // its section is open
}

TEST_F(HomeScreenTest, ShowingEntryAndBadgeCountTheWholeCatalog)
{
    QQuickItem *count = item("countEntry");
    EXPECT_FALSE(count->isVisible());
    // Two entries match, webcam and camera; Camera-old is in the same section but under Legacy.
    cp->set_section_filter(QStringLiteral("Vision"), QStringLiteral("Cameras"));
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(item("countLabel")->property("text").toString(), "Showing 2/5");

    // Entries filtered out still count in the badge.
    ContainerList cart;
    // The section filter is still in force and hides both entries from the list, so this relies on
    // containers() giving the whole catalog.
    for (const ContainerPtr &e : cp->containers())
        if (e->name == QStringLiteral("broker") || e->name == QStringLiteral("ntp"))
            cart.push_back(e);
    cp->setCart(cart);
    EXPECT_EQ(item("cartBadge")->property("text").toString(), "2");
    // Also leaves the shared provider with an empty cart, for which SetUp has no step of its own.
    cp->setCart({});
    EXPECT_EQ(item("cartBadge")->property("text").toString(), "0");
}

TEST_F(HomeScreenTest, CardsFollowTheDeviceThroughAnInstallation)
{
    EXPECT_EQ(cartLabel("ntp"), "");
    EXPECT_EQ(item("linkStripLabel")->property("text").toString(), "Disconnected");
    cp->onConnectionStatusChanged(true);
    cp->onMessage(QStringLiteral("/orvale/_arch"), QStringLiteral("arm64"));
    cp->onMessage(QStringLiteral("/orvale/_version"), QStringLiteral("4.2.1"));
    EXPECT_EQ(item("linkStripLabel")->property("text").toString(), "Connected : arm64(4.2.1)");
    EXPECT_EQ(cartLabel("ntp"), "Add to cart");
    EXPECT_FALSE(item("installBar")->isVisible());

    // The payload is a JSON array of name:version. The bar names the first entry and counts the
    // rest, so two entries read as "1 still to go".
    cp->onMessage(QStringLiteral("/orvale/_processing"), QStringLiteral("[\"ntp:1.0\",\"broker:1.0\"]"));
    EXPECT_EQ(cartLabel("ntp"), "Installing...");
    EXPECT_EQ(cartLabel("broker"), "Installing...");
    EXPECT_TRUE(item("installBar")->isVisible());
    EXPECT_EQ(item("installBarLabel")->property("text").toString(), "Installing ntp - 1 still to go");

    // The installed list carries the bare name here. With one entry left in the processing list,
    // the bar drops the count.
    cp->onMessage(QStringLiteral("/orvale/_installed"), QStringLiteral("[\"ntp\"]"));
    cp->onMessage(QStringLiteral("/orvale/_processing"), QStringLiteral("[\"broker:1.0\"]"));
    EXPECT_EQ(cartLabel("ntp"), "Already Installed");
    EXPECT_EQ(item("installBarLabel")->property("text").toString(), "Installing broker");

    cp->onMessage(QStringLiteral("/orvale/_processing"), QStringLiteral("[]"));
    EXPECT_FALSE(item("installBar")->isVisible());
    // Losing the connection blanks the label although no message took ntp off the installed list.
    cp->onConnectionStatusChanged(false);
    EXPECT_EQ(cartLabel("ntp"), "");
}

TEST_F(HomeScreenTest, AddToCartFromTheCard)
{
    // Without a connection the label is empty, so the device is connected before the cart bar is
    // used.
    cp->onConnectionStatusChanged(true);
    QQuickItem *card = cards().value(QStringLiteral("broker"));
    ASSERT_TRUE(card);
    click(card->findChild<QQuickItem *>(QStringLiteral("cartBar")));
    EXPECT_EQ(cartLabel("broker"), "Remove from cart");
    EXPECT_EQ(item("cartBadge")->property("text").toString(), "1");
    // The card is looked up again because the cart change may have replaced the item behind the
    // earlier pointer.
    click(cards().value(QStringLiteral("broker"))->findChild<QQuickItem *>(QStringLiteral("cartBar")));
    EXPECT_EQ(cartLabel("broker"), "Add to cart");
    EXPECT_EQ(item("cartBadge")->property("text").toString(), "0");
    cp->onConnectionStatusChanged(false);
}

// While a load runs the card area says so; a failed load says why and offers another try; a finished
// load uncovers the list.
TEST_F(HomeScreenTest, TheLoadStatusCoversTheListAndOffersARetryAfterAFailure)
{
    CatalogState *catalog = cp->catalogState();
    QQuickItem *status = item("catalogLoadStatus");
    ASSERT_TRUE(status);
    auto shownItem = [&](const char *name) {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    };

    catalog->startLoading();
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(shownItem("catalogBusy"));
    EXPECT_EQ(item("catalogLoadText")->property("text").toString(), "Loading containers...");
    EXPECT_FALSE(shownItem("catalogRetryButton"));

    catalog->finishLoading(QStringLiteral("The registry did not answer."));
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(shownItem("catalogBusy"));
    EXPECT_EQ(item("catalogLoadText")->property("text").toString(), "The registry did not answer.");
    ASSERT_TRUE(shownItem("catalogRetryButton"));

    // A press would start a real load; the button only has to be there to be pressed.
    EXPECT_TRUE(item("catalogRetryButton")->isEnabled());

    catalog->finishLoading(QString());
    EXPECT_FALSE(status->isVisible());
    EXPECT_FALSE(shownItem("catalogRetryButton"));
}

TEST_F(HomeScreenTest, TenThousandEntriesCreateOnlyTheVisibleCards)
{
    cp->loadCatalog(bigCatalog(10000));
    cp->clearAllFilters();
    QTest::qWait(50);
    EXPECT_EQ(shown(), 10000);
    // The list creates cards for the rows near the viewport, so their number depends on the window
    // height and not on the catalog size.
    EXPECT_LT(cards().size(), 40);

    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(list(), "positionViewAtEnd");
    QTest::qWait(50);
    // The limit includes the 50 ms wait above, and leaves no room for building thousands of cards
    // on the way to the end.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(cards().contains(QStringLiteral("c09999")));
    // The bound holds after the jump too, so cards from the top of the list do not pile up.
    EXPECT_LT(cards().size(), 40);
    cp->loadCatalog(fixtureCatalog());
}
