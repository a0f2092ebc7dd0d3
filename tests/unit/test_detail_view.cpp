#include "catalog/RegistryClient.h"
#include "config/ConfigModel.h"
#include "screens/detail/ContainerCardsModel.h"
#include "screens/detail/DetailView.h"
#include "state/ContainerProvider.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QColor kGrey(0x61, 0x61, 0x61);

// WCAG 2 contrast of two opaque colours.
double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Sizes: 10 MiB on arm64, 20 MiB on amd64.
const char *kCatalog = R"({
  "web": {"arch": ["arm64", "amd64"], "summary": "A web server", "categories": ["http", "server"],
          "description": "# Web\n{% if 'db' in installed %}Uses the [db](launcher://db).{% else %}Needs a database.{% endif %} See https://docs.example/web",
          "dependencies.mandatory": [], "dependencies.recommended": ["db", "ghost"], "conflicts": [], "capabilities": [],
          "supersededby": ["web2"],
          "arch.specific": {"arm64": {"size": 10485760, "versions": ["1.0"], "additionalterms": {}, "sources": "https://git.example/web"},
                            "amd64": {"size": 20971520, "versions": ["1.0"], "additionalterms": {}, "sources": ""}}},
  "db": {"arch": ["arm64"], "summary": "First db", "description": "db", "categories": [],
         "dependencies.mandatory": [], "dependencies.recommended": [], "conflicts": [], "capabilities": [],
         "arch.specific": {"arm64": {"size": 1, "versions": ["1.0"], "additionalterms": {}}}},
  "web2": {"arch": ["arm64"], "description": "{% if %}", "categories": [],
           "dependencies.mandatory": [], "dependencies.recommended": [], "conflicts": [], "capabilities": [],
           "arch.specific": {"arm64": {"size": 1, "versions": ["1.0"], "additionalterms": {}}}}
})";

// The ordered JSON type keeps the key order of the text, so kCatalog gives web, db and web2 at
// indexes 0, 1 and 2. Tests below index containers() on that basis.
ContainerList parseCatalog(const char *json)
{
    ordered_json doc = ordered_json::parse(json);
    ContainerList out;
    RegistryClient::appendCatalog(doc, out, QDateTime::currentDateTimeUtc());
    return out;
}

// Reduces rendered HTML to its visible text, so a check on wording does not depend on the markup
// around it.
QString plain(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().trimmed();
}

class DetailViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests change isLocal and launcherWebBaseUrl in this global, so it is copied here and put
        // back in TearDown.
        m_saved = appConfig;
        provider.loadCatalog(parseCatalog(kCatalog));
        // Records the URL and reports success, so no browser starts during a test.
        provider.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
    }
    void TearDown() override { appConfig = m_saved; }

    // A view made as QML makes it: the entry is the selected container when the screen is created.
    std::unique_ptr<DetailView> open(const QString &name)
    {
        // The selection has to be set first, since the view takes its name from it during the
        // steps below. classBegin, the provider and componentComplete then follow in the order a
        // QML engine would use.
        provider.setSelectedContainer(name);
        auto view = std::make_unique<DetailView>();
        view->classBegin();
        view->setProvider(&provider);
        view->componentComplete();
        return view;
    }
    void device(const char *topic, const char *payload)
    {
        // Delivers the message straight to the provider, so tests can check its effect as soon as
        // this returns.
        provider.onMessage(QString::fromLatin1(topic), QString::fromLatin1(payload));
    }

    ContainerProvider provider{nullptr};
    QList<QUrl> opened;
    Configmodel m_saved;
};

TEST_F(DetailViewTest, TakesTheSelectedEntryOnceAndShowsItsFields)
{
    auto view = open(QStringLiteral("web"));
    EXPECT_TRUE(view->found());
    EXPECT_EQ(view->name(), QStringLiteral("web"));
    EXPECT_EQ(view->summary(), QStringLiteral("A web server"));
    EXPECT_EQ(view->categories(), QStringList({"http", "server"}));
    EXPECT_EQ(view->recommended(), QStringList({"db", "ghost"}));
    EXPECT_EQ(view->supersededBy(), QStringList({"web2"}));
    // The address is built from the name alone, even when there is no picture to show.
    EXPECT_EQ(view->pictureUrl(), QStringLiteral("image://picture/web"));
    EXPECT_FALSE(view->hasPicture());

    // Another screen changing the selection does not change this one.
    provider.setSelectedContainer(QStringLiteral("db"));
    EXPECT_EQ(view->name(), QStringLiteral("web"));
    EXPECT_EQ(view->summary(), QStringLiteral("A web server"));
    // ...until it is on top again and takes the selection back.
    view->activate();
    EXPECT_EQ(provider.selectedContainer(), QStringLiteral("web"));
}

