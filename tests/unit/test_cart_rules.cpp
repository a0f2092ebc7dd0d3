// The cart screen's rules over rows of the real cart model, and its size table.
#include "test_container_provider_support.h"

#include "device/ContainerService.h"
#include "screens/cart/CartRules.h"
#include "screens/cart/LicenseContent.h"
#include "state/ContainerProvider.h"

#include <gtest/gtest.h>

using namespace provider_test;

namespace {

// Feeds the rules with plain rows taken from the cart model, so they are tested without a backend
// object between them and the provider.
class CartRulesTest : public ::testing::Test {
protected:
    ContainerService service;
    ContainerProvider cp{&service};

    void load(ordered_json document) { cp.loadCatalog(parse(std::move(document))); }
    void device(const QString &topic, const QString &payload) { cp.onMessage(topic, payload); }
    // What the cart screen reads after opening: status evaluated, then the rows.
    QVariantList openCart()
    {
        // Refresh and status evaluation come before the first row is read, because the rows carry
        // their results. A test that changes the cart later has to call this again for fresh rows.
        cp.refreshCart();
        cp.updateContainerStatus();
        QVariantList rows;
        for (int i = 0; i < cp.cartModel()->count(); ++i)
            rows << cp.cartModel()->get(i);
        return rows;
    }
    // An unknown name gives an empty map, not a failure, so a misspelt name shows up only in the
    // checks made on the row.
    QVariantMap row(const QVariantList &rows, const QString &name)
    {
        for (const QVariant &r : rows)
            if (r.toMap().value("name").toString() == name)
                return r.toMap();
        return {};
    }
    // Puts the decision together as the install button needs it: canInstall judges the rows, and
    // its result is just one input of checkInstallSanity beside the architectures and the login.
    bool button(const QVariantList &rows)
    {
        return CartRules::checkInstallSanity(CartRules::canInstall(rows), rows, cp.architectureFilter(),
                                             cp.authenticated());
    }
};

// Builds an arm64 entry that differs only in its public flag, which may be absent, and in the
// names it conflicts with.
ordered_json conflicting(std::optional<bool> isPublic, std::vector<std::string> conflicts)
{
    return entry({{"arm64", isPublic}}, {{"conflicts", conflicts}});
}

} // namespace

