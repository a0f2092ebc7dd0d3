#include "test_detail_harness.h"

#include "catalog/RegistryClient.h"
#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using detailtest::Harness;
using detailtest::waitUntil;

namespace {

// The entries differ in what the screen must cope with. web recommends db and also ghost, which
// has no entry here; db is superseded by web, so cards can lead from web to db and back to web;
// cache has no sources key at all.
const char *kCatalog = R"({
  "web": {"arch": ["arm64"], "summary": "A web server", "categories": ["http", "server"],
          "description": "Pairs with the [database](launcher://db). Read [the docs](https://docs.example/web).",
          "dependencies.mandatory": [], "dependencies.recommended": ["db", "ghost"], "conflicts": [], "capabilities": [],
          "arch.specific": {"arm64": {"size": 10485760, "versions": ["1.0"], "additionalterms": {}, "sources": "https://git.example/web"}}},
  "db": {"arch": ["arm64"], "summary": "A database", "description": "Stores things.", "categories": ["storage"],
         "dependencies.mandatory": [], "dependencies.recommended": [], "conflicts": [], "capabilities": [],
         "supersededby": ["web"],
         "arch.specific": {"arm64": {"size": 2097152, "versions": ["1.0"], "additionalterms": {}, "sources": ""}}},
  "cache": {"arch": ["arm64"], "description": "No sources at all.", "categories": [],
            "dependencies.mandatory": [], "dependencies.recommended": [], "conflicts": [], "capabilities": [],
            "arch.specific": {"arm64": {"size": 1, "versions": ["1.0"], "additionalterms": {}}}}
})";

// The harness is a member, so it is built before SetUp runs; SetUp then fills the provider and
// checks that the harness came up before a test body starts.
class DetailScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests change isLocal and launcherWebBaseUrl in the global configuration, so TearDown
        // needs this copy.
        m_saved = appConfig;
        cp = ContainerProvider::instance();
        ordered_json doc = ordered_json::parse(kCatalog);
        ContainerList list;
        RegistryClient::appendCatalog(doc, list, QDateTime::currentDateTimeUtc());
        cp->loadCatalog(list);
        // The provider comes from instance() and is not built anew here, so empty lists wipe
        // whatever an earlier test reported as installed, running or in process.
        device("/orvale/_installed", "[]");
        device("/orvale/_running", "[]");
        device("/orvale/_processing", "[]");
        opened.clear();
        // Links are recorded in opened instead of starting a browser, which lets tests count them
        // and compare their targets.
        cp->openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        ASSERT_TRUE(ui.ok());
    }
    void TearDown() override { appConfig = m_saved; }

    // Hands a payload to the provider as if it had arrived on that topic. The call is direct, so
    // tests check the effect on the next line without waiting.
    void device(const char *topic, const char *payload)
    {
        cp->onMessage(QString::fromLatin1(topic), QString::fromLatin1(payload));
    }
    // Looks the entry up by name at the moment of the call and gives null when the catalog lacks
    // it. Callers dereference the result at once, so they must pass a name from kCatalog.
    ContainerPtr entry(const char *name) const
    {
        for (const ContainerPtr &e : cp->containers())
            if (e->nameOrEmpty() == QLatin1String(name))
                return e;
        return nullptr;
    }
    QColor colorOf(QQuickItem *item) const { return item->property("color").value<QColor>(); }

    ContainerProvider *cp = nullptr;
    QList<QUrl> opened;
    Harness ui;
    Configmodel m_saved;
};

TEST_F(DetailScreenTest, ShowsTheEntry)
{
    ui.open(QStringLiteral("web"));
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("detailName"))), QStringLiteral("web"));
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("detailSummary"))), QStringLiteral("A web server"));
    // The catalog gives the size in bytes: 10485760 / 1024 / 1024 = 10.
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("sizeChip"))), QStringLiteral("10 MB"));
    EXPECT_EQ(ui.find(QStringLiteral("detailPicture"))->property("source").toUrl(),
              QUrl(QStringLiteral("image://picture/web")));
    EXPECT_EQ(ui.find(QStringLiteral("detailPicture"))->property("status").toInt(),
              1); // the fallback card image is ready
    EXPECT_TRUE(ui.find(QStringLiteral("recommendedHeading")));
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("recommendedHeading"))), QStringLiteral("Recommended Containers"));
    // The supersededby key is on db, not on web, so the notice must be absent here.
    EXPECT_FALSE(ui.find(QStringLiteral("supersededNotice")));
}

