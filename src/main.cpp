#include "app/AssetImageProvider.h"
#include "app/ImageProviders.h"
#include "app/MyApp.h"
#include "app/PageTour.h"
#include "app/WindowSetup.h"
#include "config/AssetFinder.h"
#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"
#include "utils/IconMap.h"
#include "utils/ProcessStats.h"

#include <CLI/CLI.hpp>
#include <yaml-cpp/yaml.h>

#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <ctime>
#include <future>
#include <iostream>
#include <memory>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(OrvalePlugin)

namespace {

// Reads config.yaml and fills appConfig; returns false after printing one line on failure.
bool loadConfiguration(const CLI::App &parser)
{
    QString path = QStringLiteral("config.yaml");
    try {
        path = findAsset(QStringLiteral("config.yaml"));
        const QString text = readString(QStringLiteral("config.yaml"));
        const YAML::Node yaml = YAML::Load(text.toStdString());
        if (!yaml.IsMap()) {
            std::cerr << path.toStdString() << ": the top level must be a mapping of setting names to values\n";
            return false;
        }
        Configmodel config;
        config.fromYaml(yaml, parser, path);
        appConfig = config;
        return true;
    } catch (const AssetError &e) {
        std::cerr << e.what() << '\n';
    } catch (const ConfigError &e) {
        std::cerr << e.what() << '\n';
    } catch (const YAML::Exception &e) {
        std::cerr << path.toStdString() << ": not valid YAML: " << e.what() << '\n';
    }
    return false;
}

// ORVALE_BENCH_EXIT_AFTER=first-frame or catalog-shown: bench/bench_startup reads the figures printed
// here and the launcher quits. catalog-shown waits for a frame drawn after the card list got rows.
void armBenchExit(QQuickWindow *window, const ContainerProvider *provider)
{
    const QByteArray mode = qgetenv("ORVALE_BENCH_EXIT_AFTER");
    if (mode.isEmpty() || !window)
        return;
    // Frames queued before the quit is handled must not report again.
    auto reported = std::make_shared<std::atomic_bool>(false);
    auto report = [reported](const char *what) {
        if (reported->exchange(true))
            return;
        std::cout << what << "-ms " << msSinceProcessStart() << "\nvmhwm-kb " << peakResidentKb().constData()
                  << std::endl;
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    if (mode == "first-frame") {
        // Timed on the render thread as the frame goes out: the GUI thread may be busy with the
        // catalog's arrival by then, and its delay in hearing of the frame is not part of the start.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [report] { report("first-frame"); }, Qt::DirectConnection);
        return;
    }
    auto listFilled = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, provider, listFilled, report] {
        if (*listFilled) {
            report("catalog-shown");
            return;
        }
        const auto *list = window->findChild<QQuickItem *>(QStringLiteral("cardList"));
        const int rows = provider->containersModel()->rowCount();
        if (rows > 0 && list && list->isVisible() && list->property("count").toInt() > 0) {
            *listFilled = true;
            std::cout << "entries " << rows << std::endl;
            window->update();
        }
    });
}

// Starts reading the screens' types on the engine's loader thread and loads the graphics driver on
// this thread meanwhile; the first window would otherwise load the driver only after the types are
// read. The modules the screens import are set up first and at once: their plugins' set-up runs on
// this thread and would hold the loader thread up until the driver is in. A module missing from
// the list only costs part of that overlap.
void readScreensWhileTheDriverLoads(QQmlComponent &screens, const QUrl &url)
{
    QQmlComponent imports(screens.engine());
    imports.setData("import QtQuick\n"
                    "import QtQuick.Controls\n"
                    "import QtQuick.Controls.impl\n"
                    "import QtQuick.Controls.Material\n"
                    "import QtQuick.Controls.Material.impl\n"
                    "import QtQuick.Layouts\n"
                    "import QtQuick.Templates\n"
                    "import QtQuick.Window\n"
                    "import Orvale\n"
                    "QtObject {}\n",
                    QUrl());
    screens.loadUrl(url, QQmlComponent::Asynchronous);
    // The check the scene graph makes when the first window is made; the platform keeps its answer.
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL)
        QOpenGLContext::supportsThreadedOpenGL();
}

} // namespace

int main(int argc, char *argv[])
{
    // The command line and the configuration are checked before the toolkit starts,
    // so --help and configuration errors work without a display.
    auto parser = config_parser();
    try {
        parser->parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << parser->help();
        return 0;
    } catch (const CLI::ParseError &e) {
        std::cerr << e.what() << "\nRun with --help for more information.\n";
        return 2;
    }

    if (!loadConfiguration(*parser))
        return 1;

    // With one core to run on, a render thread only takes turns with this one: each frame is handed
    // over and back for nothing. The window then renders on this thread.
    if (QThread::idealThreadCount() == 1 && !qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    // Text is drawn from glyphs the font engine rasterises at the size shown, not from distance
    // fields: those trace every glyph of the first frame from its outline first, the largest share
    // of the start beyond what any Qt Quick window costs. Nothing here scales text in animation,
    // where distance fields would look better.
    if (!qEnvironmentVariableIsSet("QML_DISABLE_DISTANCEFIELD"))
        qputenv("QML_DISABLE_DISTANCEFIELD", "1");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvale Launcher"));
    QGuiApplication::setOrganizationName(QStringLiteral("Orvale"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The font database and the icon fonts are read, and the logo decoded, on threads of their own
    // while the state and the engine are set up; the screens are read once the fonts are in.
    auto fonts = std::async(std::launch::async, [] { IconMap::loadFonts(); });
    auto logo = std::async(std::launch::async, [name = appConfig.logo] { AssetImageProvider::prefetch(name); });

    MyApp root;
    root.start();

    QQmlApplicationEngine engine;
    // The module lives in the resources; screens in subfolders import it by name.
    engine.addImportPath(QStringLiteral("qrc:/"));
    installImageProviders(engine, *root.containerProvider);
    fonts.wait();
    const QUrl mainUrl(QStringLiteral("qrc:/Orvale/Main.qml"));
    QQmlComponent screens(&engine);
    readScreensWhileTheDriverLoads(screens, mainUrl);
    engine.load(mainUrl);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    root.watchWindow(window);
    configureWindows(window);
    armBenchExit(window, root.containerProvider);
    armPageTour(window, root.containerProvider);
    return app.exec();
}
