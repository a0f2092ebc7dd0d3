// The launcher's real window for people who do not use a mouse: every button, check box, menu item
// and text field a screen reader finds on the home screen, the device panel, the cart and a detail
// screen has a name, and the keyboard alone leaves pages, finds the search field and installs a
// container through its licence terms.
#include "LauncherOnSimulator.h"
#include "ScreenChecks.h"

#include "state/ContainerProvider.h"

#include <QAccessible>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

int countInteractive(QAccessibleInterface *iface, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 300 || iface->state().invisible)
        return 0;
    int n = iface->role() == QAccessible::Button || iface->role() == QAccessible::EditableText ? 1 : 0;
    for (int i = 0; i < iface->childCount(); ++i)
        n += countInteractive(iface->child(i), depth + 1);
    return n;
}

} // namespace

// The launcher's window against a real broker and the simulator with its registry, catalog shown.
class Accessibility : public LauncherOnSimulator {
protected:
    QStringList simulatorOptions() const override { return {QStringLiteral("--rewrite-base")}; }
};

TEST_F(Accessibility, NamedForScreenReadersAndUsableWithTheKeyboard)
{
    // The home screen with the device panel beside it.
    ASSERT_GT(countInteractive(QAccessible::queryAccessibleInterface(ui.window)), 10)
        << "the accessibility tree is not built";
    EXPECT_EQ(unnamedIn(ui.window), "") << "home screen";

    // The cart with one entry and its dependencies.
    QQuickItem *card = ui.find(QStringLiteral("homeCard"), ui.top());
    const QString name = card->property("name").toString();
    ui.click(ui.find(QStringLiteral("cartBarArea"), card));
    ui.click(ui.find(QStringLiteral("cartButton")));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "cartScreen");
    EXPECT_EQ(unnamedIn(ui.window), "") << "cart";
    ui.click(ui.find(QStringLiteral("goBackButton"), ui.top()));
    ASSERT_TRUE(ui.idle());

    // A detail screen.
    ui.click(ui.find(QStringLiteral("readMoreLabel"), ui.card(name)));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.depth(), 2);
    EXPECT_EQ(unnamedIn(ui.window), "") << "detail screen of " << name.toStdString();

    // The keyboard: Escape leaves a page as its "Go Back" does.
    auto type = [&](const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(ui.window, c.toLatin1());
    };
    auto escape = [&] {
        QTest::keyClick(ui.window, Qt::Key_Escape);
        return ui.idle();
    };
    ASSERT_TRUE(escape());
    ASSERT_EQ(ui.depth(), 1);
    QQuickItem *homePage = ui.top();
    // On the home page Escape does nothing.
    ASSERT_TRUE(escape());
    EXPECT_EQ(ui.depth(), 1);

    ui.click(ui.find(QStringLiteral("cartButton")));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "cartScreen");
    ASSERT_TRUE(escape());
    EXPECT_EQ(ui.top(), homePage);

    ui.click(ui.find(QStringLiteral("readMoreLabel"), ui.card(name)));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.depth(), 2);
    ASSERT_TRUE(escape());
    EXPECT_EQ(ui.top(), homePage);

    // Ctrl+F puts the keyboard into the search field; typing filters at once.
    QTest::keyClick(ui.window, Qt::Key_F, Qt::ControlModifier);
    QQuickItem *search = ui.find(QStringLiteral("searchField"), homePage);
    ASSERT_TRUE(search);
    ASSERT_TRUE(waitUntil([&] { return search->hasActiveFocus(); }));
    type(QStringLiteral("zz"));
    EXPECT_TRUE(waitUntil([&] { return cp->nameFilter() == QStringLiteral("zz"); })) << cp->nameFilter().toStdString();
    // Escape from inside the field on the home page leaves everything as it is.
    ASSERT_TRUE(escape());
    EXPECT_EQ(ui.depth(), 1);

    // Empty the search again, then Tab to the first cart bar that can change the cart: Enter
    // changes it (adds or removes that card's container).
    QTest::keyClick(ui.window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ui.window, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return cp->nameFilter().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("homeCard"), homePage) != nullptr; }));
    auto focusedName = [&] {
        QQuickItem *f = ui.window->activeFocusItem();
        return f ? f->objectName() : QString();
    };
    QStringList walked;
    for (int i = 0; i < 60 && focusedName() != "cartBar"; ++i) {
        QTest::keyClick(ui.window, Qt::Key_Tab);
        walked << focusedName();
    }
    ASSERT_EQ(focusedName(), "cartBar") << walked.join(' ').toStdString();
    // From the search field: the filters, the side menu, then the cards ("Clear All" comes before the
    // search field, as it stands before it in the bar).
    EXPECT_EQ(walked.mid(0, 4).join(' '), "licenseDropdown availabilityDropdown wizardButton menuEntry_0");
    QString chosen;
    for (QQuickItem *p = ui.window->activeFocusItem(); p && chosen.isEmpty(); p = p->parentItem())
        if (p->objectName() == "homeCard")
            chosen = p->property("name").toString();
    const QString before = ui.cartBarText(chosen);
    ASSERT_TRUE(before == "Add to cart" || before == "Remove from cart") << before.toStdString();
    const bool wasInCart = before == "Remove from cart";
    QTest::keyClick(ui.window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return ui.cartBarText(chosen) != before; })) << chosen.toStdString();
    // Back to the header's cart button; Space opens the cart, Escape closes it.
    for (int i = 0; i < 40 && focusedName() != "cartButton"; ++i)
        QTest::keyClick(ui.window, Qt::Key_Backtab);
    ASSERT_EQ(focusedName(), "cartButton");
    QTest::keyClick(ui.window, Qt::Key_Space);
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "cartScreen");
    EXPECT_EQ(ui.find(QStringLiteral("cartRow_") + chosen, ui.top()) != nullptr ||
                  ui.find(QStringLiteral("cartCard_") + chosen, ui.top()) != nullptr,
              !wasInCart);
    ASSERT_TRUE(escape());
    EXPECT_EQ(ui.top(), homePage);

    // With the keyboard alone: a container with licence terms into the cart, the cart opened with
    // Enter, "Install", the terms dismissed with Escape and then accepted; the list reaches the device.
    // Public, its dependency installed, nothing the demo device lacks: so the terms must show.
    const QString withTerms = QStringLiteral("orvale-opcua-gateway");
    // What the walk above put into the cart may hold it as a dependency; start from an empty cart.
    cp->clearCart();
    QTest::keyClick(ui.window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(ui.window, Qt::Key_A, Qt::ControlModifier);
    type(withTerms);
    ASSERT_TRUE(waitUntil([&] { return cp->nameFilter() == withTerms; }));
    ASSERT_TRUE(waitUntil([&] { return ui.card(withTerms) != nullptr; }));
    EXPECT_EQ(ui.card(QStringLiteral("heron-broker")), nullptr) << "a card the search hides is still shown";
    auto focusedCard = [&] {
        for (QQuickItem *p = ui.window->activeFocusItem(); p; p = p->parentItem())
            if (p->objectName() == "homeCard")
                return p->property("name").toString() + (p->isVisible() ? "" : " (hidden)");
        return QString();
    };
    for (int i = 0; i < 60 && focusedName() != "cartBar"; ++i)
        QTest::keyClick(ui.window, Qt::Key_Tab);
    ASSERT_EQ(focusedName(), "cartBar");
    ASSERT_EQ(ui.cartBarText(withTerms), "Add to cart");
    ASSERT_EQ(focusedCard().toStdString(), withTerms.toStdString());
    QTest::keyClick(ui.window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return ui.cartBarText(withTerms) == "Remove from cart"; }))
        << ui.cartBarText(withTerms).toStdString();
    for (int i = 0; i < 40 && focusedName() != "cartButton"; ++i)
        QTest::keyClick(ui.window, Qt::Key_Backtab);
    ASSERT_EQ(focusedName(), "cartButton");
    QTest::keyClick(ui.window, Qt::Key_Return);
    ASSERT_TRUE(ui.idle());
    QQuickItem *cartPage = ui.top();
    ASSERT_EQ(cartPage->objectName(), "cartScreen");
    for (int i = 0; i < 60 && focusedName() != "installButton"; ++i)
        QTest::keyClick(ui.window, Qt::Key_Tab);
    ASSERT_EQ(focusedName(), "installButton");

    // Enter opens the terms and the keyboard moves into them: Tab stays among the dialog's controls.
    // The dialog may be made only when first asked for.
    QTest::keyClick(ui.window, Qt::Key_Return);
    QObject *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = ui.window->findChild<QObject *>(QStringLiteral("additionalLicenseDialog"));
        return dialog && dialog->property("opened").toBool();
    })) << "no terms; the notice says: "
        << ui.text(QStringLiteral("noticeLabel")).toStdString();
    auto *dialogContent = dialog->property("contentItem").value<QQuickItem *>();
    auto inDialog = [&] {
        for (QQuickItem *p = ui.window->activeFocusItem(); p; p = p->parentItem())
            if (p == dialogContent)
                return true;
        return false;
    };
    QStringList inside;
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(ui.window, Qt::Key_Tab);
        inside << focusedName() + (inDialog() ? "" : " (behind the dialog)");
    }
    EXPECT_EQ(inside.join(' '), "termArrow termArrow dismissButton acceptButton termArrow termArrow dismissButton "
                                "acceptButton");
    // Escape answers "no" and stays on the cart, with the focus back on "Install".
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(ui.idle());
    EXPECT_EQ(ui.top(), cartPage);
    EXPECT_EQ(ui.text(QStringLiteral("noticeLabel")), "Additional terms not accepted.");
    EXPECT_EQ(focusedName(), "installButton");
    EXPECT_EQ(cp->cart().size(), 1u);
    EXPECT_TRUE(sim.commands().isEmpty());

    // Again, and "Accept" with Enter: the install list reaches the device, which installs it.
    QTest::keyClick(ui.window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    for (int i = 0; i < 8 && focusedName() != "acceptButton"; ++i)
        QTest::keyClick(ui.window, Qt::Key_Tab);
    ASSERT_EQ(focusedName(), "acceptButton");
    QTest::keyClick(ui.window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    const std::pair<QString, QString> sent{QStringLiteral("/orvale/install"),
                                           QStringLiteral(R"(["orvale-opcua-gateway:latest"])")};
    ASSERT_TRUE(waitUntil([&] { return sim.commands().contains(sent); }))
        << sim.commands().value(0).second.toStdString();
    EXPECT_EQ(sim.commands().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return cp->installed().contains(withTerms); }, 15000)) << sim.output().toStdString();

    // The fresh home page after the installation takes the keyboard: its card's "read more..." opens
    // the detail screen with Enter, Escape closes it.
    ASSERT_TRUE(waitUntil([&] { return ui.depth() == 1 && ui.top() != homePage && ui.top() != cartPage; }, 5000));
    homePage = ui.top();
    ASSERT_TRUE(ui.idle());
    ASSERT_TRUE(waitUntil([&] { return ui.cartBarText(withTerms) == "Already Installed"; }, 15000))
        << ui.cartBarText(withTerms).toStdString();
    for (int i = 0; i < 60 && !(focusedName() == "readMoreBar" && focusedCard() == withTerms); ++i)
        QTest::keyClick(ui.window, Qt::Key_Tab);
    ASSERT_EQ(focusedName(), "readMoreBar");
    QTest::keyClick(ui.window, Qt::Key_Return);
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.depth(), 2);
    EXPECT_EQ(ui.top()->property("view").value<QObject *>()->property("name").toString(), withTerms);
    ASSERT_TRUE(escape());
    EXPECT_EQ(ui.top(), homePage);
}