TEST_F(DetailScreenTest, StartAppearsOnceInstalledAndFollowsTheDevice)
{
    ui.open(QStringLiteral("web"));
    EXPECT_FALSE(ui.find(QStringLiteral("startStopButton")));
    device("/orvale/_installed", "[\"web\"]");
    // Looked up after the installed report, since the item could not be found before it. The same
    // pointer is then read again after the running report, so the label has to change on the
    // existing button.
    QQuickItem *button = ui.find(QStringLiteral("startStopButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(ui.text(button), QStringLiteral("Start"));
    device("/orvale/_running", "[\"web\"]");
    EXPECT_EQ(ui.text(button), QStringLiteral("Stop"));
}

TEST_F(DetailScreenTest, CartControlStates)
{
    ui.open(QStringLiteral("db"));
    QQuickItem *cart = ui.find(QStringLiteral("cartControl"));
    ASSERT_TRUE(cart);
    EXPECT_EQ(ui.text(cart), QStringLiteral("Add to Cart"));
    EXPECT_EQ(colorOf(cart), appConfig.primaryBlue);
    ui.click(cart);
    EXPECT_TRUE(entry("db")->inCart);
    EXPECT_EQ(ui.text(cart), QStringLiteral("Remove from cart"));
    EXPECT_EQ(colorOf(cart), appConfig.primaryPink);
    ui.click(cart);
    EXPECT_FALSE(entry("db")->inCart);

    // Installed: grey and inert.
    device("/orvale/_installed", "[\"db\"]");
    EXPECT_EQ(ui.text(cart), QStringLiteral("Already installed"));
    EXPECT_EQ(colorOf(cart), QColor(0x61, 0x61, 0x61));
    ui.click(cart);
    EXPECT_FALSE(entry("db")->inCart);

    // Being installed: a spinner, inert.
    device("/orvale/_installed", "[]");
    device("/orvale/_processing", "[\"db:1.0\"]");
    EXPECT_EQ(ui.text(cart), QStringLiteral("Being installed"));
    EXPECT_EQ(colorOf(cart), appConfig.primaryBlueShade);
    QQuickItem *spinner = nullptr;
    for (QQuickItem *i : cart->findChildren<QQuickItem *>())
        if (i->inherits("QQuickBusyIndicator"))
            spinner = i;
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->property("running").toBool());
    ui.click(cart);
    EXPECT_FALSE(entry("db")->inCart);
}

TEST_F(DetailScreenTest, ShareCopiesTheLinkAndSaysSo)
{
    appConfig.launcherWebBaseUrl = QStringLiteral("https://launcher.example/web/");
    // The spy must exist before the click, or the notice raised by it would go uncounted.
    QSignalSpy notices(cp, &ContainerProvider::noticeRequested);
    ui.open(QStringLiteral("web"));
    ui.click(ui.find(QStringLiteral("shareButton")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://launcher.example/web/?showItem=web"));
    ASSERT_EQ(notices.count(), 1);
    // The first first() picks the recorded emission, the second its first argument, which is a
    // Notice held in a QVariant.
    EXPECT_EQ(notices.first().first().value<Notice>().text, QStringLiteral("Copied to your clipboard !"));
}

TEST_F(DetailScreenTest, CheckCodeOnlyWithSources)
{
    for (const char *name : {"db", "cache"}) {
        ui.open(QString::fromLatin1(name));
        EXPECT_FALSE(ui.find(QStringLiteral("checkCodeButton"))) << name;
    }
    ui.open(QStringLiteral("web"));
    QQuickItem *check = ui.find(QStringLiteral("checkCodeButton"));
    ASSERT_TRUE(check);
    ui.click(check);
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://git.example/web"))}));
}

// The two modes differ for web links alone: on the desktop they are underlined and open, in local
// mode they have no underline and a click opens nothing. A launcher link stacks a screen in both.
TEST_F(DetailScreenTest, DescriptionLinksOpenTheBrowserOrAStackedScreen)
{
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "desktop");
        appConfig.isLocal = local;
        opened.clear();
        ui.open(QStringLiteral("web"));
        // Measured after open(), so the checks below count just the screens that the clicks add,
        // whatever the previous round left on the stack.
        const int depth = ui.depth();
        QQuickItem *text = ui.find(QStringLiteral("descriptionText"));
        ASSERT_TRUE(text);
        const QString html = ui.text(text);
        EXPECT_EQ(html.contains(QLatin1String("text-decoration:underline")), !local);
        EXPECT_EQ(html.contains(QLatin1String("text-decoration:none")), local);

        ui.reveal(text);
        const QPointF web = ui.linkPoint(text, QStringLiteral("https://docs.example/web"));
        // A negative x ends the test here, before a click could land outside the text.
        ASSERT_GE(web.x(), 0);
        ui.clickAt(text, web);
        EXPECT_EQ(opened.size(), local ? 0 : 1);
        EXPECT_EQ(ui.depth(), depth);

        const QPointF launcher = ui.linkPoint(text, QStringLiteral("launcher://db"));
        ASSERT_GE(launcher.x(), 0);
        ui.clickAt(text, launcher);
        ui.idle();
        EXPECT_EQ(ui.depth(), depth + 1);
        EXPECT_EQ(ui.text(ui.find(QStringLiteral("detailName"))), QStringLiteral("db"));
        EXPECT_EQ(cp->selectedContainer(), QStringLiteral("db"));
    }
}

TEST_F(DetailScreenTest, RecommendedCardsOpenStackedScreensAndGoBackClosesOneAtATime)
{
    ui.open(QStringLiteral("web"));
    const int base = ui.depth();
    QQuickItem *row = ui.find(QStringLiteral("recommendedContainers"));
    ASSERT_TRUE(row);
    ui.reveal(row);

    // A name that is not in the catalog: default picture, grey inert strip, the card does nothing.
    QQuickItem *ghost = ui.find(QStringLiteral("containerCard_ghost"), row);
    ASSERT_TRUE(ghost);
    EXPECT_FALSE(ui.find(QStringLiteral("cardSummary"), ghost));
    QQuickItem *ghostStrip = ui.find(QStringLiteral("cardStrip"), ghost);
    EXPECT_EQ(colorOf(ghostStrip), QColor(0x61, 0x61, 0x61));
    EXPECT_EQ(ghostStrip->property("text").toString(), QStringLiteral("Add to Cart"));
    ui.click(ghostStrip);
    ui.clickAt(ghost, QPointF(ghost->width() / 2, 10));
    ui.idle();
    EXPECT_EQ(ui.depth(), base);

    // The db card: its strip adds to the cart without opening anything, the card opens db.
    QQuickItem *db = ui.find(QStringLiteral("containerCard_db"), row);
    ASSERT_TRUE(db);
    QQuickItem *strip = ui.find(QStringLiteral("cardStrip"), db);
    ui.click(strip);
    EXPECT_TRUE(entry("db")->inCart);
    EXPECT_EQ(strip->property("text").toString(), QStringLiteral("Remove from cart"));
    EXPECT_EQ(colorOf(strip), appConfig.primaryPink);
    ui.idle();
    EXPECT_EQ(ui.depth(), base);
    ui.clickAt(db, QPointF(db->width() / 2, 10));
    ui.idle();
    ASSERT_EQ(ui.depth(), base + 1);
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("detailName"))), QStringLiteral("db"));

    // db is superseded by web: its notice lists web; that card stacks a third screen.
    QQuickItem *notice = ui.find(QStringLiteral("supersededNotice"));
    ASSERT_TRUE(notice);
    QQuickItem *webCard = ui.find(QStringLiteral("containerCard_web"), notice);
    ASSERT_TRUE(webCard);
    ui.reveal(webCard);
    ui.clickAt(webCard, QPointF(webCard->width() / 2, 10));
    ui.idle();
    ASSERT_EQ(ui.depth(), base + 2);
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("detailName"))), QStringLiteral("web"));

    for (const char *below : {"db", "web"}) {
        ui.click(ui.find(QStringLiteral("goBackButton")));
        ui.idle();
        EXPECT_EQ(ui.text(ui.find(QStringLiteral("detailName"))), QLatin1String(below));
        // Back on top, the screen's buttons act on its own container again.
        EXPECT_EQ(cp->selectedContainer(), QLatin1String(below));
    }
    EXPECT_EQ(ui.depth(), base);
    ui.click(ui.find(QStringLiteral("goBackButton")));
    ui.idle();
    EXPECT_EQ(ui.depth(), base - 1);
}

