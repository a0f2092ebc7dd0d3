// Every kind of popup of the launcher on the device's own screen: the real window on the xcb platform
// in an 800 x 480 X screen, set up as with `--fullScreen true`, against a real broker and the
// simulator. Each popup opens upright (the popup layer is not turned) and lies wholly inside the
// window with finger-sized controls; afterwards the idle window draws no frame. ORVALE_SCREENSHOT_DIR,
// when set, receives a picture of each popup.
#include "LauncherOnSimulator.h"
#include "ScreenChecks.h"

#include "screens/common/Notices.h"
#include "ssh/HostKeyPrompt.h"
#include "state/ContainerProvider.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(QString::number(r.x()), QString::number(r.y()), QString::number(r.width()), QString::number(r.height()));
}

} // namespace

class Popups : public LauncherOnSimulator {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the xcb platform in an 800x480 X screen (ctest runs it under xvfb-run)";
        LauncherOnSimulator::SetUp();
    }
    void TearDown() override
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            LauncherOnSimulator::TearDown();
    }
    QStringList simulatorOptions() const override { return {QStringLiteral("--rewrite-base")}; }
    bool fullScreenOnXcb() const override { return true; }

    QQuickItem *overlay() const
    {
        for (QQuickItem *item : ui.window->contentItem()->childItems())
            if (item->inherits("QQuickOverlay"))
                return item;
        return nullptr;
    }

    // The first popup of that type that is open, or with `orClosing` still on screen: the popup
    // layer holds the item of each shown popup, and the popup owns its item.
    QObject *openPopup(const char *type, bool orClosing = false) const
    {
        QQuickItem *layer = overlay();
        for (QQuickItem *item : layer ? layer->childItems() : QList<QQuickItem *>()) {
            QObject *popup = item->parent();
            if (popup && popup->inherits(type) && popup->property(orClosing ? "visible" : "opened").toBool())
                return popup;
        }
        return nullptr;
    }
    QObject *waitForPopup(const char *type) const
    {
        QObject *popup = nullptr;
        waitUntil([&] { return (popup = openPopup(type)) != nullptr; }, 5000);
        return popup;
    }
    void closeAll()
    {
        for (int i = 0; i < 3 && openPopup("QQuickPopup"); ++i) {
            QTest::keyClick(ui.window, Qt::Key_Escape);
            waitUntil([&] { return !openPopup("QQuickPopup", true); }, 2000);
        }
        ASSERT_FALSE(openPopup("QQuickPopup", true));
    }

    // The popup layer upright, everything it shows within the window and its controls finger-sized;
    // a picture when asked for.
    void expectUpright(const QString &what)
    {
        SCOPED_TRACE(what.toStdString());
        QQuickItem *layer = overlay();
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->rotation(), 0);
        const QRectF window(QPointF(0, 0), ui.window->size());
        EXPECT_EQ(sceneRect(layer), window);
        int shown = 0;
        for (QQuickItem *item : layer->childItems()) {
            if (!item->isVisible() || item->opacity() <= 0)
                continue;
            ++shown;
            const QRectF r = sceneRect(item);
            EXPECT_TRUE(window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r))
                << item->metaObject()->className() << " at " << describe(r).toStdString();
            EXPECT_EQ(smallControlsIn(ui.window, r, item), "");
        }
        EXPECT_GT(shown, 0);
        const QString dir = qEnvironmentVariable("ORVALE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            ui.window->grabWindow().save(QDir(dir).filePath(QStringLiteral("popup-%1.png").arg(what)));
    }

    void click(const QString &name, QQuickItem *root = nullptr)
    {
        QQuickItem *item = ui.find(name, root);
        ASSERT_TRUE(item) << name.toStdString();
        ui.click(item);
    }
};

