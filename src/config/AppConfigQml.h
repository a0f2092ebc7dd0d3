/*
 * Lets QML read the global appConfig through a singleton whose getters pass its fields on. The
 * object stores no settings itself, so every instance shows the same values. The properties are
 * CONSTANT and have no change signal, so Configmodel::fromYaml() has to run before the first
 * screen reads them. Two values come from the build instead: isWeb and buildNumber.
 */
#pragma once

#include "config/ConfigModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Read-only view of appConfig for the screens.
class AppConfig : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool fullScreen READ fullScreen CONSTANT)
    Q_PROPERTY(bool isLocal READ isLocal CONSTANT)
    Q_PROPERTY(bool windowManagerWait READ windowManagerWait CONSTANT)
    Q_PROPERTY(bool autoConnect READ autoConnect CONSTANT)
    Q_PROPERTY(bool autoReverseTunnel READ autoReverseTunnel CONSTANT)
    Q_PROPERTY(QString logo READ logo CONSTANT)
    Q_PROPERTY(QString card READ card CONSTANT)
    Q_PROPERTY(QString autoConnectTo READ autoConnectTo CONSTANT)
    Q_PROPERTY(QString versionUrl READ versionUrl CONSTANT)
    Q_PROPERTY(QString launcherWebBaseUrl READ launcherWebBaseUrl CONSTANT)
    Q_PROPERTY(QString documentationUrl READ documentationUrl CONSTANT)
    Q_PROPERTY(QString downloadLinuxUrl READ downloadLinuxUrl CONSTANT)
    Q_PROPERTY(QString appimageGuideUrl READ appimageGuideUrl CONSTANT)
    Q_PROPERTY(QString downloadWindowsUrl READ downloadWindowsUrl CONSTANT)
    Q_PROPERTY(QColor primaryBlue READ primaryBlue CONSTANT)
    Q_PROPERTY(QColor primaryBlueShade READ primaryBlueShade CONSTANT)
    Q_PROPERTY(QColor primaryPink READ primaryPink CONSTANT)
    Q_PROPERTY(QColor primaryPinkShade READ primaryPinkShade CONSTANT)
    Q_PROPERTY(QColor primaryWhite READ primaryWhite CONSTANT)
    Q_PROPERTY(QColor primaryWhiteShade READ primaryWhiteShade CONSTANT)
    Q_PROPERTY(QColor secondaryDark READ secondaryDark CONSTANT)
    Q_PROPERTY(QColor secondaryMedium READ secondaryMedium CONSTANT)
    Q_PROPERTY(QColor secondaryLight READ secondaryLight CONSTANT)
    Q_PROPERTY(QColor tertiaryPurple READ tertiaryPurple CONSTANT)
    Q_PROPERTY(QColor tertiaryBlue READ tertiaryBlue CONSTANT)
    Q_PROPERTY(QColor tertiaryYellow READ tertiaryYellow CONSTANT)
    Q_PROPERTY(QColor tertiaryBlack READ tertiaryBlack CONSTANT)
    Q_PROPERTY(bool isWeb READ isWeb CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
public:
    using QObject::QObject;
    // The new object has no parent and no pointer to it is kept here, so whoever calls this owns
    // it. Both engine arguments go unused.
    static AppConfig *create(QQmlEngine *, QJSEngine *) { return new AppConfig(); }

    // Reads the global at the moment of the call, but a QML binding evaluated earlier is not told
    // of a later change.
    bool fullScreen() const { return appConfig.fullScreen; }
    bool isLocal() const { return appConfig.isLocal; }
    bool windowManagerWait() const { return appConfig.windowManagerWait; }
    // autoConnectTo() has a default name even while this is false, so a filled target alone does
    // not mean that connecting is wanted.
    bool autoConnect() const { return appConfig.autoConnect; }
    bool autoReverseTunnel() const { return appConfig.autoReverseTunnel; }
    // The configured text is passed on as it is; no lookup of the asset happens here.
    QString logo() const { return appConfig.logo; }
    QString card() const { return appConfig.card; }
    QString autoConnectTo() const { return appConfig.autoConnectTo; }
    QString versionUrl() const { return appConfig.versionUrl; }
    // versionUrl is a separate setting and is not derived from this one, so overriding the base
    // leaves the version check at its old address.
    QString launcherWebBaseUrl() const { return appConfig.launcherWebBaseUrl; }
    QString documentationUrl() const { return appConfig.documentationUrl; }
    QString downloadLinuxUrl() const { return appConfig.downloadLinuxUrl; }
    QString appimageGuideUrl() const { return appConfig.appimageGuideUrl; }
    QString downloadWindowsUrl() const { return appConfig.downloadWindowsUrl; }
    // The colours keep their alpha. The default 0xFF001F63, for example, arrives as alpha 255, red
    // 0, green 31, blue 99.
    QColor primaryBlue() const { return appConfig.primaryBlue; }
    QColor primaryBlueShade() const { return appConfig.primaryBlueShade; }
    QColor primaryPink() const { return appConfig.primaryPink; }
    QColor primaryPinkShade() const { return appConfig.primaryPinkShade; }
    QColor primaryWhite() const { return appConfig.primaryWhite; }
    QColor primaryWhiteShade() const { return appConfig.primaryWhiteShade; }
    QColor secondaryDark() const { return appConfig.secondaryDark; }
    QColor secondaryMedium() const { return appConfig.secondaryMedium; }
    QColor secondaryLight() const { return appConfig.secondaryLight; }
    QColor tertiaryPurple() const { return appConfig.tertiaryPurple; }
    QColor tertiaryBlue() const { return appConfig.tertiaryBlue; }
    QColor tertiaryYellow() const { return appConfig.tertiaryYellow; }
    QColor tertiaryBlack() const { return appConfig.tertiaryBlack; }

    // Settled at compile time by ORVALE_WEB, so neither the command line nor the YAML can change
    // it.
    bool isWeb() const
    {
#ifdef ORVALE_WEB
        return true;
#else
        return false;
#endif
    }
    QString buildNumber() const
    {
        // The macro has to expand to a quoted string literal, because QStringLiteral joins it to a
        // literal prefix; a bare 42 would not compile.
        return QStringLiteral(ORVALE_BUILD_NUMBER);
    }
};
