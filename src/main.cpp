#include "app/MyApp.h"
#include "app/WindowSetup.h"
#include "config/AssetFinder.h"
#include "config/ConfigModel.h"
#include "utils/IconMap.h"

#include <CLI/CLI.hpp>
#include <yaml-cpp/yaml.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <iostream>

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

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Orvale Launcher"));
    QGuiApplication::setOrganizationName(QStringLiteral("Orvale"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    IconMap::loadFonts();

    MyApp root;
    root.start();

    QQmlApplicationEngine engine;
    // The module lives in the resources; screens in subfolders import it by name.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Orvale/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    root.watchWindow(window);
    configureWindows(window);
    return app.exec();
}
