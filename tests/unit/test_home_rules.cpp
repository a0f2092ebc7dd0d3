#include "screens/home/HomeCardRules.h"
#include "screens/home/HomeLayout.h"
#include "screens/home/HomeRules.h"

#include "config/ConfigModel.h"

#include <gtest/gtest.h>

TEST(HomeLayout, ThresholdsSitOnTheirExactWidths)
{
    EXPECT_TRUE(HomeLayout::devicePanelCompact(999));
    EXPECT_FALSE(HomeLayout::devicePanelCompact(1000));
    EXPECT_FALSE(HomeLayout::searchBarOneRow(1019));
    EXPECT_TRUE(HomeLayout::searchBarOneRow(1020));
    EXPECT_FALSE(HomeLayout::wideCard(1199));
    EXPECT_TRUE(HomeLayout::wideCard(1200));
    EXPECT_FALSE(HomeLayout::showChips(1400));
    EXPECT_TRUE(HomeLayout::showChips(1401));
}

TEST(HomeLayout, DropdownsTake18PercentButAtLeast200)
{
    EXPECT_DOUBLE_EQ(HomeLayout::dropdownWidth(1020), 200); // 183.6 would be too narrow
    EXPECT_DOUBLE_EQ(HomeLayout::dropdownWidth(2000), 360);
}

TEST(HomeCardRules, CartBarFirstMatchingRowDecides)
{
    struct Case {
        bool connected, installed, beingInstalled, inCart;
        const char *label, *role, *action;
    };
    const Case cases[] = {
        {false, false, false, true, "", "primaryBlue", "none"}, // in the cart, yet blank while disconnected
        {false, true, true, true, "", "primaryBlue", "none"},
        {true, true, true, true, "Already Installed", "secondaryLight", "none"},
        {true, false, true, true, "Installing...", "primaryPink", "absorb"},
        {true, false, false, true, "Remove from cart", "primaryPink", "remove"},
        {true, false, false, false, "Add to cart", "primaryPink", "add"},
    };
    for (const Case &c : cases) {
        const QVariantMap bar = HomeCardRules::cartBar(c.connected, c.installed, c.beingInstalled, c.inCart);
        SCOPED_TRACE(c.label);
        EXPECT_EQ(bar.value("label").toString(), QString::fromUtf8(c.label));
        EXPECT_EQ(bar.value("groundRole").toString(), QString::fromUtf8(c.role));
        EXPECT_EQ(bar.value("action").toString(), QString::fromUtf8(c.action));
    }
    EXPECT_EQ(HomeCardRules::cartBar(true, false, false, false).value("ground").value<QColor>(), appConfig.primaryPink);
}

TEST(HomeCardRules, ShadeFromFourLinesAndOverlayOrder)
{
    EXPECT_FALSE(HomeCardRules::descriptionHasShade("a\nb\nc"));
    EXPECT_TRUE(HomeCardRules::descriptionHasShade("a\nb\nc\n"));
    EXPECT_TRUE(HomeCardRules::descriptionHasShade("\n\n\n"));

    QStringList names;
    for (const QVariant &v : HomeCardRules::overlayIcons(true, true, true, true))
        names << v.toMap().value("name").toString();
    EXPECT_EQ(names, (QStringList{"new_releases", "shopping_cart", "hourglass_bottom", "save"}));
    EXPECT_TRUE(HomeCardRules::overlayIcons(false, false, false, false).isEmpty());
    EXPECT_EQ(HomeCardRules::chips({"a", "b", "c", "d", "e"}), (QStringList{"a", "b", "c"}));
}

TEST(HomeRules, LinkStripTexts)
{
    EXPECT_EQ(HomeRules::linkStripText(false, true, "arm64", "4.2"), "Disconnected");
    EXPECT_EQ(HomeRules::linkStripText(true, false, "arm64", "4.2"), "Connected : arm64(4.2)");
    EXPECT_EQ(HomeRules::linkStripText(true, true, "arm64", "4.2"), "Authenticated : arm64(4.2)");
    EXPECT_EQ(HomeRules::linkStripText(true, false, "", ""), "Connected : ()");
    EXPECT_EQ(HomeRules::linkStripColor(false), appConfig.tertiaryYellow);
    EXPECT_EQ(HomeRules::linkStripColor(true), HomeRules::linkGreen());
}

TEST(HomeRules, InstallBarText)
{
    EXPECT_EQ(HomeRules::installBarText(true, {"a", "b"}), "Installation to eMMC running. Please wait");
    EXPECT_EQ(HomeRules::installBarText(false, {"a"}), "Installing a");
    EXPECT_EQ(HomeRules::installBarText(false, {"a", "b"}), "Installing a - 1 still to go");
    EXPECT_EQ(HomeRules::installBarText(false, {"a", "b", "c"}), "Installing a - 2 still to go");
    EXPECT_EQ(HomeRules::installBarText(false, {}), "");
}

TEST(HomeRules, UpdateCheckIsPlainTextEquality)
{
    EXPECT_FALSE(HomeRules::updateAvailable("42", "42"));
    EXPECT_TRUE(HomeRules::updateAvailable("42", "43"));
    EXPECT_TRUE(HomeRules::updateAvailable("42", "41")); // older counts too
    EXPECT_TRUE(HomeRules::updateAvailable("42", "-1")); // failed fetch
    EXPECT_TRUE(HomeRules::updateAvailable("42", "042"));
    const QVariantMap notice = HomeRules::updateNotice();
    EXPECT_EQ(notice.value("text").toString(), "A new version is available - Click here to download.");
    EXPECT_EQ(notice.value("durationMs").toInt(), 10000);
    EXPECT_EQ(notice.value("background").value<QColor>(), appConfig.primaryBlue);
}

TEST(HomeRules, AvailabilityChoicesAndShowingEntry)
{
    EXPECT_EQ(HomeRules::availabilityFor("Public"), (QVariantList{true}));
    EXPECT_EQ(HomeRules::availabilityFor("Private"), (QVariantList{false}));
    EXPECT_EQ(HomeRules::availabilityFor(""), (QVariantList{true, false}));
    EXPECT_EQ(HomeRules::showingText(12, 40), "Showing 12/40");
    EXPECT_EQ(HomeRules::showingText(40, 40), "");
}

TEST(HomeRules, MenuEntriesNumberSectionsAndSubsectionsInTreeOrder)
{
    auto node = [](const QString &name, QVariantList children = {}) {
        return QVariantMap{{"name", name},
                           {"icon", QVariantMap{{"family", "Material Icons"}, {"glyph", "hub"}}},
                           {"children", children}};
    };
    const QVariantList tree{node("Demos"), node("Connectivity", {node("MQTT"), node("OPC UA")}), node("Vision")};
    const QVariantList entries = HomeRules::menuEntries(tree);
    ASSERT_EQ(entries.size(), 5);
    QStringList seen;
    for (const QVariant &v : entries) {
        const QVariantMap e = v.toMap();
        seen << QString("%1:%2/%3:%4")
                    .arg(e.value("index").toInt())
                    .arg(e.value("section").toString(), e.value("subsection").toString())
                    .arg(e.value("parentIndex").toInt());
    }
    EXPECT_EQ(seen, (QStringList{"0:Demos/:-1", "1:Connectivity/:-1", "2:Connectivity/MQTT:1",
                                 "3:Connectivity/OPC UA:1", "4:Vision/:-1"}));
    EXPECT_TRUE(entries[1].toMap().value("expandable").toBool());
    EXPECT_FALSE(entries[0].toMap().value("expandable").toBool());
}