TEST_F(DetailScreenTest, UnknownContainerShowsItsNameAndNoCatalogParts)
{
    ui.open(QStringLiteral("nowhere"));
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("detailName"))), QStringLiteral("nowhere"));
    EXPECT_EQ(ui.text(ui.find(QStringLiteral("descriptionText"))),
              QStringLiteral("This container is not in the catalog."));
    EXPECT_FALSE(ui.find(QStringLiteral("sizeRow")));
    EXPECT_FALSE(ui.find(QStringLiteral("shareButton")));
    EXPECT_FALSE(ui.find(QStringLiteral("recommendedHeading")));
    QQuickItem *cart = ui.find(QStringLiteral("cartControl"));
    EXPECT_EQ(colorOf(cart), QColor(0x61, 0x61, 0x61));
    // Installed on the device although not in the catalog: it can still be started.
    device("/orvale/_installed", "[\"nowhere\"]");
    EXPECT_EQ(ui.text(cart), QStringLiteral("Already installed"));
    EXPECT_TRUE(ui.find(QStringLiteral("startStopButton")));
}

} // namespace

TEST_F(DetailScreenTest, TheViewApiChoiceIsAllAgainAfterARedraw)
{
    device("/orvale/_installed", "[\"web\"]");
    device("/orvale/_apidocs/web", R"({"REST": "# REST", "MQTT": "topics"})");
    ui.open(QStringLiteral("web"));
    QQuickItem *control = ui.find(QStringLiteral("viewApiControl"));
    ASSERT_TRUE(control);
    ASSERT_TRUE(QMetaObject::invokeMethod(control, "choose", Q_ARG(QVariant, 2)));
    EXPECT_EQ(control->property("selected").toString(), "MQTT");
    device("/orvale/_running", "[\"web\"]");
    EXPECT_EQ(control->property("selected").toString(), "all");
}
