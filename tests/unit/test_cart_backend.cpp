// The cart screen's backend over the real provider and cart model, and the screen's size table.
#include "CatalogEntries.h"

#include "device/ContainerService.h"
#include "screens/cart/CartBackend.h"
#include "screens/cart/CartLayout.h"
#include "screens/cart/CartRowsModel.h"
#include "screens/cart/LicenseContent.h"
#include "state/ContainerProvider.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace catalog_test;

namespace {

class CartBackendTest : public ::testing::Test {
protected:
    ContainerService service;
    ContainerProvider cp{&service};
    CartBackend backend;

    void load(ordered_json document) { cp.loadCatalog(parse(std::move(document))); }
    void device(const QString &topic, const QString &payload) { cp.onMessage(topic, payload); }
    // The screen opens on the provider.
    void open()
    {
        backend.setProvider(&cp);
        tester = std::make_unique<QAbstractItemModelTester>(backend.entries(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    std::unique_ptr<QAbstractItemModelTester> tester;
    // One answer of the cart row of that name; invalid for a name not in the cart.
    QVariant answer(const QString &name, CartRowsModel::Role role) const
    {
        CartRowsModel *rows = backend.entries();
        for (int row = 0; row < rows->rowCount(); ++row) {
            const QModelIndex index = rows->index(row, 0);
            if (index.data(ContainerListModel::NameRole).toString() == name)
                return index.data(role);
        }
        return {};
    }
    bool showVersionSelector(const QString &name) const
    {
        return answer(name, CartRowsModel::ShowVersionSelectorRole).toBool();
    }
    bool showWarning(const QString &name) const { return answer(name, CartRowsModel::ShowWarningRole).toBool(); }
    QStringList warningLines(const QString &name) const
    {
        return answer(name, CartRowsModel::WarningLinesRole).toStringList();
    }
    QString shownVersion(const QString &name) const { return answer(name, CartRowsModel::ShownVersionRole).toString(); }
    QString dependencyToolTipText(const QString &name) const
    {
        return answer(name, CartRowsModel::DependencyToolTipTextRole).toString();
    }
};

// An empty optional stands for an entry without a public flag, which the button cases treat apart
// from false.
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
    const Case cases[] = {
        {1351, 0.5, 1.2, 0.6}, {1350, 0.6, 1.2, 0.6}, {1201, 0.6, 1.2, 0.6}, {1200, 0.6, 1.2, 0.7},
        {1101, 0.6, 1.2, 0.7}, {1100, 0.7, 1.2, 0.7}, {951, 0.7, 1.2, 0.7},  {950, 0.7, 1.2, 0.8},
        {901, 0.7, 1.2, 0.8},  {900, 0.8, 1.2, 0.8},  {801, 0.8, 1.2, 0.8},  {800, 0.8, 1.2, 0.9},
        {751, 0.8, 1.2, 0.9},  {750, 0.9, 1.2, 0.9},  {511, 0.9, 1.2, 0.9},  {510, 0.9, 0.8, 0.9},
        {461, 0.9, 0.8, 0.9},  {460, 0.9, 0.65, 0.9}, {381, 0.9, 0.65, 0.9}, {380, 0.9, 0.55, 0.9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_DOUBLE_EQ(CartLayout::panelWidth(c.w), c.panel * c.w);
        EXPECT_DOUBLE_EQ(CartLayout::gridRatio(c.w), c.ratio);
        EXPECT_DOUBLE_EQ(CartLayout::termsDialogWidth(c.w), c.dialog * c.w);
    }
    EXPECT_FALSE(CartLayout::wideList(649));
    EXPECT_TRUE(CartLayout::wideList(650));
    EXPECT_FALSE(CartLayout::rowDetails(510));
    EXPECT_TRUE(CartLayout::rowDetails(511));
    EXPECT_DOUBLE_EQ(CartLayout::panelHeight(600), 480);
    EXPECT_DOUBLE_EQ(CartLayout::panelHeight(599), 0.7 * 599);
}

TEST(CartBackendInstall, ButtonAndTooltipCases)
{
    struct Case {
        const char *what;
        bool authenticated;
        bool archKnown;
        std::optional<bool> isPublic;
        bool conflict;
        bool enabled;
        QStringList tooltip;
    };
    const QString notAuth = QStringLiteral("• The device isn't authenticated to install containers.");
    const QString conflictLine = QStringLiteral("• a conflicts with installed package old");
    // Without a login, a private entry needs to be free of conflicts, while a public one is
    // enabled even with a conflict. With a login, the conflicting entry is enabled when its flag
    // is false and disabled when the flag is absent. The tooltip lists its reasons separately, so
    // an enabled button can still have lines.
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
        // Each case gets its own service and provider, because a case that leaves out the
        // architecture or the installed list relies on neither having been reported before.
        ContainerService s;
        ContainerProvider p(&s);
        p.loadCatalog(parse({{"a", conflicting(c.isPublic, {"old"})}, {"old", entry({{"arm64", true}})}}));
        if (c.archKnown)
            p.onMessage("/orvale/_arch", "arm64");
        if (c.conflict)
            p.onMessage("/orvale/_installed", R"(["old"])");
        p.onMessage("/orvale/_authenticate",
                    c.authenticated ? R"({"authenticated": true})" : R"({"authenticated": false})");
        p.addToCart("a");
        CartBackend b;
        // Attaching the provider has to be enough: the test asks for no refresh of cart or status
        // before reading the answers.
        b.setProvider(&p);
        EXPECT_EQ(b.installEnabled(), c.enabled);
        EXPECT_EQ(b.installTooltipLines(), c.tooltip);
        EXPECT_FALSE(b.empty());
    }
}

TEST_F(CartBackendTest, EmptyCartDisablesInstall)
{
    load({{"a", entry({{"arm64", true}})}});
    // Architecture and login both speak for installing, so only the empty cart can be what
    // disables the button.
    device("/orvale/_arch", "arm64");
    device("/orvale/_authenticate", R"({"authenticated": true})");
    open();
    EXPECT_TRUE(backend.empty());
    EXPECT_FALSE(backend.canInstall());
    EXPECT_FALSE(backend.installEnabled());
}

TEST_F(CartBackendTest, WarningLinesListOwnStateThenEveryProblemOfTheCart)
{
    load({{"A", conflicting(true, {"B"})},
          {"B", entry({{"arm64", true}})},
          {"cam", entry({{"arm64", true}}, {{"capabilities", {"gpu", "camera"}}})},
          {"done", entry({{"arm64", true}})}});
    device("/orvale/_arch", "arm64");
    device("/orvale/_capabilities", R"(["serial", "can"])");
    for (const char *n : {"A", "B", "cam", "done"})
        cp.addToCart(n);
    device("/orvale/_installed", R"(["done"])");
    open();
    ASSERT_EQ(cp.cartModel()->count(), 4);
    const QString conflict = QStringLiteral("• A conflicts with selected package B");
    EXPECT_EQ(backend.conflictLines(), QStringList{conflict});

    EXPECT_TRUE(showVersionSelector("B"));
    EXPECT_FALSE(showWarning("B"));
    EXPECT_EQ(warningLines("B"), QStringList{conflict}); // A's problem on B's marker

    EXPECT_FALSE(showVersionSelector("cam"));
    EXPECT_TRUE(showWarning("cam"));
    EXPECT_EQ(warningLines("cam"),
              (QStringList{"• Some of the capabilities aren't support by the device(Capabilities [serial, can]) as "
                           "required by this container(Capabilities [gpu, camera]).",
                           conflict}));

    EXPECT_FALSE(showVersionSelector("done"));
    EXPECT_EQ(warningLines("done").value(0), "• This container is already installed on the device.");

    EXPECT_TRUE(showWarning("A"));
    // A name the cart does not hold gets no answers.
    EXPECT_FALSE(showWarning("nope"));
    EXPECT_TRUE(warningLines("nope").isEmpty());
}

TEST_F(CartBackendTest, VersionShownAndDependencyText)
{
    load({{"a", entry({{"arm64", true, {"1.0", "2.0", "3.0"}}}, {{"dependencies.mandatory", {"b"}}})},
          {"b", entry({{"arm64", true, {"1.0"}}})}});
    device("/orvale/_arch", "arm64");
    device("/orvale/_version", "2.0");
    cp.addToCart("a");
    open();
    EXPECT_EQ(shownVersion("a"), "2.0"); // the device's version
    EXPECT_EQ(shownVersion("b"), "latest");
    EXPECT_EQ(dependencyToolTipText("a"), "This container will require installation of following containers.");
    EXPECT_EQ(dependencyToolTipText("b"), "This container have no additional dependencies.");

    cp.setCartVersion("a", "1.0");
    EXPECT_EQ(shownVersion("a"), "1.0");
    EXPECT_TRUE(cp.planInstall().items.contains("a:1.0"));

    // Without a chosen version the first listed for the device's architecture shows.
    ContainerList plain = parse({{"c", entry({{"arm64", true, {"4.0", "5.0"}}})}});
    EXPECT_EQ(CartBackend::selectedVersion(*plain.front(), {"arm64"}), "4.0");
}

// The screen redraws from these notifications alone: each part of the state that the answers read.
TEST_F(CartBackendTest, FollowsTheCartDeviceAndSession)
{
    load({{"a", conflicting(false, {"old"})},
          {"old", entry({{"arm64", true}})},
          {"cam", entry({{"arm64", true}}, {{"capabilities", {"gpu"}}})}});
    device("/orvale/_arch", "arm64");
    cp.addToCart("a");
    open();
    QSignalSpy enabled(&backend, &CartBackend::installEnabledChanged);
    QSignalSpy tooltip(&backend, &CartBackend::installTooltipLinesChanged);
    QSignalSpy answers(backend.entries(), &QAbstractItemModel::dataChanged);
    ASSERT_TRUE(backend.installEnabled());

    device("/orvale/_installed", R"(["old"])");
    EXPECT_FALSE(backend.installEnabled());
    EXPECT_EQ(enabled.count(), 1);
    EXPECT_EQ(warningLines("a"), QStringList{"• a conflicts with installed package old"});

    device("/orvale/_authenticate", R"({"authenticated": true})");
    EXPECT_TRUE(backend.installEnabled());
    EXPECT_EQ(backend.installTooltipLines(), QStringList{"• a conflicts with installed package old"});
    EXPECT_EQ(tooltip.count(), 2);

    cp.addToCart("cam");
    device("/orvale/_capabilities", R"(["serial"])");
    EXPECT_TRUE(warningLines("cam").value(0).contains("(Capabilities [serial])"));

    cp.removeFromCartByName("a");
    cp.removeFromCartByName("cam");
    EXPECT_TRUE(backend.empty());
    EXPECT_TRUE(backend.conflictLines().isEmpty());
    EXPECT_GE(answers.count(), 5);

    // A backend left without provider answers for an empty cart.
    backend.setProvider(nullptr);
    EXPECT_TRUE(backend.empty());
    EXPECT_FALSE(backend.installEnabled());
}

TEST(LicenseContentDecode, UsesTheResponseCharset)
{
    // 0xFC and 0xA9 are ü and © in ISO-8859-1 but malformed as UTF-8, so the text comes out right
    // only if the header's charset is used.
    const QByteArray latin1 = "Lizenz f\xfcr \xa9";
    EXPECT_EQ(LicenseContent::decodeBody(latin1, "text/plain; charset=ISO-8859-1"), QString::fromUtf8("Lizenz für ©"));
    EXPECT_EQ(LicenseContent::decodeBody("\xc3\xa9t\xc3\xa9", "text/plain"), QString::fromUtf8("été"));
    // An unknown charset, here in quotes, falls back to UTF-8, as a header without one does.
    EXPECT_EQ(LicenseContent::decodeBody("\xc3\xa9", "text/plain; charset=\"no-such-set\""), QString::fromUtf8("é"));
}
