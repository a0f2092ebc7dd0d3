// Cart rules and the install list, over catalogs parsed by the real loader.
#include "CatalogEntries.h"

#include "catalog/LicenseTerms.h"
#include "device/ContainerService.h"
#include "state/ContainerProvider.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace catalog_test;

namespace {

// Drives a provider without a broker: device state comes in through onMessage as topic and
// payload. The service is declared first because the provider holds its address, so it is built
// earlier and destroyed later.
class CartTest : public ::testing::Test {
protected:
    ContainerService service;
    ContainerProvider cp{&service};

    void load(ordered_json document) { cp.loadCatalog(parse(std::move(document))); }
    void device(const QString &topic, const QString &payload) { cp.onMessage(topic, payload); }
    // Gives the first entry of that name, or null when there is none. The tests dereference the
    // result at once, so they may ask only for names they loaded.
    ContainerPtr find(const QString &name)
    {
        for (const auto &e : cp.containers())
            if (e->nameOrEmpty() == name)
                return e;
        return nullptr;
    }
    // Reads the flags in catalog order, not in the order of adding, and lists a name once per
    // copy.
    QStringList inCart()
    {
        QStringList out;
        for (const auto &e : cp.containers())
            if (e->inCart)
                out << e->nameOrEmpty();
        return out;
    }
};

// The dot is part of one flat key, not a nested object. The result goes to entry() as its extra
// fields.
ordered_json deps(std::vector<std::string> mandatory)
{
    return {{"dependencies.mandatory", mandatory}};
}

} // namespace

TEST_F(CartTest, AddToCartMatchesTrimmedLowerCaseAndFollowsDependencyCycles)
{
    // A needs B and B needs "a", so following dependencies has to match without regard to case and
    // stop at an entry it has already taken.
    load({{"foo", entry({{"arm64", true}})},
          {"A", entry({{"arm64", true}}, deps({"B"}))},
          {"B", entry({{"arm64", true}}, deps({"a"}))}});
    QSignalSpy spy(&cp, &ContainerProvider::changed);
    cp.addToCart(QStringLiteral(" Foo "));
    EXPECT_EQ(inCart(), QStringList{"foo"});
    cp.addToCart(QStringLiteral("A"));
    EXPECT_EQ(inCart(), (QStringList{"foo", "A", "B"}));
    EXPECT_GE(spy.count(), 2);

    // Only the named entry goes: B came in through A and still remains after A has left.
    cp.removeFromCartByName(QStringLiteral("a"));
    EXPECT_EQ(inCart(), (QStringList{"foo", "B"})); // the dependency stays
    EXPECT_EQ(names(cp.cart()), (QStringList{"foo", "B"}));
}

TEST_F(CartTest, SelectedVersionFollowsTheDeviceVersion)
{
    // With the device at 2.1, "exact" offers that version and gets it. "other" offers 2.0 and 2.2,
    // and falls back to "latest" rather than to the nearest number.
    load({{"exact", entry({{"arm64", true, {"2.0", "2.1"}}})},
          {"other", entry({{"arm64", true, {"2.0", "2.2"}}})},
          {"there", entry({{"arm64", true}})}});
    device("/orvale/_version", "2.1");
    // Has to arrive before the adds, because the installed state is checked when a container is
    // put into the cart.
    device("/orvale/_installed", "[\"there\"]");
    for (const char *n : {"exact", "other", "there"})
        cp.addToCart(n);
    EXPECT_EQ(find("exact")->selectedVersion.value_or(""), "2.1");
    EXPECT_EQ(find("other")->selectedVersion.value_or(""), "latest");
    EXPECT_FALSE(find("there")->inCart); // installed containers never enter the cart

    cp.clearCart();
    EXPECT_TRUE(inCart().isEmpty());
    EXPECT_FALSE(find("exact")->selectedVersion.has_value());
}

