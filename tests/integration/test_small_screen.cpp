// The launcher on the device's own 800 x 480 screen against a real broker and the simulator: a whole
// card with its buttons shows without scrolling, every control a finger taps is at least 40 units
// tall (in the drawer and in the panel docked on desktop windows too), the folded filters open on
// demand, and typed login texts survive the drawer and the switch of layout.
#include "LauncherOnSimulator.h"

#include "state/ContainerProvider.h"

#include <QAccessible>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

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

// Interactive items a finger would tap that are on screen and shorter than 40 units, one per line.
void collectSmall(QAccessibleInterface *iface, const QRect &screen, QStringList &out, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 300 || iface->state().invisible)
        return;
    static const QList<QAccessible::Role> tapped = {QAccessible::Button, QAccessible::CheckBox,
                                                    QAccessible::EditableText, QAccessible::Link};
    const QRect r = iface->rect();
    if (tapped.contains(iface->role()) && r.intersects(screen) && r.height() < 40) {
        QObject *o = iface->object();
        out << QStringLiteral("%1 \"%2\" %3 tall")
                   .arg(o ? QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + o->objectName()
                          : QStringLiteral("?"),
                        iface->text(QAccessible::Name), QString::number(r.height()));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectSmall(iface->child(i), screen, out, depth + 1);
}

// The same for the controls of Qt Quick Controls, by their type: without a platform accessibility
// bridge (the offscreen platform) they never join the accessibility tree unless the QML names them.
void collectSmallControls(QQuickItem *item, const QRectF &area, QStringList &out)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    const bool tapped =
        item->inherits("QQuickAbstractButton") || item->inherits("QQuickComboBox") || item->inherits("QQuickTextInput");
    const QRectF r = sceneRect(item);
    if (tapped && r.intersects(area) && r.height() < 40) {
        out << QStringLiteral("%1 %2 \"%3\" %4 tall")
                   .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(),
                        item->property("text").toString(), QString::number(r.height()));
    }
    for (QQuickItem *child : item->childItems())
        collectSmallControls(child, area, out);
}

// Within `area` (scene units; the whole window by default).
std::string smallControlsIn(QQuickWindow *window, QRectF area = {})
{
    QStringList out;
    if (area.isNull())
        area = QRectF(QPointF(0, 0), window->size());
    const QRect screen(window->mapToGlobal(area.topLeft().toPoint()), area.size().toSize());
    collectSmall(QAccessible::queryAccessibleInterface(window), screen, out);
    collectSmallControls(window->contentItem(), area, out);
    out.removeDuplicates();
    return out.join(QLatin1Char('\n')).toStdString();
}

} // namespace

class SmallScreen : public LauncherOnSimulator {
protected:
    QSize windowSize() const override { return {kWidth, kHeight}; }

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
    EXPECT_EQ(smallControlsIn(ui.window), "") << "home screen";

    ui.click(filters);
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("licenseDropdown"), page) != nullptr; }));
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
    EXPECT_EQ(smallControlsIn(ui.window), "") << "drawer";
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