// One test: the application state is one per process and connects once.
TEST_F(Popups, EveryKindOpensUprightAndInsideTheWindowAndTheIdleWindowDrawsNothing)
{
    ASSERT_EQ(ui.window->size(), QSize(800, 480));
    QQuickItem *homePage = ui.top();

    // A tooltip: the side menu shows icons only on this screen and names them on hover.
    QQuickItem *entry = ui.find(QStringLiteral("menuEntry_0"), homePage);
    ASSERT_TRUE(entry);
    QTest::mouseMove(ui.window, entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
    ASSERT_TRUE(waitForPopup("QQuickToolTip"));
    expectUpright(QStringLiteral("tooltip"));
    QTest::mouseMove(ui.window, QPoint(400, 5));
    ASSERT_TRUE(waitUntil([&] { return !openPopup("QQuickToolTip"); }));

    // The filters: the multi-choice licence filter and a single-choice dropdown.
    click(QStringLiteral("filtersButton"), homePage);
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("licenseDropdown"), homePage) != nullptr; }));
    click(QStringLiteral("licenseDropdown"), homePage);
    ASSERT_TRUE(waitForPopup("QQuickPopup"));
    expectUpright(QStringLiteral("licence-filter"));
    closeAll();
    click(QStringLiteral("availabilityDropdown"), homePage);
    ASSERT_TRUE(waitForPopup("QQuickPopup"));
    expectUpright(QStringLiteral("dropdown"));
    closeAll();
    click(QStringLiteral("filtersButton"), homePage);

    // A container's menu in the device drawer.
    click(QStringLiteral("drawerMenuButton"), homePage);
    QQuickItem *menuButton = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menuButton = ui.find(QStringLiteral("rowMenuButton"))) != nullptr; }, 10000));
    QTest::qWait(400);
    ui.scrollIntoView(menuButton);
    ui.click(menuButton);
    ASSERT_TRUE(waitForPopup("QQuickMenu"));
    expectUpright(QStringLiteral("container-menu"));
    closeAll();
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui.find(QStringLiteral("rowMenuButton")); }));

    // The wizard's list.
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("wizardButton"), homePage) != nullptr; }, 10000));
    click(QStringLiteral("wizardButton"), homePage);
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "wizardScreen");
    click(QStringLiteral("bundleList"), ui.top());
    ASSERT_TRUE(waitForPopup("QQuickPopup"));
    expectUpright(QStringLiteral("wizard-list"));
    closeAll();
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top(), homePage);

    // The cart: a version dropdown, and the additional licence terms when installing.
    const QString withTerms = QStringLiteral("orvale-opcua-gateway");
    cp->clearCart();
    cp->addToCart(withTerms);
    click(QStringLiteral("cartButton"));
    ASSERT_TRUE(ui.idle());
    ASSERT_EQ(ui.top()->objectName(), "cartScreen");
    if (QQuickItem *versions = ui.find(QStringLiteral("versionSelector"), ui.top())) {
        ui.click(versions);
        ASSERT_TRUE(waitForPopup("QQuickPopup"));
        expectUpright(QStringLiteral("version-dropdown"));
        closeAll();
    }
    click(QStringLiteral("installButton"), ui.top());
    QObject *terms = waitForPopup("QQuickDialog");
    ASSERT_TRUE(terms) << "no terms; the notice says: " << ui.text(QStringLiteral("noticeLabel")).toStdString();
    EXPECT_EQ(terms->objectName(), "additionalLicenseDialog");
    expectUpright(QStringLiteral("licence-terms"));
    // A term opened shows its text inside the dialog.
    click(QStringLiteral("termArrow"), terms->property("contentItem").value<QQuickItem *>());
    QTest::qWait(400);
    expectUpright(QStringLiteral("licence-terms-open"));
    closeAll();
    ASSERT_TRUE(ui.idle());
    QTest::keyClick(ui.window, Qt::Key_Escape);
    ASSERT_TRUE(ui.idle());

    // The host-key question and the unsupported-device notice, raised as the state raises them.
    // An ed25519 key blob, as a device shows it.
    const QByteArray key =
        QByteArray::fromHex("0000000b") + "ssh-ed25519" + QByteArray::fromHex("00000020") + QByteArray(32, 'k');
    cp->hostKeyPrompt()->raise(QStringLiteral("127.0.0.1"), 22, key, home.filePath(QStringLiteral("known_hosts")));
    QObject *hostKey = waitForPopup("QQuickDialog");
    ASSERT_TRUE(hostKey);
    EXPECT_EQ(hostKey->objectName(), "hostKeyDialog");
    expectUpright(QStringLiteral("host-key"));
    cp->hostKeyPrompt()->dismissHostKey();
    ASSERT_TRUE(waitUntil([&] { return !openPopup("QQuickPopup"); }));

    cp->showErrorDialog();
    QObject *unsupported = waitForPopup("QQuickDialog");
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->objectName(), "unsupportedDeviceDialog");
    expectUpright(QStringLiteral("unsupported-device"));
    closeAll();

    // Once all that has settled, the window draws nothing until something changes, also after the
    // list was scrolled and a search typed and erased (the list's current card moves then).
    QQuickItem *list = ui.find(QStringLiteral("cardList"), homePage);
    ASSERT_TRUE(list);
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    ui.click(ui.find(QStringLiteral("searchField"), homePage));
    for (const char c : std::string("boiler"))
        QTest::keyClick(ui.window, c);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(ui.window, Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return cp->nameFilter().isEmpty(); }));
    ASSERT_TRUE(waitUntil(
        [] { return !Notices::instance()->bars()->showing() && !Notices::instance()->floating()->showing(); }, 15000));
    QTest::qWait(1500);
    std::atomic_int frames{0};
    const auto counting = QObject::connect(
        ui.window, &QQuickWindow::frameSwapped, ui.window, [&] { ++frames; }, Qt::DirectConnection);
    QTest::qWait(1500);
    QObject::disconnect(counting);
    EXPECT_EQ(frames, 0) << "frames drawn in 1.5 s without input";
}