TEST_F(DetailViewTest, SizeUsesTheDeviceArchitectureElseEveryArchitecture)
{
    auto view = open(QStringLiteral("web"));
    // With no architecture reported, the text spans the smallest and the largest size: 10485760 /
    // 1048576 = 10 and 20971520 / 1048576 = 20.
    EXPECT_EQ(view->sizeText(), QStringLiteral("10 - 20 MB"));
    EXPECT_EQ(view->sourcesUrl(), QStringLiteral("https://git.example/web")); // first architecture: arm64
    device("/orvale/_arch", "amd64");
    EXPECT_EQ(view->sizeText(), QStringLiteral("20 MB"));
    EXPECT_EQ(view->sourcesUrl(), QString()); // empty sources: no "Check Code"
    // An architecture without data gives empty texts; there is no falling back to the range or to
    // the first architecture.
    device("/orvale/_arch", "riscv");
    EXPECT_EQ(view->sizeText(), QString());
    EXPECT_EQ(view->sourcesUrl(), QString()); // no data for the device
    EXPECT_FALSE(view->checkCode());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DetailViewTest, CheckCodeOpensTheSourcesExceptInLocalMode)
{
    auto view = open(QStringLiteral("web"));
    EXPECT_TRUE(view->checkCode());
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://git.example/web"))}));
    // The entry still has its sources, but local mode opens no browser, so the count stays at one.
    appConfig.isLocal = true;
    EXPECT_FALSE(view->checkCode());
    EXPECT_EQ(opened.size(), 1);
}

// One row of device and cart state with the control it should give. installed and processing are
// message payloads, written as JSON arrays.
struct CartCase {
    const char *name;
    const char *installed;
    const char *processing;
    bool inCart;
    const char *state;
    const char *text;
    QColor color;
};

TEST_F(DetailViewTest, CartControlFollowsTheDeviceAndTheCart)
{
    const CartCase cases[] = {
        {"web", "[]", "[]", false, "add", "Add to Cart", appConfig.primaryBlue},
        {"web", "[]", "[]", true, "inCart", "Remove from cart", appConfig.primaryPink},
        {"web", "[\"web\"]", "[]", true, "installed", "Already installed", kGrey},
        {"web", "[\"web\"]", "[\"web:1.0\"]", false, "beingInstalled", "Being installed", appConfig.primaryBlueShade},
        {"web", "[\"Web\"]", "[]", false, "add", "Add to Cart", appConfig.primaryBlue},
        {"gone", "[]", "[]", false, "unavailable", "Add to Cart", kGrey},
        {"gone", "[\"gone\"]", "[]", false, "installed", "Already installed", kGrey},
        {"gone", "[]", "[\"gone:2\"]", false, "beingInstalled", "Being installed", appConfig.primaryBlueShade},
    };
    for (const CartCase &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " installed " + c.installed + " processing " + c.processing);
        device("/orvale/_installed", c.installed);
        device("/orvale/_processing", c.processing);
        for (const ContainerPtr &e : provider.containers())
            e->inCart = c.inCart && e->nameOrEmpty() == QLatin1String(c.name);
        auto view = open(QString::fromLatin1(c.name));
        EXPECT_EQ(view->cartControlStateText(), QLatin1String(c.state));
        EXPECT_EQ(view->cartText(), QLatin1String(c.text));
        EXPECT_EQ(view->cartColor(), c.color);
        // The control's text is primaryWhite; where the team picked the ground it must be readable.
        if (c.color == kGrey) {
            EXPECT_GE(contrastRatio(appConfig.primaryWhite, view->cartColor()), 4.5);
        }
    }
}

