#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <string>

namespace CLI {
class App;
}
namespace YAML {
class Node;
}

// A configuration value of the wrong kind; names the key and what was expected.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The launcher's configuration: command line over config.yaml over built-in defaults.
struct Configmodel {
    bool fullScreen = false;
    bool isLocal = false;
    bool windowManagerWait = true;
    bool autoConnect = false;
    bool autoReverseTunnel = false;
    QString logo = QStringLiteral("logo.png");
    QString card = QStringLiteral("card.png");
    QString autoConnectTo = QStringLiteral("orvale.local");
    QString versionUrl = QStringLiteral("https://launcher.orvale.example/orvale-launcher-web/version.json");
    QString launcherWebBaseUrl = QStringLiteral("https://launcher.orvale.example/orvale-launcher-web/");
    QString documentationUrl = QStringLiteral("https://docs.orvale.example/stable/");
    QString downloadLinuxUrl = QStringLiteral(
        "https://launcher.orvale.example/orvale-launcher-web/installer/linux/orvale-launcher-latest-x86_64.AppImage");
    QString appimageGuideUrl = QStringLiteral("https://docs.appimage.org/introduction/quickstart.html");
    QString downloadWindowsUrl =
        QStringLiteral("https://launcher.orvale.example/orvale-launcher-web/installer/windows/orvale-launcher.zip");
    // Hosts the reverse tunnel carries the device to, in order: the container registry, the host of
    // its package blobs, the code-hosting service's API. Built in; not read from config.yaml.
    QStringList tunnelHosts = {QStringLiteral("registry.orvale.example"),
                               QStringLiteral("blobs.registry.orvale.example"),
                               QStringLiteral("api.code.orvale.example")};

    QColor primaryBlue = QColor::fromRgba(0xFF001F63);
    QColor primaryBlueShade = QColor::fromRgba(0xFF6679A1);
    QColor primaryPink = QColor::fromRgba(0xFFFF00A3);
    QColor primaryPinkShade = QColor::fromRgba(0xFF990062);
    QColor primaryWhite = QColor::fromRgba(0xFFFFFFFF);
    QColor primaryWhiteShade = QColor::fromRgba(0xFF999999);
    QColor secondaryDark = QColor::fromRgba(0xFF53565A);
    QColor secondaryMedium = QColor::fromRgba(0xFF97999B);
    QColor secondaryLight = QColor::fromRgba(0xFFC8C9C7);
    QColor tertiaryPurple = QColor::fromRgba(0xFF6B539D);
    QColor tertiaryBlue = QColor::fromRgba(0xFF00A1BE);
    QColor tertiaryYellow = QColor::fromRgba(0xFFEBC950);
    QColor tertiaryBlack = QColor::fromRgba(0xFF000000);

    // Resets every field to its default, then merges the YAML mapping and the parsed options.
    // `source` names the file in error messages. Throws ConfigError.
    void fromYaml(const YAML::Node &yaml, const CLI::App &results,
                  const QString &source = QStringLiteral("config.yaml"));
};

extern Configmodel appConfig;

std::unique_ptr<CLI::App> config_parser();

QString asString(const std::string &key, const YAML::Node &yaml, const CLI::App &results, const QString &def,
                 const QString &source = QStringLiteral("config.yaml"));
bool asBool(const std::string &key, const YAML::Node &yaml, const CLI::App &results, bool def,
            const QString &source = QStringLiteral("config.yaml"));
QColor asColor(const std::string &key, const YAML::Node &yaml, const CLI::App &results, const QColor &def,
               const QString &source = QStringLiteral("config.yaml"));

// Parses a colour given as a decimal or "0x" hexadecimal integer taken as 32-bit ARGB.
bool parseColorInteger(const std::string &text, QRgb &out);