TEST_F(CartTest, InstallListOrder)
{
    struct Case {
        const char *label;
        ordered_json catalog;
        std::vector<std::pair<std::string, std::string>> cartVersions; // added in this order, then version set
        QStringList installed;
        QStringList expected;
    };
    // An expected item reads name:version, dependencies first. In the first case B is only pulled
    // in by A and is listed with the device's 3.0, although its entry offers just 1.0. In the
    // second, B was added by itself and keeps the chosen 1.5.
    const std::vector<Case> cases = {
        {"dependency after its dependant in catalog order",
         {{"A", entry({{"arm64", true, {"1.0"}}}, deps({"B"}))}, {"B", entry({{"arm64", true, {"1.0"}}})}},
         {{"A", "1.0"}},
         {},
         {"B:3.0", "A:1.0"}},
        {"dependency before its dependant keeps its own item",
         {{"B", entry({{"arm64", true, {"1.5"}}})}, {"A", entry({{"arm64", true, {"1.0"}}}, deps({"B"}))}},
         {{"B", "1.5"}, {"A", "1.0"}},
         {},
         {"B:1.5", "A:1.0"}},
        {"installed dependency is not listed",
         {{"A", entry({{"arm64", true, {"1.0"}}}, deps({"B"}))}, {"B", entry({{"arm64", true}})}},
         {{"A", "1.0"}},
         {"B"},
         {"A:1.0"}},
        {"dependency outside the catalog is requested",
         {{"A", entry({{"arm64", true, {"1.0"}}}, deps({"ghost"}))}},
         {{"A", "1.0"}},
         {},
         {"ghost:3.0", "A:1.0"}},
        // "b" is installed under the catalog's spelling "B"; the missing "ghost" after it is still listed.
        {"each dependency judged on its own",
         {{"A", entry({{"arm64", true, {"1.0"}}}, deps({"b", "ghost"}))}, {"B", entry({{"arm64", true}})}},
         {{"A", "1.0"}},
         {"B"},
         {"ghost:3.0", "A:1.0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        load(c.catalog);
        device("/orvale/_version", "3.0");
        device("/orvale/_arch", "arm64");
        // The list is sent even when it is empty, because the cases share one provider: the third
        // reports B as installed, and the fourth must not inherit that.
        ordered_json installed = ordered_json::array();
        for (const QString &n : c.installed)
            installed.push_back(n.toStdString());
        device("/orvale/_installed", QString::fromStdString(installed.dump()));
        for (const auto &[name, version] : c.cartVersions)
            cp.addToCart(QString::fromStdString(name));
        cp.refreshCart();
        // addToCart picks a version itself, so the wanted ones are set only after the adds; set
        // earlier, they would be replaced by that choice.
        for (const auto &[name, version] : c.cartVersions)
            cp.setCartVersion(QString::fromStdString(name), QString::fromStdString(version));
        const auto plan = cp.planInstall();
        EXPECT_EQ(plan.error, "");
        EXPECT_EQ(plan.items, c.expected);
        // Empties the cart for the next case, since planning leaves it as it is.
        cp.clearCart();
    }
}

TEST_F(CartTest, ANameFromTwoRegistriesActsOnEveryCopy)
{
    // One JSON object cannot hold the key "dup" twice, so the second copy is parsed separately and
    // appended.
    ContainerList both =
        parse({{"dup", entry({{"arm64", true, {"1.0", "2.0"}}})}, {"other", entry({{"arm64", true}})}});
    for (const ContainerPtr &e : parse({{"dup", entry({{"arm64", true, {"1.0", "2.0"}}})}}))
        both.push_back(e);
    cp.loadCatalog(both);
    device("/orvale/_arch", "arm64");
    cp.addToCart("dup");
    cp.addToCart("other");
    // A single add has marked both copies, and catalog order puts "other" between them.
    ASSERT_EQ(inCart(), (QStringList{"dup", "other", "dup"}));

    cp.setCartVersion("dup", "2.0");
    for (const auto &e : cp.containers()) {
        if (e->nameOrEmpty() == "dup") {
            EXPECT_EQ(e->selectedVersion, QStringLiteral("2.0"));
        }
    }

    // Created after the adds, so that only the removal can account for the signal counted below.
    QSignalSpy changed(&cp, &ContainerProvider::changed);
    cp.removeFromCartByName("dup");
    EXPECT_EQ(inCart(), QStringList{"other"});
    // The plan must lose both copies too. Only the prefix is compared, because no device version
    // was reported in this test.
    const QStringList items = cp.planInstall().items;
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items.first().startsWith("other:")) << items.first().toStdString();
    EXPECT_GE(changed.count(), 1);
}

TEST_F(CartTest, UnsupportedDependencyStopsTheInstallation)
{
    // A is fine by itself; it is the dependency that needs "gpu", while the device reports only
    // "camera".
    load({{"A", entry({{"arm64", true}}, deps({"gpuonly"}))},
          {"gpuonly", entry({{"arm64", true}}, {{"capabilities", {"gpu"}}})}});
    device("/orvale/_arch", "arm64");
    device("/orvale/_capabilities", "[\"camera\"]");
    // Adding still pulls in "gpuonly": the missing capability stops the installation later, not
    // the add.
    cp.addToCart("A");
    cp.refreshCart();
    QSignalSpy notices(&cp, &ContainerProvider::noticeRequested);
    QSignalSpy dialog(&cp, &ContainerProvider::additionalLicenseRequested);
    cp.onInstall();
    // Asserted rather than expected, because the next line indexes the first signal and would read
    // past an empty spy.
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].value<Notice>().text, "A depend on gpuonly which isn't supported by the device.");
    EXPECT_EQ(dialog.count(), 0);
    EXPECT_EQ(inCart(), (QStringList{"A", "gpuonly"})); // nothing changed
}