TEST_F(DetailViewTest, CartTapsAddAndRemoveButLeaveInertStatesAlone)
{
    auto view = open(QStringLiteral("db"));
    // Second key in kCatalog.
    const ContainerPtr db = provider.containers()[1];
    view->tapCart();
    EXPECT_TRUE(db->inCart);
    EXPECT_EQ(view->cartText(), QStringLiteral("Remove from cart"));
    view->tapCart();
    EXPECT_FALSE(db->inCart);

    device("/orvale/_installed", "[\"db\"]");
    view->tapCart();
    EXPECT_FALSE(db->inCart);
    // Emptied first, so that the processing list alone is what blocks the next tap.
    device("/orvale/_installed", "[]");
    device("/orvale/_processing", "[\"db\"]");
    view->tapCart();
    EXPECT_FALSE(db->inCart);

    // There is no entry to flag, so the tap must leave every cart flag clear.
    auto missing = open(QStringLiteral("ghost"));
    missing->tapCart();
    for (const ContainerPtr &e : provider.containers())
        EXPECT_FALSE(e->inCart);
}

TEST_F(DetailViewTest, StartStopAppearsOnceInstalledAndFollowsRunning)
{
    auto view = open(QStringLiteral("web"));
    // Created after open(), so it counts signals caused by the messages and not those of the
    // setup.
    QSignalSpy spy(view.get(), &DetailView::changed);
    EXPECT_FALSE(view->showStartStop());
    device("/orvale/_installed", "[\"web\"]");
    // A lower bound, as one message may raise the signal more than once.
    EXPECT_GE(spy.count(), 1);
    EXPECT_TRUE(view->showStartStop());
    EXPECT_FALSE(view->running());
    device("/orvale/_running", "[\"web\"]");
    EXPECT_TRUE(view->running());
}

TEST_F(DetailViewTest, ShareCopiesTheWebLink)
{
    // The base already ends in a slash, and the query follows it directly.
    appConfig.launcherWebBaseUrl = QStringLiteral("https://launcher.example/web/");
    auto view = open(QStringLiteral("web"));
    EXPECT_EQ(view->shareText(), QStringLiteral("https://launcher.example/web/?showItem=web"));
    ASSERT_TRUE(view->share());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://launcher.example/web/?showItem=web"));
}

TEST_F(DetailViewTest, LinksOpenContainersOrTheBrowser)
{
    struct LinkCase {
        const char *link;
        bool local;
        bool opensScreen;
        const char *selected; // selection afterwards
        const char *browser;  // URL handed to the browser, "" for none
    };
    const LinkCase cases[] = {
        {"launcher://db", false, true, "db", ""},
        {"LAUNCHER://Orvale-DB", false, true, "orvale-db", ""},
        {"launcher://db", true, true, "db", ""},
        {"launcher://", false, false, "web", ""},
        {"https://docs.example/web", false, false, "web", "https://docs.example/web"},
        {"https://docs.example/web", true, false, "web", ""},
        // Schemes the desktop would hand to other programs: shown as text, never opened.
        {"file:///etc/passwd", false, false, "web", ""},
        {"file:///etc/hostname", false, false, "web", ""},
        {"smb://127.0.0.1/share", false, false, "web", ""},
        {"javascript:alert(1)", false, false, "web", ""},
        {"apt:sl", false, false, "web", ""},
        {"mailto:x@example.org?attach=/etc/passwd", false, false, "web", ""},
        {"mailto:x@example.org?subject=Hi", false, false, "web", "mailto:x@example.org?subject=Hi"},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(std::string(c.link) + (c.local ? " local" : ""));
        appConfig.isLocal = c.local;
        opened.clear();
        auto view = open(QStringLiteral("web"));
        EXPECT_EQ(view->followLink(QString::fromLatin1(c.link)), c.opensScreen);
        EXPECT_EQ(provider.selectedContainer(), QLatin1String(c.selected));
        EXPECT_EQ(opened.isEmpty() ? QString() : opened.first().toString(), QLatin1String(c.browser));
    }
}

