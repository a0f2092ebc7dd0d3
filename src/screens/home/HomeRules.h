#pragma once

#include "state/Notice.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Texts and choices of the home screen, its side bar and its search bar.
class HomeRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString updateNoticeText READ updateNoticeText CONSTANT)
public:
    using QObject::QObject;

    // "" while every entry is shown.
    Q_INVOKABLE static QString showingText(int shown, int total);
    // True only for a published build number (plain decimal digits; the "-1" of a failed fetch is
    // none) greater than the launcher's own.
    Q_INVOKABLE static bool updateAvailable(const QString &ownBuildNumber, const QString &publishedBuildNumber);
    // The notice request for a newer (or unknown) published build.
    Q_INVOKABLE static Notice updateNotice();
    // "Public" -> [true], "Private" -> [false], anything else (cleared) -> [true, false].
    Q_INVOKABLE static QVariantList availabilityFor(const QString &choice);
    // The inverse, for the control that shows the filter: [true] -> "Public", [false] -> "Private", else "".
    Q_INVOKABLE static QString availabilityChoice(const QVariantList &filter);
    // file: URL of a launcher asset, empty when the lookup finds nothing.
    Q_INVOKABLE static QUrl assetUrl(const QString &name);
    // The same asset as a picture from its own texture, scaled to the Image's sourceSize (served by
    // AssetImageProvider, which the engine gets from installImageProviders).
    Q_INVOKABLE static QUrl assetImageUrl(const QString &name);
    // The pixel size stored in an image file (file:, qrc: or asset image URL), read from its header;
    // invalid when it cannot be read.
    Q_INVOKABLE static QSizeF imageSize(const QUrl &url);

    static QString updateNoticeText() { return QStringLiteral("A new version is available - Click here to download."); }
    static constexpr int updateNoticeMs = 10000;
};
