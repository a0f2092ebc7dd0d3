// The launcher on the device's own 800 x 480 screen against a real broker and the simulator: a whole
// card with its buttons shows without scrolling; on the home page, in the drawer, on a detail screen,
// the configuration form, the API viewer, the cart and the wizard every control a finger taps is at
// least 40 units tall, every label shows whole and every control is named (in the panel docked on
// desktop windows too, for the sizes); the folded filters open on demand, and typed login texts
// survive the drawer and the switch of layout. ctest runs it offscreen and, as
// integration_test_small_screen_xcb, on the xcb platform in an 800x480 X screen with the window set up
// full screen as on the device.
#include "LauncherOnSimulator.h"
#include "ScreenChecks.h"

#include "state/ContainerProvider.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 480;

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

std::string describe(const QQuickItem *item)
{
    const QRectF r = sceneRect(item);
    return QStringLiteral("%1 at %2,%3 %4x%5")
        .arg(item->objectName(), QString::number(r.x()), QString::number(r.y()), QString::number(r.width()),
             QString::number(r.height()))
        .toStdString();
}

} // namespace

class SmallScreen : public LauncherOnSimulator {
protected:
    QSize windowSize() const override { return {kWidth, kHeight}; }
    bool fullScreenOnXcb() const override { return true; }

    // What a user of this screen meets on the page shown: every control a finger taps at least 40
    // units tall, every label whole, every control named; a picture in ORVALE_SCREENSHOT_DIR.
    // A page that scrolls is looked at from its top and from its end.
    void expectFingerFriendly(const QString &what)
    {
        SCOPED_TRACE(what.toStdString());
        ASSERT_TRUE(ui.idle());
        QTest::qWait(300);
        QQuickItem *scrolled = tallestFlickable(ui.top());
        const qreal end = scrolled ? scrolled->property("contentHeight").toReal() - scrolled->height() : 0;
        for (const bool atEnd : {false, true}) {
            if (atEnd && end <= 0)
                break;
            SCOPED_TRACE(atEnd ? "scrolled to the end" : "at the top");
            if (scrolled) {
                scrolled->setProperty("contentY", atEnd ? end : 0);
                QTest::qWait(200);
            }
            EXPECT_EQ(smallControlsIn(ui.window), "");
            EXPECT_EQ(cutLabelsIn(ui.window), "");
            EXPECT_EQ(unnamedIn(ui.window), "");
            const QString dir = qEnvironmentVariable("ORVALE_SCREENSHOT_DIR");
            if (!dir.isEmpty())
                ui.window->grabWindow().save(
                    QDir(dir).filePath(QStringLiteral("screen-%1%2.png").arg(what, atEnd ? "-end" : "")));
        }
        if (scrolled)
            scrolled->setProperty("contentY", 0);
    }

    // The visible Flickable under `root` with the most to scroll, null when none scrolls.
    static QQuickItem *tallestFlickable(QQuickItem *root)
    {
        QQuickItem *best = nullptr;
        qreal most = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickFlickable")) {
                const qreal extra = item->property("contentHeight").toReal() - item->height();
                if (extra > most) {
                    most = extra;
                    best = item;
                }
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(root);
        return best;
    }

    void typeInto(QQuickItem *field, const QString &text)
    {
        ui.click(field);
        for (const QChar c : text)
            QTest::keyClick(ui.window, c.toLatin1());
    }
};

