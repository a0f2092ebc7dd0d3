#include "app/AssetImageProvider.h"
#include "screens/home/HomeCardBackend.h"
#include "screens/home/HomeHeaderBackend.h"
#include "screens/home/HomeLayout.h"
#include "screens/home/HomeRules.h"
#include "screens/home/SideMenuModel.h"
#include "state/FilterState.h"
#include "utils/ImageFiles.h"

#include "config/ConfigModel.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

// Each limit is probed one unit apart. The first three switch on the round number itself, while
// chips need more than 1400, so 1400 is still without them.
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

// A height of 600 is no longer compact. The touch height is 40 times the scale with 40 as its
// floor, so 1.2 gives 48.
TEST(HomeLayout, ShortWindowsAndFingerSizedControls)
{
    EXPECT_TRUE(HomeLayout::compactHeight(480));
    EXPECT_TRUE(HomeLayout::compactHeight(599));
    EXPECT_FALSE(HomeLayout::compactHeight(600));
    // The scale floor of the small screen would make a 36-unit control; never under 40.
    for (const auto &[scale, height] : {std::pair{0.9, 40.0}, {1.0, 40.0}, {1.2, 48.0}})
        EXPECT_DOUBLE_EQ(HomeLayout::touchHeight(scale), height) << scale;
}

TEST(HomeLayout, DropdownsTake18PercentButAtLeast200)
{
    EXPECT_DOUBLE_EQ(HomeLayout::dropdownWidth(1020), 200); // 183.6 would be too narrow
    // 18 percent of 2000 is 360. The percentage overtakes the floor of 200 at a width of about
    // 1112.
    EXPECT_DOUBLE_EQ(HomeLayout::dropdownWidth(2000), 360);
}

