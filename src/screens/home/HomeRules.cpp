#include "screens/home/HomeRules.h"
#include "app/AssetImageProvider.h"
#include "utils/ImageFiles.h"
#include "utils/Logging.h"

#include "config/AssetFinder.h"
#include "config/ConfigModel.h"

#include <QDebug>

#include <optional>

QString HomeRules::showingText(int shown, int total)
{
    // With nothing filtered out the counter is empty; 3 of 10 gives "Showing 3/10".
    if (shown == total)
        return QString();
    return QStringLiteral("Showing ") + QString::number(shown) + QLatin1Char('/') + QString::number(total);
}

Notice HomeRules::updateNotice()
{
    Notice n = Notice::success(Notice::Kind::Update, updateNoticeText(), updateNoticeMs);
    n.centered = true;
    n.url = appConfig.downloadLinuxUrl;
    return n;
}

QVariantList HomeRules::availabilityFor(const QString &choice)
{
    if (choice == QLatin1String("Public"))
        return {true};
    if (choice == QLatin1String("Private"))
        return {false};
    // Any other choice, the empty one included, admits both values.
    return {true, false};
}

QUrl HomeRules::assetUrl(const QString &name)
{
    try {
        return QUrl::fromLocalFile(findAsset(name));
    } catch (const AssetError &e) {
        qCWarning(lcUi).noquote() << e.what();
        return {};
    }
}

QUrl HomeRules::assetImageUrl(const QString &name)
{
    return AssetImageProvider::url(name);
}

QSizeF HomeRules::imageSize(const QUrl &url)
{
    QString path;
    if (url.isLocalFile()) {
        path = url.toLocalFile();
    } else if (url.scheme() == QLatin1String("qrc")) {
        path = QLatin1Char(':') + url.path();
    } else if (const QString asset = AssetImageProvider::nameOf(url); !asset.isEmpty()) {
        try {
            path = findAsset(asset);
        } catch (const AssetError &) {
            return {};
        }
    } else {
        return {};
    }
    const QSize size = ImageFiles::size(path);
    return size.isValid() ? QSizeF(size) : QSizeF();
}

namespace {

// A build number: decimal digits only, small enough for 64 bits.
std::optional<quint64> buildNumberValue(const QString &text)
{
    // Eighteen digits stay below the 64-bit limit of about 1.8e19, so the conversion can't
    // overflow.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    // Checked by hand because toULongLong would also accept surrounding spaces or a plus sign.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toULongLong();
}

} // namespace

bool HomeRules::updateAvailable(const QString &ownBuildNumber, const QString &publishedBuildNumber)
{
    const auto own = buildNumberValue(ownBuildNumber);
    const auto published = buildNumberValue(publishedBuildNumber);
    // Compared as numbers, so 10 is newer than 9; equal or unreadable numbers mean no update.
    return own && published && *published > *own;
}

QString HomeRules::availabilityChoice(const QVariantList &filter)
{
    // Reverses availabilityFor: a list of both values, or an empty one, is no choice.
    if (filter.size() != 1)
        return QString();
    return filter.first().toBool() ? QStringLiteral("Public") : QStringLiteral("Private");
}
