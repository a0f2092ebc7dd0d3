// One installation from the first tap to the installed container: the launcher's real window
// against a real broker and the device simulator with its registry.
#include "DeviceSimulator.h"
#include "LauncherWindow.h"
#include "LogCapture.h"
#include "TestBroker.h"

#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

// Two containers of the served catalog; the viewer needs the codec and both carry licence terms,
// one of whose texts the registry does not have. The placeholder host is rewritten by the registry.
const char *kCatalog = R"({
  "road-viewer": {
    "summary": "Shows the line", "description": "Shows the line",
    "arch": ["arm64"],
    "arch.specific": {"arm64": {"public": true, "size": 1048576, "versions": ["1.0", "2.0"],
      "additionalterms": {"Viewer EULA": "http://registry.orvale.example/terms/eula-orvale.txt",
                          "Missing notice": "http://registry.orvale.example/terms/no-such-notice.txt"}}},
    "categories": ["vision"], "section": [{"name": "Vision", "icon": "camera"}],
    "license": "MIT", "dependencies.mandatory": ["road-codec"], "dependencies.recommended": [],
    "conflicts": [], "capabilities": []
  },
  "road-codec": {
    "summary": "Decodes video", "description": "Decodes video",
    "arch": ["arm64"],
    "arch.specific": {"arm64": {"public": true, "size": 1048576, "versions": ["4.2.1"],
      "additionalterms": {"Video codec patent notice": "http://registry.orvale.example/terms/codec-patents.txt"}}},
    "categories": ["vision"], "section": [{"name": "Vision", "icon": "camera"}],
    "license": "MIT", "dependencies.mandatory": [], "dependencies.recommended": [],
    "conflicts": [], "capabilities": []
  }
})";

// The simulator serving the catalog above, installing slowly enough to watch.
bool startRoadSimulator(DeviceSimulator &sim, quint16 mqttPort)
{
    QFile catalog(sim.filePath(QStringLiteral("data.json")));
    if (!catalog.open(QIODevice::WriteOnly) || catalog.write(kCatalog) < 0)
        return false;
    catalog.close();
    return sim.start(mqttPort, {QStringLiteral("--registry-port"), QStringLiteral("0"), QStringLiteral("--catalog"),
                                catalog.fileName(), QStringLiteral("--rewrite-base"),
                                QStringLiteral("--install-step-seconds"), QStringLiteral("2")}) &&
           !sim.registryUrl().isEmpty();
}