TEST_F(DetailViewTest, DescriptionIsRenderedWithTheDeviceState)
{
    auto view = open(QStringLiteral("web"));
    // db is not installed yet, so the template takes its else branch, and the one link left is the
    // bare web address, which must come out underlined.
    EXPECT_TRUE(plain(view->descriptionHtml()).contains(QStringLiteral("Needs a database.")));
    EXPECT_TRUE(view->descriptionHtml().contains(QStringLiteral("text-decoration:underline")));
    // The open view renders again with the new list: the condition now holds and the db link
    // appears.
    device("/orvale/_installed", "[\"db\"]");
    EXPECT_TRUE(plain(view->descriptionHtml()).contains(QStringLiteral("Uses the db.")));
    EXPECT_TRUE(view->descriptionHtml().contains(QStringLiteral("href=\"launcher://db\"")));

    appConfig.isLocal = true;
    auto local = open(QStringLiteral("web"));
    // db is still installed, so this text holds both the container link and the web address, and
    // neither may be underlined in local mode.
    EXPECT_TRUE(local->descriptionHtml().contains(QStringLiteral("text-decoration:none")));
    EXPECT_FALSE(local->descriptionHtml().contains(QStringLiteral("text-decoration:underline")));
}

TEST_F(DetailViewTest, BrokenTemplateShowsTheDescriptionUnrendered)
{
    // The if tag lacks its condition, so rendering fails and the source text is shown as it is.
    auto view = open(QStringLiteral("web2"));
    EXPECT_EQ(plain(view->descriptionHtml()), QStringLiteral("{% if %}"));
}

TEST_F(DetailViewTest, UnknownNameShowsWhatIsKnownAndPicksTheEntryUpLater)
{
    provider.loadCatalog({});
    auto view = open(QStringLiteral("db"));
    EXPECT_FALSE(view->found());
    EXPECT_EQ(view->name(), QStringLiteral("db"));
    EXPECT_EQ(view->cartControlStateText(), QStringLiteral("unavailable"));
    EXPECT_EQ(view->sizeText(), QString());
    EXPECT_TRUE(view->descriptionHtml().isEmpty());
    EXPECT_TRUE(view->recommended().isEmpty());

    provider.loadCatalog(parseCatalog(kCatalog));
    EXPECT_TRUE(view->found());
    EXPECT_EQ(view->summary(), QStringLiteral("First db"));
    EXPECT_EQ(view->cartControlStateText(), QStringLiteral("add"));
}

// Gives the card tests a suite name of their own with the same fixture.
class CardsTest : public DetailViewTest {};

TEST_F(CardsTest, OneCardPerNameWithTheFirstEntryOfThatName)
{
    const char *dup = R"({
      "a": {"arch": [], "summary": "first", "description": "", "categories": [], "dependencies.mandatory": [],
            "dependencies.recommended": [], "conflicts": [], "capabilities": []},
      "b": {"arch": [], "summary": "other", "description": "", "categories": [], "dependencies.mandatory": [],
            "dependencies.recommended": [], "conflicts": [], "capabilities": []}
    })";
    ContainerList list = parseCatalog(dup);
    ContainerList second = parseCatalog(dup);
    // The duplicate comes from a second parse, so it is a separate object with its own summary.
    // The list becomes a, b, a, and the card for a must show the first.
    second[0]->summary = QStringLiteral("second");
    list.push_back(second[0]);
    provider.loadCatalog(list);

    ContainerCardsModel cards;
    // Watches the model's signals and indexes while the test drives it, and aborts on a violation.
    QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::Fatal);
    cards.setProvider(&provider);
    // One row per requested name, in this order, whether or not the catalog has it.
    cards.setNames({"a", "ghost", "b"});
    ASSERT_EQ(cards.rowCount(), 3);
    EXPECT_EQ(cards.get(0).value("summary").toString(), QStringLiteral("first"));

    const QVariantMap ghost = cards.get(1);
    EXPECT_EQ(ghost.value("name").toString(), QStringLiteral("ghost"));
    // A missing entry keeps its row, with a name and a picture address, but its summary is empty
    // and its strip is grey.
    EXPECT_FALSE(ghost.value("found").toBool());
    EXPECT_EQ(ghost.value("summary").toString(), QString());
    EXPECT_EQ(ghost.value("picture").toString(), QStringLiteral("image://picture/ghost"));
    EXPECT_EQ(ghost.value("stripText").toString(), QStringLiteral("Add to Cart"));
    EXPECT_EQ(ghost.value("stripColor").value<QColor>(), kGrey);
    // Neither opening the card nor tapping its strip may react, so the selection stays empty.
    EXPECT_FALSE(cards.openCard(1));
    cards.tapStrip(1);
    EXPECT_EQ(provider.selectedContainer(), QString());
}