TEST_F(CartTest, TermsAreAskedAndDismissKeepsTheCart)
{
    ordered_json cam = entry({{"arm64", true}});
    // Terms sit below the architecture as heading and address, so they concern this container only
    // on arm64.
    cam["arch.specific"]["arm64"]["additionalterms"] = {{"licence A", "http://x/a"}, {"licence B", "http://x/b"}};
    load({{"cam", cam}, {"plain", entry({{"arm64", true}})}});
    device("/orvale/_arch", "arm64");
    cp.addToCart("cam");
    cp.addToCart("plain");
    cp.refreshCart();
    QSignalSpy dialog(&cp, &ContainerProvider::additionalLicenseRequested);
    QSignalSpy notices(&cp, &ContainerProvider::noticeRequested);
    cp.onInstall();
    ASSERT_EQ(dialog.count(), 1);
    // The signal carries a list of maps with "title" and "url". "plain" has no terms and adds
    // nothing, which leaves the two of "cam".
    const QVariantList terms = dialog[0][0].toList();
    ASSERT_EQ(terms.size(), 2);
    EXPECT_EQ(terms[0].toMap()["title"].toString(), "cam requires licence A");
    EXPECT_EQ(terms[1].toMap()["url"].toString(), "http://x/b");

    // Refusing ends the attempt. The spy has been listening since before onInstall, so a count of
    // one also shows that the open question raised no notice.
    cp.answerAdditionalLicense(false);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].value<Notice>().text, "Additional terms not accepted.");
    EXPECT_EQ(inCart(), (QStringList{"cam", "plain"}));
}

// The successful road (cart cleared, "Initiated installation of N container(s).", the home reset)
// needs a broker: see the provider and install-road integration tests.
TEST_F(CartTest, AnInstallThatCannotLeaveKeepsTheCartAndSaysWhy)
{
    load({{"A", entry({{"arm64", true, {"1.0"}}}, deps({"B"}))},
          {"B", entry({{"arm64", true}})},
          {"gpuonly", entry({{"arm64", true}}, {{"capabilities", {"gpu"}}})}});
    device("/orvale/_arch", "arm64");
    device("/orvale/_version", "3.0");
    device("/orvale/_capabilities", "[\"camera\"]");
    struct Case {
        const char *add;
        // The cart expected after the attempt. "A" brings B along, so two names must survive the
        // failure.
        QStringList cart;
        QString text;
    };
    const Case cases[] = {
        // Installable, but there is no link to the device: nothing left, so nothing is claimed.
        {"A", {"A", "B"}, "The device is not connected. Nothing was installed."},
        // Everything in the cart is passed over: an empty list is not an installation.
        {"gpuonly", {"gpuonly"}, "None of the containers in the cart can be installed on this device."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.add);
        // A failed installation keeps the cart, so without this the second case would still hold A
        // and B.
        cp.clearCart();
        cp.addToCart(c.add);
        cp.refreshCart();
        QSignalSpy notices(&cp, &ContainerProvider::noticeRequested);
        QSignalSpy reset(&cp, &ContainerProvider::homeResetRequested);
        cp.onInstall();
        EXPECT_EQ(inCart(), c.cart);
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices[0][0].value<Notice>().text, c.text);
        EXPECT_EQ(notices[0][0].value<Notice>().kind, Notice::Kind::Error);
        // Runs the event loop for up to 1.5 seconds, which also catches a reset sent late by a
        // timer. Both cases wait the full time when they pass.
        EXPECT_FALSE(reset.wait(1500));
    }
}

TEST(LicenseTerms, TransformMergesEqualHeadingsInFirstPlace)
{
    const std::vector<TermMap> terms = {
        {"cam", {{"licence A", "u1"}, {"licence B", "u2"}}},
        {"base", {{"licence A", "u3"}}},
        {"cam", {{"licence A", "u4"}, {"licence B", "u2"}}},
        {"empty", {}},
    };
    // Five pairs become three rows. "cam requires licence A" is met with u1 and again with u4: it
    // keeps its first place but takes the later address. The entry without terms adds no row.
    const auto table = transformTerms(terms);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0], std::make_pair(QString("cam requires licence A"), QString("u4")));
    EXPECT_EQ(table[1].first, "cam requires licence B");
    EXPECT_EQ(table[2].first, "base requires licence A");
}