TEST_F(SmallScreen, AWholeCardFingerSizedControlsFiltersOnDemandAndTheDrawerKeepsTypedTexts)
{
    ASSERT_EQ(ui.window->width(), kWidth);
    ASSERT_EQ(ui.window->height(), kHeight);
    const QRectF window(0, 0, kWidth, kHeight);

    // The first card, its cart bar and its "read more..." inside the window, as the page opens.
    auto *list = qobject_cast<QQuickItem *>(ui.find(QStringLiteral("cardList"), ui.top()));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->property("contentY").toReal(), list->property("originY").toReal());
    QMetaObject::invokeMethod(list, "forceLayout");
    QQuickItem *first = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, first), Q_ARG(int, 0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(window.contains(sceneRect(first))) << describe(first);
    for (const char *bar : {"cartBar", "readMoreBar", "readMoreLabel"}) {
        QQuickItem *item = ui.find(QString::fromLatin1(bar), first);
        ASSERT_TRUE(item) << bar;
        EXPECT_TRUE(window.contains(sceneRect(item))) << describe(item);
    }
    for (const char *bar : {"cartBar", "readMoreBar"})
        EXPECT_GE(ui.find(QString::fromLatin1(bar), first)->height(), 40) << bar;

    // The link strip sits in the header; the filters are folded behind one button.
    QQuickItem *page = ui.top();
    EXPECT_EQ(ui.text(QStringLiteral("linkStripLabel")).left(9), QStringLiteral("Connected"));
    QQuickItem *filters = ui.find(QStringLiteral("filtersButton"), page);
    ASSERT_TRUE(filters);
    EXPECT_FALSE(ui.find(QStringLiteral("licenseDropdown"), page));
    EXPECT_FALSE(ui.find(QStringLiteral("clearAllButton"), page));
    expectFingerFriendly(QStringLiteral("home"));

    QQuickItem *stripLabel = ui.find(QStringLiteral("stripLabel"), page);
    ASSERT_TRUE(stripLabel);
    EXPECT_FALSE(stripLabel->property("truncated").toBool());
    ui.click(filters);
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("licenseDropdown"), page) != nullptr; }));
    // The strip beside the cards is shorter now; its text still shows whole.
    QTest::qWait(100);
    EXPECT_FALSE(stripLabel->property("truncated").toBool()) << describe(stripLabel);
    for (const char *name : {"licenseDropdown", "availabilityDropdown", "clearAllButton"}) {
        QQuickItem *item = ui.find(QString::fromLatin1(name), page);
        ASSERT_TRUE(item) << name;
        EXPECT_TRUE(window.contains(sceneRect(item))) << describe(item);
        EXPECT_GE(item->height(), 40) << name;
    }
    // A filter in force shows on the folded button.
    cp->filters()->setAvailabilityFilter({true});
    ui.click(filters);
    ASSERT_TRUE(waitUntil([&] { return !ui.find(QStringLiteral("licenseDropdown"), page); }));
    EXPECT_EQ(filters->property("text").toString(), QStringLiteral("Filters (1)"));
    ui.click(ui.find(QStringLiteral("filtersButton"), page));
    ui.click(ui.find(QStringLiteral("clearAllButton"), page));
    EXPECT_EQ(filters->property("text").toString(), QStringLiteral("Filters"));
    ui.click(filters);

    // The drawer: fingers reach its controls, and typed texts survive closing it.
    ui.click(ui.find(QStringLiteral("drawerMenuButton"), page));
    auto input = [&](const char *name) {
        QQuickItem *box = ui.find(QString::fromLatin1(name));
        return box ? ui.find(QStringLiteral("inputField"), box) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return input("userNameInput") != nullptr; }));
    QTest::qWait(500);
    expectFingerFriendly(QStringLiteral("drawer"));
    typeInto(input("userNameInput"), QStringLiteral("admin"));
    typeInto(input("tokenInput"), QStringLiteral("s3cret"));
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !input("userNameInput"); }));
    ui.click(ui.find(QStringLiteral("drawerMenuButton"), page));
    ASSERT_TRUE(waitUntil([&] { return input("userNameInput") != nullptr; }));
    EXPECT_EQ(input("userNameInput")->property("text").toString(), QStringLiteral("admin"));
    EXPECT_EQ(input("tokenInput")->property("text").toString(), QStringLiteral("s3cret"));
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !input("userNameInput"); }));

    // The other pages: a detail screen, its configuration form, the API viewer, the cart with an
    // entry and the wizard.
    const QString documented = QStringLiteral("orvale-mqtt-bridge");
    ASSERT_TRUE(waitUntil([&] { return cp->hasDynamicConfiguration(documented); }, 10000));
    QMetaObject::invokeMethod(page, "openDetails", Q_ARG(QVariant, documented));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "containerDetailScreen");
    QQuickItem *detail = ui.top();
    expectFingerFriendly(QStringLiteral("detail"));
    ui.click(ui.find(QStringLiteral("configureButton"), detail));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "orvaleConfigure");
    expectFingerFriendly(QStringLiteral("configuration-form"));
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top(), detail);
    QQuickItem *viewApi = ui.find(QStringLiteral("viewApiButton"), detail);
    ASSERT_TRUE(viewApi);
    ui.scrollIntoView(viewApi);
    ui.click(viewApi);
    ASSERT_TRUE(waitUntil([&] { return ui.top()->objectName() == QLatin1String("apiViewer"); }));
    expectFingerFriendly(QStringLiteral("api-viewer"));
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(ui.idle());
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top(), page);

    cp->clearCart();
    cp->addToCart(QStringLiteral("orvale-opcua-gateway"));
    ui.click(ui.find(QStringLiteral("cartButton"), page));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "cartScreen");
    expectFingerFriendly(QStringLiteral("cart"));
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(ui.idle());
    cp->clearCart();

    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("wizardButton"), page) != nullptr; }));
    ui.click(ui.find(QStringLiteral("wizardButton"), page));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "wizardScreen");
    expectFingerFriendly(QStringLiteral("wizard"));
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top(), page);

    // Desktop windows dock the panel beside the cards at the window's scale; 1024 x 640 has the
    // smallest. Its controls stay finger-sized, the address row shares its width, and the typed
    // texts survive the switch of layout too.
    for (const QSize size : {QSize(1024, 640), QSize(1600, 1000)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        ui.window->resize(size);
        QQuickItem *panel = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (panel = ui.find(QStringLiteral("fullSideNav"), page)) != nullptr; }));
        QTest::qWait(300);
        EXPECT_EQ(smallControlsIn(ui.window, sceneRect(panel)), "") << "docked panel";
        QQuickItem *row = ui.find(QStringLiteral("addressRow"), panel);
        ASSERT_TRUE(row);
        const QRectF rowRect = sceneRect(row);
        for (const char *name : {"ipAddressInput", "foundDeviceDropdown", "refreshButton"}) {
            QQuickItem *item = ui.find(QString::fromLatin1(name), row);
            ASSERT_TRUE(item) << name;
            EXPECT_TRUE(rowRect.contains(sceneRect(item))) << describe(item) << " outside " << describe(row);
        }
        // Room for an address such as 192.168.100.200, also beside a found device with a long name.
        QQuickItem *found = ui.find(QStringLiteral("foundDeviceDropdown"), row);
        for (const QString &shown : {QString(), QStringLiteral("edge-gateway-line-4-cabinet-2.local")}) {
            found->setProperty("chosenValue", shown);
            QMetaObject::invokeMethod(row, "forceLayout");
            EXPECT_GE(ui.find(QStringLiteral("ipAddressInput"), row)->width(), 100) << describe(row);
            EXPECT_GE(found->width(), 100) << describe(row);
        }
        found->setProperty("chosenValue", QString());
        EXPECT_EQ(input("userNameInput")->property("text").toString(), QStringLiteral("admin"));
        EXPECT_EQ(input("tokenInput")->property("text").toString(), QStringLiteral("s3cret"));
    }
}