TEST_F(CardsTest, StripFollowsTheCartAndInstallationButNotInstalled)
{
    ContainerCardsModel cards;
    QAbstractItemModelTester tester(&cards, QAbstractItemModelTester::FailureReportingMode::Fatal);
    cards.setProvider(&provider);
    cards.setNames({"db", "web2"});
    // Both spies start after setNames, so filling the rows is not counted.
    QSignalSpy reset(&cards, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&cards, &QAbstractItemModel::dataChanged);

    // Unlike the cart button of the detail screen, the strip ignores installation: db is installed
    // and still offers Add to Cart in blue.
    device("/orvale/_installed", "[\"db\"]");
    EXPECT_EQ(cards.get(0).value("stripText").toString(), QStringLiteral("Add to Cart"));
    EXPECT_EQ(cards.get(0).value("stripColor").value<QColor>(), appConfig.primaryBlue);

    // Row 1 is web2, which is third in the catalog and so at index 2 of containers().
    cards.tapStrip(1);
    EXPECT_TRUE(provider.containers()[2]->inCart);
    EXPECT_EQ(cards.get(1).value("stripText").toString(), QStringLiteral("Remove from cart"));
    EXPECT_EQ(cards.get(1).value("stripColor").value<QColor>(), appConfig.primaryPink);
    cards.tapStrip(1);
    EXPECT_FALSE(provider.containers()[2]->inCart);

    // The version after the colon is ignored when the name is matched, and a tap in this state
    // changes nothing.
    device("/orvale/_processing", "[\"web2:1.0\"]");
    EXPECT_EQ(cards.get(1).value("stripState").toString(), QStringLiteral("beingInstalled"));
    EXPECT_EQ(cards.get(1).value("stripText").toString(), QStringLiteral("Being installed"));
    cards.tapStrip(1);
    EXPECT_FALSE(provider.containers()[2]->inCart);

    // The rows stay; views keep their delegates and scroll position.
    EXPECT_EQ(reset.count(), 0);
    // The web2 strip alone changed three times: added to the cart, removed, being installed.
    EXPECT_GE(changed.count(), 3);

    // Opening a card selects its container in the provider, which is where a detail screen takes
    // its name from.
    EXPECT_TRUE(cards.openCard(0));
    EXPECT_EQ(provider.selectedContainer(), QStringLiteral("db"));
}

} // namespace

namespace {

TEST(DetailViewHostile, CheckCodeAndDescriptionFollowTheLinkRule)
{
    const Configmodel saved = appConfig;
    appConfig.isLocal = false;
    ContainerProvider provider{nullptr};
    QList<QUrl> opened;
    provider.openUrl = [&](const QUrl &url) {
        opened << url;
        return true;
    };
    provider.loadCatalog(parseCatalog(R"({
      "evil": {"arch": ["arm64"], "categories": [], "dependencies.mandatory": [], "dependencies.recommended": [],
               "conflicts": [], "capabilities": [],
               "description": "[a](file:///etc/passwd) ![s](file:///tmp/secret.png) ![b](http://127.0.0.1:9/beacon.png) <img src=\"file:///tmp/x.png\">",
               "arch.specific": {"arm64": {"size": 1, "versions": ["1.0"], "additionalterms": {}, "sources": "file:///etc/passwd"}}}
    })"));
    provider.setSelectedContainer(QStringLiteral("evil"));
    DetailView view;
    view.classBegin();
    view.setProvider(&provider);
    view.componentComplete();
    EXPECT_FALSE(view.checkCode());
    EXPECT_TRUE(opened.isEmpty());
    const QString html = view.descriptionHtml();
    EXPECT_FALSE(html.contains(QStringLiteral("href=\""))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("src=\""))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
    EXPECT_EQ(plain(html), QStringLiteral("a s b <img src=\"file:///tmp/x.png\">"));
    appConfig = saved;
}

} // namespace