QString readTerm(const char *file)
{
    QFile f(QStringLiteral(ORVALE_SOURCE_DIR "/tools/device-sim/terms/") + QLatin1String(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(InstallRoad, FromAddToCartToAlreadyInstalled)
{
    const Configmodel saved = appConfig;
    TestBroker broker;
    ASSERT_TRUE(broker.start());
    DeviceSimulator sim;
    ASSERT_TRUE(startRoadSimulator(sim, broker.port())) << sim.output().toStdString();

    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    ASSERT_TRUE(pointLauncherAtSimulator(home.path(), sim, broker.port()));

    LogCapture log;
    auto restore = qScopeGuard([&] {
        qputenv("HOME", savedHome);
        appConfig = saved;
    });

    QQuickStyle::setStyle(QStringLiteral("Material"));
    IconMap::loadFonts();
    ContainerProvider *cp = ContainerProvider::instance();
    LauncherWindow ui;
    ASSERT_TRUE(ui.load());
    QQuickItem *firstHome = ui.top();

    // 1. The catalog from the registry and the device's state; "Add to cart" on the viewer's card.
    ASSERT_TRUE(
        waitUntil([&] { return cp->connected() && cp->architecture() == "arm64" && cp->version() == "4.2.1"; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return ui.cartBarText("road-viewer") == "Add to cart"; }, 15000))
        << ui.cartBarText("road-viewer").toStdString();
    ui.click(ui.find(QStringLiteral("cartBarArea"), ui.card("road-viewer")));
    ASSERT_TRUE(waitUntil([&] { return ui.cartBarText("road-viewer") == "Remove from cart"; }));
    EXPECT_EQ(ui.cartBarText("road-codec"), "Remove from cart"); // its mandatory dependency
    // The registry's demo bundles offer the wizard page in the side bar.
    EXPECT_TRUE(waitUntil([&] { return ui.find(QStringLiteral("wizardButton"), ui.top()) != nullptr; }));

    // 2. The cart screen lists both; the viewer's version is picked from its selector.
    ui.click(ui.find(QStringLiteral("cartButton")));
    ASSERT_TRUE(ui.idle());
    QQuickItem *cart = ui.top();
    ASSERT_EQ(cart->objectName(), "cartScreen");
    QQuickItem *viewerRow = ui.find(QStringLiteral("cartRow_road-viewer"), cart);
    ASSERT_TRUE(viewerRow);
    ASSERT_TRUE(ui.find(QStringLiteral("cartRow_road-codec"), cart));
    QQuickItem *selector = ui.find(QStringLiteral("versionSelector"), viewerRow);
    ASSERT_TRUE(selector);
    EXPECT_EQ(selector->property("displayText").toString(), "latest");
    ui.click(selector);
    auto *popup = selector->property("popup").value<QObject *>();
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    QQuickItem *option = ui.find(QStringLiteral("option_1.0"), popup->property("contentItem").value<QQuickItem *>());
    ASSERT_TRUE(option);
    ui.click(option);
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));

    // 3. "Install" opens the terms; "Dismiss" stops there and keeps the cart.
    QQuickItem *install = ui.find(QStringLiteral("installButton"), cart);
    ASSERT_TRUE(install && install->property("active").toBool());
    QObject *dialog = ui.window->findChild<QObject *>(QStringLiteral("additionalLicenseDialog"));
    ASSERT_TRUE(dialog);
    ui.click(install);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    auto *dialogContent = dialog->property("contentItem").value<QQuickItem *>();
    ui.click(ui.find(QStringLiteral("dismissButton"), dialogContent));
    ASSERT_TRUE(waitUntil([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return ui.text(QStringLiteral("noticeLabel")) == "Additional terms not accepted."; }));
    EXPECT_EQ(ui.top(), cart);
    EXPECT_EQ(cp->cart().size(), 2u);
    EXPECT_TRUE(sim.commands().isEmpty());

    // Again: every term once (the codec's map comes twice), in the order of the install list.
    ui.click(install);
    ASSERT_TRUE(waitUntil([&] { return dialog->property("opened").toBool(); }));
    QTest::qWait(100);
    QList<QQuickItem *> terms;
    auto *list = ui.find(QStringLiteral("termsList"), dialogContent);
    ASSERT_TRUE(list);
    for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
        if (child->objectName() == "expandableTerms")
            terms << child;
    std::sort(terms.begin(), terms.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList titles;
    for (QQuickItem *t : terms)
        titles << t->property("title").toString();
    EXPECT_EQ(titles, (QStringList{"road-codec requires Video codec patent notice", "road-viewer requires Viewer EULA",
                                   "road-viewer requires Missing notice"}));
    ASSERT_EQ(terms.size(), 3);
    for (QQuickItem *t : terms)
        ASSERT_TRUE(waitUntil([&] { return t->property("loaded").toBool(); }));
    EXPECT_FALSE(readTerm("eula-orvale.txt").isEmpty());
    EXPECT_EQ(terms[0]->property("content").toString(), readTerm("codec-patents.txt"));
    EXPECT_EQ(terms[1]->property("content").toString(), readTerm("eula-orvale.txt"));
    // The registry answers 404 for the missing text: unfolded, it is empty, and the log says why.
    ui.click(terms[2]->property("arrow").value<QQuickItem *>());
    EXPECT_TRUE(terms[2]->property("expanded").toBool());
    EXPECT_EQ(terms[2]->property("content").toString(), "");
    EXPECT_TRUE(log.contains("Failed to load license content: Failed to load license content"));
    ui.click(terms[0]->property("arrow").value<QQuickItem *>());
    auto *shownText = ui.find(QStringLiteral("termContent"), terms[0]);
    ASSERT_TRUE(shownText);
    EXPECT_EQ(shownText->property("text").toString(), readTerm("codec-patents.txt"));

    // From here on the screens change by themselves: note everything they show.
    QSet<QString> seen;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        seen << QStringLiteral("notice:") + ui.text(QStringLiteral("noticeLabel"))
             << QStringLiteral("bar:") + ui.text(QStringLiteral("installBarLabel"))
             << QStringLiteral("codec:") + ui.cartBarText("road-codec")
             << QStringLiteral("viewer:") + ui.cartBarText("road-viewer");
    });
    watcher.start(15);

    // 4. "Accept": the install list reaches the device, dependency first at the device's version.
    ui.click(ui.find(QStringLiteral("acceptButton"), dialogContent));
    const QPair<QString, QString> sent{QStringLiteral("/orvale/install"),
                                       QStringLiteral(R"(["road-codec:4.2.1","road-viewer:1.0"])")};
    ASSERT_TRUE(waitUntil([&] { return sim.commands().contains(sent); }))
        << sim.commands().value(0).second.toStdString();
    EXPECT_EQ(sim.commands().size(), 1);
    EXPECT_TRUE(cp->cart().empty());

    // 5. A second later a new home page replaces the stack.
    ASSERT_TRUE(waitUntil([&] { return ui.depth() == 1 && ui.top() != firstHome && ui.top() != cart; }, 5000));
    ASSERT_EQ(ui.top()->objectName(), "homeScreen");

    // 6, 7. The device works through the list, then reports both installed.
    ASSERT_TRUE(waitUntil(
        [&] {
            return ui.cartBarText("road-viewer") == "Already Installed" &&
                   ui.cartBarText("road-codec") == "Already Installed";
        },
        20000))
        << sim.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return seen.contains("notice:Initiated installation of 2 container(s)."); }, 10000));
    watcher.stop();
    EXPECT_TRUE(seen.contains("bar:Installing road-codec - 1 still to go"));
    EXPECT_TRUE(seen.contains("bar:Installing road-viewer"));
    EXPECT_TRUE(seen.contains("codec:Installing..."));
    EXPECT_TRUE(seen.contains("viewer:Installing..."));
    EXPECT_TRUE(cp->installed().contains("road-viewer"));
    EXPECT_TRUE(cp->installed().contains("road-codec"));
    EXPECT_TRUE(ui.text(QStringLiteral("installBarLabel")).isEmpty());
    EXPECT_TRUE(
        waitUntil([&] { return ui.find(QStringLiteral("containerRow_road-viewer"), ui.top()) != nullptr; }, 5000));
    EXPECT_TRUE(ui.find(QStringLiteral("containerRow_road-codec"), ui.top()));
}