TEST(HomeCardBackend, CartBarFirstMatchingRowDecides)
{
    // The flags weigh from left to right: a missing connection beats everything, then installed,
    // then being installed. The cart flag only decides between Remove and Add once the others have
    // not matched.
    struct Case {
        bool connected, installed, beingInstalled, inCart;
        const char *label;
        QColor ground;
        HomeCardBackend::CartAction action;
    };
    // All rows but the last have the entry in the cart, so a rule that looked at the cart first
    // would fail here.
    const Case cases[] = {
        // In the cart, yet blank while disconnected.
        {false, false, false, true, "", appConfig.primaryBlue, HomeCardBackend::None},
        {false, true, true, true, "", appConfig.primaryBlue, HomeCardBackend::None},
        {true, true, true, true, "Already Installed", appConfig.secondaryLight, HomeCardBackend::None},
        {true, false, true, true, "Installing...", appConfig.primaryPink, HomeCardBackend::Absorb},
        {true, false, false, true, "Remove from cart", appConfig.primaryPink, HomeCardBackend::Remove},
        {true, false, false, false, "Add to cart", appConfig.primaryPink, HomeCardBackend::Add},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh card per row keeps flags of the row before from leaking in.
        HomeCardBackend card;
        card.setConnected(c.connected);
        card.setInstalled(c.installed);
        card.setBeingInstalled(c.beingInstalled);
        card.setInCart(c.inCart);
        EXPECT_EQ(card.cartLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(card.cartColor(), c.ground);
        EXPECT_EQ(card.cartAction(), c.action);
    }
}

TEST(HomeCardBackend, CartBarFollowsTheLinkAndTheEntry)
{
    HomeCardBackend card;
    QSignalSpy cart(&card, &HomeCardBackend::cartChanged);
    QSignalSpy flags(&card, &HomeCardBackend::flagsChanged);
    card.setConnected(true);
    EXPECT_EQ(card.cartAction(), HomeCardBackend::Add);
    EXPECT_EQ(cart.count(), 1);
    EXPECT_EQ(flags.count(), 0); // the overlay does not depend on the link
    card.setInCart(true);
    // Setting the same value again announces nothing, which is why the cart count below is 2 and
    // not 3.
    card.setInCart(true);
    EXPECT_EQ(card.cartAction(), HomeCardBackend::Remove);
    EXPECT_EQ(cart.count(), 2);
    // The cart flag feeds both the bar and the overlay icons, so one change raises both signals.
    EXPECT_EQ(flags.count(), 1);
}

TEST(HomeCardBackend, DescriptionShadeOverlayAndChips)
{
    HomeCardBackend card;
    // The raw summary when it is the description itself, markup kept; else the rendered text.
    card.setSummary(QStringLiteral("Hi {{ ip }}"));
    card.setDescription(QStringLiteral("Hi {{ ip }}"));
    card.setFormattedText(QStringLiteral("Hi 10.0.0.2"));
    EXPECT_EQ(card.descriptionSource(), "Hi {{ ip }}");
    card.setSummary(QStringLiteral("short"));
    EXPECT_EQ(card.descriptionText(), "Hi 10.0.0.2");

    // The card shows words, not markdown's marks; link and picture texts stay, raw HTML as written.
    const std::pair<const char *, const char *> plain[] = {
        {"# Sentinel HMI\n\nWatches **every** _line_.", "Sentinel HMI\nWatches every line."},
        {"See [the guide](launcher://detail/x) and ![logo](http://h/l.png).", "See the guide and logo."},
        {"~~old~~ `code` &amp; &lt;mac&gt; &#x263A; &bogus;", "old code & <mac> \u263A &bogus;"},
        {"line one\nline two  \nline three", "line one\nline two\nline three"},
        {"- one\n- two\n\n> quoted\n\n```\nfenced\n```", "one\ntwo\nquoted\nfenced"},
        {"| a | b |\n|---|---|\n| 1 | 2 |", "a b\n1 2"},
        {"keep <b>raw</b> html", "keep <b>raw</b> html"},
    };
    for (const auto &[source, shown] : plain) {
        card.setFormattedText(QString::fromUtf8(source));
        EXPECT_EQ(card.descriptionText(), QString::fromUtf8(shown)) << source;
    }

    const std::pair<const char *, bool> shades[] = {{"a\nb\nc", false}, {"a\nb\nc\n", true}, {"\n\n\n", true}};
    for (const auto &[text, shade] : shades) {
        card.setFormattedText(QString::fromUtf8(text));
        EXPECT_EQ(card.descriptionHasShade(), shade) << text;
    }

    EXPECT_TRUE(card.overlayIcons().isEmpty());
    card.setIsNew(true);
    card.setInCart(true);
    card.setBeingInstalled(true);
    card.setInstalled(true);
    EXPECT_EQ(card.overlayIcons(), (QStringList{"new_releases", "shopping_cart", "hourglass_bottom", "save"}));
    EXPECT_EQ(card.overlayColor(QStringLiteral("new_releases")), appConfig.primaryPink);
    EXPECT_EQ(card.overlayColor(QStringLiteral("save")), appConfig.secondaryLight);

    card.setCategories({"a", "b", "c", "d", "e"});
    EXPECT_EQ(card.chips(), (QStringList{"a", "b", "c"}));
}

TEST(HomeHeaderBackend, LinkStripTexts)
{
    // Without a connection the text ignores authentication, architecture and version. Yellow marks
    // only a link that is connected but not authenticated. Empty architecture and version leave
    // the punctuation standing, as in the last row.
    struct Case {
        bool connected, authenticated;
        const char *architecture, *version, *text;
        QColor color;
    };
    const Case cases[] = {
        {false, true, "arm64", "4.2", "Disconnected", HomeHeaderBackend::linkGreen()},
        {true, false, "arm64", "4.2", "Connected : arm64(4.2)", appConfig.tertiaryYellow},
        {true, true, "arm64", "4.2", "Authenticated : arm64(4.2)", HomeHeaderBackend::linkGreen()},
        {true, false, "", "", "Connected : ()", appConfig.tertiaryYellow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        HomeHeaderBackend header;
        header.setConnected(c.connected);
        header.setAuthenticated(c.authenticated);
        header.setArchitecture(QString::fromUtf8(c.architecture));
        header.setVersion(QString::fromUtf8(c.version));
        EXPECT_EQ(header.linkStripText(), QString::fromUtf8(c.text));
        EXPECT_EQ(header.linkStripColor(), c.color);
    }
}

TEST(HomeHeaderBackend, InstallBarText)
{
    // A running replication hides the list of installations. Otherwise the first name is shown and
    // the rest are counted: three names give "2 still to go", a single name gets no count, and an
    // empty list gives an empty text.
    struct Case {
        bool replication;
        QStringList processing;
        const char *text;
    };
    const Case cases[] = {
        {true, {"a", "b"}, "Installation to eMMC running. Please wait"},
        {false, {"a"}, "Installing a"},
        {false, {"a", "b"}, "Installing a - 1 still to go"},
        {false, {"a", "b", "c"}, "Installing a - 2 still to go"},
        {false, {}, ""},
    };
    for (const Case &c : cases) {
        HomeHeaderBackend header;
        QSignalSpy link(&header, &HomeHeaderBackend::linkChanged);
        header.setReplicationRunning(c.replication);
        header.setProcessing(c.processing);
        EXPECT_EQ(header.installBarText(), QString::fromUtf8(c.text));
        EXPECT_EQ(link.count(), 0); // the link strip is not redrawn by installations
    }
}

TEST(HomeRules, UpdateOnlyForAGreaterPublishedBuild)
{
    // Both texts must be plain digits that fit the number type, or there is no update. Qt's own
    // conversion would accept " 43" and "+43", so these rows call for a stricter check. Leading
    // zeros are harmless: "042" equals 42, and "0043" is greater. Compared as text, "9" would sort
    // after "10" and that update would be missed.
    const struct {
        const char *own;
        const char *published;
        bool update;
    } cases[] = {
        {"42", "42", false},  {"42", "43", true},   {"42", "41", false}, // an older build is no update
        {"42", "-1", false},                                             // the failed fetch
        {"42", "042", false}, {"42", "0043", true}, {"9", "10", true},   // numbers, not texts
        {"42", "", false},    {"42", "43a", false}, {"42", " 43", false},
        {"42", "+43", false}, {"dev", "43", false}, {"42", "99999999999999999999", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(HomeRules::updateAvailable(QString::fromLatin1(c.own), QString::fromLatin1(c.published)), c.update)
            << c.own << " / " << c.published;
    const Notice notice = HomeRules::updateNotice();
    EXPECT_EQ(notice.text, "A new version is available - Click here to download.");
    // The notice brings its own ten seconds, so the default duration of the queue does not apply.
    EXPECT_EQ(notice.durationMs, 10000);
    EXPECT_EQ(notice.background, appConfig.primaryBlue);
}

TEST(HomeRules, AvailabilityChoicesAndShowingEntry)
{
    EXPECT_EQ(HomeRules::availabilityFor("Public"), (QVariantList{true}));
    EXPECT_EQ(HomeRules::availabilityFor("Private"), (QVariantList{false}));
    // With no choice made, both values are let through, so nothing is filtered out.
    EXPECT_EQ(HomeRules::availabilityFor(""), (QVariantList{true, false}));
    EXPECT_EQ(HomeRules::showingText(12, 40), "Showing 12/40");
    // The text disappears when all entries are shown, as there is nothing left to tell.
    EXPECT_EQ(HomeRules::showingText(40, 40), "");
}

TEST(HomeRules, ImageSizeComesFromTheFileOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("logo.png");
    ASSERT_TRUE(QImage(7, 3, QImage::Format_ARGB32).save(picture));
    // The name ends in .png but the content is no picture, so a size guessed from the suffix would
    // be caught.
    QFile text(dir.filePath("text.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    // Closing flushes the text to disk before imageSize opens the file by its path.
    text.close();

    EXPECT_EQ(HomeRules::imageSize(QUrl::fromLocalFile(picture)), QSizeF(7, 3));
    // A missing file, a file that is no picture, a web address and an empty URL all give an
    // invalid size, which callers can test with isValid.
    for (const QUrl &url : {QUrl::fromLocalFile(dir.filePath("missing.png")), QUrl::fromLocalFile(text.fileName()),
                            QUrl("http://127.0.0.1:9/logo.png"), QUrl()})
        EXPECT_FALSE(HomeRules::imageSize(url).isValid()) << url.toString().toStdString();
}

// Files are read by the reader their suffix names, and by their contents when the suffix is wrong.
TEST(ImageFiles, ReadsBySuffixAndFallsBackOnContents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage red(6, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    // JPEG is read by a plugin; misnamed.png holds JPEG data under a PNG name.
    const struct {
        const char *name;
        const char *format;
    } files[] = {{"plain.png", "PNG"},    {"upper.PNG", "PNG"},  {"photo.jpg", "JPG"},
                 {"misnamed.png", "JPG"}, {"bitmap.bmp", "BMP"}, {"noext", "PNG"}};
    for (const auto &f : files) {
        const QString path = dir.filePath(f.name);
        ASSERT_TRUE(red.save(path, f.format)) << f.name;
        EXPECT_EQ(ImageFiles::size(path), QSize(6, 4)) << f.name;
        QString error;
        const QImage read = ImageFiles::read(path, &error);
        EXPECT_EQ(read.size(), QSize(6, 4)) << f.name;
        EXPECT_TRUE(error.isEmpty()) << f.name;
        EXPECT_GT(qRed(read.pixel(3, 2)), 200) << f.name;
    }

    QString error;
    EXPECT_TRUE(ImageFiles::read(dir.filePath("missing.png"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ImageFiles::size(dir.filePath("missing.png")).isValid());
}

TEST(AssetImageProvider, DecodesTheAssetOnceAtTheAskedSize)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct HomeBack {
        QByteArray old = qgetenv("HOME");
        ~HomeBack() { qputenv("HOME", old); }
    } homeBack;
    qputenv("HOME", home.path().toUtf8());
    ASSERT_TRUE(QImage(40, 10, QImage::Format_ARGB32).save(home.filePath("pic.png")));

    EXPECT_EQ(AssetImageProvider::url("pic.png").toString(), "image://asset/pic.png");
    EXPECT_EQ(HomeRules::imageSize(AssetImageProvider::url("pic.png")), QSizeF(40, 10));
    EXPECT_FALSE(HomeRules::imageSize(AssetImageProvider::url("missing.png")).isValid());

    AssetImageProvider provider;
    const struct {
        QSize requested, expected;
    } cases[] = {
        {QSize(), QSize(40, 10)},         // natural size
        {QSize(20, 20), QSize(20, 5)},    // fitted, proportions kept
        {QSize(100, 100), QSize(40, 10)}, // never scaled up
        {QSize(8, 1), QSize(4, 1)},
    };
    for (const auto &c : cases) {
        QSize size;
        std::unique_ptr<QQuickTextureFactory> texture(provider.requestTexture("pic.png", &size, c.requested));
        ASSERT_TRUE(texture) << c.requested.width() << "x" << c.requested.height();
        EXPECT_EQ(size, c.expected);
        EXPECT_EQ(texture->textureSize(), c.expected);
        EXPECT_EQ(texture->image().size(), c.expected);
    }
    // Decoded ahead on another thread while this one asks: the answers stay the same, and a missing
    // asset decoded ahead is only reported by its request.
    std::thread ahead([] {
        AssetImageProvider::prefetch("pic.png");
        AssetImageProvider::prefetch("missing.png");
    });
    for (int i = 0; i < 20; ++i) {
        QSize size;
        std::unique_ptr<QQuickTextureFactory> texture(provider.requestTexture("pic.png", &size, QSize(20, 20)));
        ASSERT_TRUE(texture);
        EXPECT_EQ(size, QSize(20, 5));
    }
    ahead.join();
    EXPECT_EQ(provider.requestTexture("missing.png", nullptr, QSize()), nullptr);

    // A picture replaced on disk is read again, not served from the last one read.
    ASSERT_TRUE(QImage(30, 30, QImage::Format_ARGB32).save(home.filePath("pic.png")));
    QFile replaced(home.filePath("pic.png"));
    ASSERT_TRUE(replaced.open(QIODevice::ReadWrite));
    ASSERT_TRUE(replaced.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    replaced.close();
    std::unique_ptr<QQuickTextureFactory> again(provider.requestTexture("pic.png", nullptr, QSize()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->textureSize(), QSize(30, 30));

    QSize size(1, 1);
    EXPECT_EQ(provider.requestTexture("missing.png", &size, QSize()), nullptr);
    EXPECT_TRUE(size.isEmpty());
}

TEST(SideMenu, EntriesNumberSectionsAndSubsectionsInTreeOrderAndFollowTheSectionFilter)
{
    auto node = [](const QString &name, QVariantList children = {}) {
        return QVariantMap{{"name", name},
                           {"icon", QVariantMap{{"family", "Material Icons"}, {"glyph", "hub"}}},
                           {"children", children}};
    };
    const QVariantList tree{node("Demos"), node("Connectivity", {node("MQTT"), node("OPC UA")}), node("Vision")};
    SideMenuModel menu;
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::Fatal);
    FilterState filters;
    // A filter set before the entries came is selected once they are there.
    filters.setSection("Connectivity", "OPC UA");
    menu.setFilters(&filters);
    menu.setCategories(tree);
    ASSERT_EQ(menu.rowCount(), 5);
    QStringList seen;
    for (int row = 0; row < menu.rowCount(); ++row) {
        const QModelIndex e = menu.index(row);
        seen << QString("%1:%2/%3:%4")
                    .arg(e.data(SideMenuModel::IndexRole).toInt())
                    .arg(e.data(SideMenuModel::SectionRole).toString(),
                         e.data(SideMenuModel::SubsectionRole).toString())
                    .arg(e.data(SideMenuModel::ParentIndexRole).toInt());
    }
    EXPECT_EQ(seen, (QStringList{"0:Demos/:-1", "1:Connectivity/:-1", "2:Connectivity/MQTT:1",
                                 "3:Connectivity/OPC UA:1", "4:Vision/:-1"}));
    EXPECT_TRUE(menu.index(1).data(SideMenuModel::ExpandableRole).toBool());
    EXPECT_FALSE(menu.index(0).data(SideMenuModel::ExpandableRole).toBool());
    EXPECT_EQ(menu.selectedIndex(), 3);
    EXPECT_TRUE(menu.index(3).data(SideMenuModel::SelectedRole).toBool());
    EXPECT_TRUE(menu.index(2).data(SideMenuModel::ShownRole).toBool()); // its section opened

    // A tap tells its filter, selects it and opens or closes its section; no filter is entry 0.
    QSignalSpy chosen(&menu, &SideMenuModel::chosen);
    menu.tap(1);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0], (QVariantList{"Connectivity", "", 1}));
    EXPECT_EQ(menu.selectedIndex(), 1);
    EXPECT_FALSE(menu.index(2).data(SideMenuModel::ShownRole).toBool());
    filters.setSection("Nowhere", "");
    EXPECT_EQ(menu.selectedIndex(), 1); // a filter the menu does not hold leaves it as it is
    filters.setSection("", "");
    EXPECT_EQ(menu.selectedIndex(), 0);
    EXPECT_EQ(menu.indexOfFilter("Vision", ""), 4);
    EXPECT_EQ(menu.indexOfFilter("Vision", "MQTT"), -1);
}
