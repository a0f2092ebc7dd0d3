// What a screen reader finds in the launcher's real window: every button, check box, menu item
// and text field on the home screen, the device panel, the cart and a detail screen has a name.
#include "DeviceSimulator.h"
#include "LauncherWindow.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QAccessible>
#include <QFile>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

QString describe(QAccessibleInterface *iface)
{
    QObject *o = iface->object();
    QString what = o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?");
    if (o && !o->objectName().isEmpty())
        what += QLatin1Char(' ') + o->objectName();
    for (QObject *p = o ? o->parent() : nullptr; p && what.size() < 200; p = p->parent())
        if (!p->objectName().isEmpty()) {
            what += QStringLiteral(" in ") + p->objectName();
            break;
        }
    return what + QStringLiteral(" (role ") + QString::number(int(iface->role())) + QLatin1Char(')');
}

// The interactive items without a name, depth first.
void collectUnnamed(QAccessibleInterface *iface, QStringList &out, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 300 || iface->state().invisible)
        return;
    static const QList<QAccessible::Role> interactive = {QAccessible::Button, QAccessible::CheckBox,
                                                         QAccessible::MenuItem, QAccessible::EditableText};
    if (interactive.contains(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        out << describe(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), out, depth + 1);
}

// One line per unnamed item, "" when there is none.
std::string unnamedIn(QQuickWindow *window)
{
    QStringList out;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), out);
    out.removeDuplicates();
    return out.join(QLatin1Char('\n')).toStdString();
}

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

TEST(Accessibility, EveryInteractiveItemOnTheMainScreensHasAName)
{
    QAccessible::setActive(true);
    const Configmodel saved = appConfig;
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    DeviceSimulator sim;
    ASSERT_TRUE(sim.start(broker.port(),
                          {QStringLiteral("--registry-port"), QStringLiteral("0"), QStringLiteral("--rewrite-base")}))
        << sim.output().toStdString();

    QTemporaryDir home;
    QFile conf(home.filePath(QStringLiteral("orvale-registry.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(
        QStringLiteral(
            R"({"items":[{"name":"sim","public_data_url":"%1/data.json","public_bundle_url":"%1/bundle.json"}]})")
            .arg(sim.registryUrl())
            .toUtf8());
    conf.close();
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("APP_BUNDLE", ORVALE_SOURCE_DIR);
    qputenv("ORVALE_MQTT_PORT", QByteArray::number(broker.port()));
    appConfig.isLocal = false;
    appConfig.autoConnect = true;
    appConfig.autoConnectTo = QStringLiteral("127.0.0.1");
    appConfig.versionUrl = sim.registryUrl() + QStringLiteral("/version.json");
    auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        appConfig = saved;
    });

    QQuickStyle::setStyle(QStringLiteral("Material"));
    IconMap::loadFonts();
    ContainerProvider *cp = ContainerProvider::instance();
    LauncherWindow ui;
    ASSERT_TRUE(ui.load());
    ASSERT_TRUE(waitUntil([&] { return cp->connected() && !cp->architecture().isEmpty(); }, 20000));
    ASSERT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("homeCard"), ui.top()) != nullptr; }, 15000));
    QTest::qWait(300);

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
}