TEST(CartLayout, SizesFollowTheWindow)
{
    struct Case {
        qreal w;
        qreal panel;
        qreal ratio;
        qreal dialog;
    };
    // Each limit is tested from both sides. The dialog, for example, takes 0.6 of the width at
    // 1201 and 0.7 at 1200, so the limit falls into the narrower band. The grid ratio stays at 1.2
    // down to 511 and shrinks from 510.
    const Case cases[] = {
        {1351, 0.5, 1.2, 0.6}, {1350, 0.6, 1.2, 0.6}, {1201, 0.6, 1.2, 0.6}, {1200, 0.6, 1.2, 0.7},
        {1101, 0.6, 1.2, 0.7}, {1100, 0.7, 1.2, 0.7}, {951, 0.7, 1.2, 0.7},  {950, 0.7, 1.2, 0.8},
        {901, 0.7, 1.2, 0.8},  {900, 0.8, 1.2, 0.8},  {801, 0.8, 1.2, 0.8},  {800, 0.8, 1.2, 0.9},
        {751, 0.8, 1.2, 0.9},  {750, 0.9, 1.2, 0.9},  {511, 0.9, 1.2, 0.9},  {510, 0.9, 0.8, 0.9},
        {461, 0.9, 0.8, 0.9},  {460, 0.9, 0.65, 0.9}, {381, 0.9, 0.65, 0.9}, {380, 0.9, 0.55, 0.9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_DOUBLE_EQ(CartRules::panelWidth(c.w), c.panel * c.w);
        EXPECT_DOUBLE_EQ(CartRules::gridRatio(c.w), c.ratio);
        EXPECT_DOUBLE_EQ(CartRules::termsDialogWidth(c.w), c.dialog * c.w);
    }
    // Unlike the limits in the table, 650 belongs to the wider side.
    EXPECT_FALSE(CartRules::wideList(649));
    EXPECT_TRUE(CartRules::wideList(650));
    EXPECT_FALSE(CartRules::rowDetails(510));
    EXPECT_TRUE(CartRules::rowDetails(511));
    EXPECT_DOUBLE_EQ(CartRules::panelHeight(600), 480);
    // Computed rather than written out, since 0.7 * 599 is not a whole number; at 600 the share is
    // 0.8.
    EXPECT_DOUBLE_EQ(CartRules::panelHeight(599), 0.7 * 599);
}

TEST_F(CartRulesTest, InstallButtonCases)
{
    struct Case {
        const char *what;
        bool authenticated;
        bool archKnown;
        // Three states: public, private, and no flag in the catalog at all. The last two differ in
        // the cases with a login and a conflict.
        std::optional<bool> isPublic;
        bool conflict;
        bool enabled;
        QStringList tooltip;
    };
    const QString notAuth = QStringLiteral("• The device isn't authenticated to install containers.");
    const QString conflictLine = QStringLiteral("• a conflicts with installed package old");
    // Button and tooltip are judged apart: the first case is enabled although its tooltip reports
    // the missing login. In the last case no architecture was reported, so even a public entry
    // without conflicts stays disabled.
    const Case cases[] = {
        {"private, installable, not logged in: canInstall", false, true, false, false, true, {notAuth}},
        {"private with a conflict, not logged in", false, true, false, true, false, {notAuth, conflictLine}},
        {"public with a conflict, not logged in", false, true, true, true, true, {notAuth, conflictLine}},
        {"logged in, the only entry in conflict", true, true, false, true, true, {conflictLine}},
        {"logged in, no public flag, in conflict", true, true, std::nullopt, true, false, {conflictLine}},
        {"architecture unknown, public",
         true,
         false,
         true,
         false,
         false,
         {QStringLiteral("• a is not compatible with your device.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new provider per case keeps an architecture or installed list reported in one case
        // from reaching the next.
        ContainerService s;
        ContainerProvider p(&s);
        p.loadCatalog(parse({{"a", conflicting(c.isPublic, {"old"})}, {"old", entry({{"arm64", true}})}}));
        if (c.archKnown)
            p.onMessage("/orvale/_arch", "arm64");
        // The conflict is declared in each case but takes effect only when "old" is reported as
        // installed, since "old" is not put into the cart.
        if (c.conflict)
            p.onMessage("/orvale/_installed", R"(["old"])");
        p.onMessage("/orvale/_authenticate",
                    c.authenticated ? R"({"authenticated": true})" : R"({"authenticated": false})");
        p.addToCart("a");
        // Both steps are done by hand here because this test reads the model directly and not
        // through openCart().
        p.refreshCart();
        p.updateContainerStatus();
        // "old" stays outside the cart, so row 0 is the whole cart and the list has exactly one
        // element.
        const QVariantList rows{p.cartModel()->get(0)};
        EXPECT_EQ(
            CartRules::checkInstallSanity(CartRules::canInstall(rows), rows, p.architectureFilter(), p.authenticated()),
            c.enabled);
        EXPECT_EQ(CartRules::installTooltipLines(p.authenticated(), rows), c.tooltip);
    }
}

TEST_F(CartRulesTest, EmptyCartDisablesInstall)
{
    load({{"a", entry({{"arm64", true}})}});
    device("/orvale/_arch", "arm64");
    device("/orvale/_authenticate", R"({"authenticated": true})");
    // "a" is in the catalog but was not added. With architecture and login in place, the lack of
    // rows is the only thing left to disable the button.
    const QVariantList rows = openCart();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_FALSE(button(rows));
}

TEST_F(CartRulesTest, WarningLinesListOwnStateThenEveryProblemOfTheCart)
{
    load({{"A", conflicting(true, {"B"})},
          {"B", entry({{"arm64", true}})},
          {"cam", entry({{"arm64", true}}, {{"capabilities", {"gpu", "camera"}}})},
          {"done", entry({{"arm64", true}})}});
    device("/orvale/_arch", "arm64");
    device("/orvale/_capabilities", R"(["serial", "can"])");
    // The adds come before the installed list, because an installed container is refused by the
    // cart; "done" gets its state while already inside.
    for (const char *n : {"A", "B", "cam", "done"})
        cp.addToCart(n);
    device("/orvale/_installed", R"(["done"])");
    const QVariantList rows = openCart();
    ASSERT_EQ(rows.size(), 4);
    const QString conflict = QStringLiteral("• A conflicts with selected package B");
    // The device's side of the comparison is not taken from the rows, so warningLines receives it
    // as a separate argument.
    const QStringList caps = cp.capabilities();

    const QVariantMap b = row(rows, "B");
    // Selector and warning depend on the row's own state, so the conflict declared by A leaves B
    // unmarked.
    EXPECT_TRUE(CartRules::showVersionSelector(b));
    EXPECT_FALSE(CartRules::showWarning(b));
    EXPECT_EQ(CartRules::warningLines(b, rows, caps), QStringList{conflict}); // A's problem on B's marker

    const QVariantMap cam = row(rows, "cam");
    EXPECT_FALSE(CartRules::showVersionSelector(cam));
    EXPECT_TRUE(CartRules::showWarning(cam));
    // The order is fixed: first what is wrong with this row, then the problems of the whole cart.
    // "cam" takes no part in the conflict and still lists it.
    EXPECT_EQ(CartRules::warningLines(cam, rows, caps),
              (QStringList{"• Some of the capabilities aren't support by the device(Capabilities [serial, can]) as "
                           "required by this container(Capabilities [gpu, camera]).",
                           conflict}));

    const QVariantMap done = row(rows, "done");
    EXPECT_FALSE(CartRules::showVersionSelector(done));
    // Compares the first line only, leaving open what the rest of the cart adds after it.
    EXPECT_EQ(CartRules::warningLines(done, rows, caps).value(0),
              "• This container is already installed on the device.");

    // A declares the conflict and carries the warning itself, in contrast to B above.
    EXPECT_TRUE(CartRules::showWarning(row(rows, "A")));
}

TEST_F(CartRulesTest, VersionShownAndDependencyText)
{
    load({{"a", entry({{"arm64", true, {"1.0", "2.0", "3.0"}}}, {{"dependencies.mandatory", {"b"}}})},
          {"b", entry({{"arm64", true, {"1.0"}}})}});
    device("/orvale/_arch", "arm64");
    device("/orvale/_version", "2.0");
    cp.addToCart("a");
    QVariantList rows = openCart();
    EXPECT_EQ(CartRules::wideSelectedVersion(row(rows, "a")), "2.0"); // the device's version
    // The dependency offers 1.0 only, so the device's 2.0 cannot be chosen and "latest" takes its
    // place.
    EXPECT_EQ(CartRules::wideSelectedVersion(row(rows, "b")), "latest");
    EXPECT_EQ(CartRules::dependencyToolTipText(row(rows, "a")),
              "This container will require installation of following containers.");
    EXPECT_EQ(CartRules::dependencyToolTipText(row(rows, "b")), "This container have no additional dependencies.");

    cp.setCartVersion("a", "1.0");
    // The rows read earlier still say 2.0, so they are read again. Opening the cart a second time
    // must not undo the chosen version.
    rows = openCart();
    EXPECT_EQ(CartRules::wideSelectedVersion(row(rows, "a")), "1.0");
    // The plan has to use the chosen 1.0 too, not the device's 2.0 picked when "a" was added.
    EXPECT_TRUE(cp.planInstall().items.contains("a:1.0"));
}

TEST(LicenseContentDecode, UsesTheResponseCharset)
{
    // These bytes are not valid UTF-8, so a decoder that ignored the header could not produce the
    // expected text.
    const QByteArray latin1 = "Lizenz f\xfcr \xa9";
    EXPECT_EQ(LicenseContent::decodeBody(latin1, "text/plain; charset=ISO-8859-1"), QString::fromUtf8("Lizenz für ©"));
    // Without a charset in the header the body is read as UTF-8: two bytes for each é.
    EXPECT_EQ(LicenseContent::decodeBody("\xc3\xa9t\xc3\xa9", "text/plain"), QString::fromUtf8("été"));
    // A charset name that cannot be resolved must not lose the text; it is decoded as UTF-8
    // instead.
    EXPECT_EQ(LicenseContent::decodeBody("\xc3\xa9", "text/plain; charset=\"no-such-set\""), QString::fromUtf8("é"));
}
