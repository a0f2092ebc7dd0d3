// The home screen with the keyboard alone: where Tab goes and what shows that it went there.
#include "LauncherOnSimulator.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

// The part of the home screen an item lies in, in reading order; -1 outside them all.
int regionOf(const QQuickItem *item)
{
    static const QStringList regions = {"homeHeader", "searchBar", "categorySideBar", "cardList", "sideNav"};
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        const int i = int(regions.indexOf(p->objectName()));
        if (i >= 0)
            return i;
    }
    return -1;
}

bool showsFocus(const QQuickItem *item)
{
    // The control's own outline (the device panel's section headers draw a border).
    if (item->objectName() == QLatin1String("sectionHeader"))
        return item->property("border").value<QObject *>()->property("width").toReal() > 0;
    // A focus frame in the control, or in the box that holds a bare text field.
    for (const QQuickItem *p = item; p && p != item->parentItem()->parentItem(); p = p->parentItem()) {
        const auto frames = p->findChildren<QQuickItem *>();
        for (const QQuickItem *f : frames) {
            if (QString::fromLatin1(f->metaObject()->className()).startsWith(QLatin1String("FocusFrame")) &&
                f->isVisible())
                return true;
        }
    }
    return false;
}

} // namespace

class KeyboardFocus : public LauncherOnSimulator {
protected:
    QStringList simulatorOptions() const override { return {QStringLiteral("--rewrite-base")}; }
};

TEST_F(KeyboardFocus, TabFollowsTheReadingOrderAndEveryStopShowsItsFocus)
{
    ui.window->requestActivate();

    QList<QQuickItem *> stops;
    QStringList unframed;
    int region = 0;
    for (int i = 0; i < 200; ++i) {
        QTest::keyClick(ui.window, Qt::Key_Tab);
        QTest::qWait(20);
        QQuickItem *focused = ui.window->activeFocusItem();
        ASSERT_TRUE(focused) << "Tab " << i << " left the window without focus";
        if (stops.contains(focused))
            break;
        stops << focused;
        const QString what = focused->objectName() + QLatin1Char(' ') + focused->property("text").toString();
        if (!showsFocus(focused))
            unframed << what;
        const int r = regionOf(focused);
        EXPECT_GE(r, region) << "Tab " << i << " went back to an earlier part of the screen: " << what.toStdString();
        region = std::max(region, r);
    }
    EXPECT_GT(stops.size(), 20);
    EXPECT_EQ(region, 4) << "Tab never reached the device panel";
    EXPECT_TRUE(unframed.isEmpty()) << unframed.join(QStringLiteral(" | ")).toStdString();
}
