#include "utils/LinkPolicy.h"

#include "utils/Logging.h"

#include <QUrlQuery>

namespace LinkPolicy {

namespace {

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool isMail(const QUrl &url)
{
    if (url.path().trimmed().isEmpty() || url.hasFragment())
        return false;
    // A mail client takes any header from the query (attach, bcc, in-reply-to...); only these two
    // can neither add recipients nor reach files.
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        const QString name = key.toLower();
        if (name == QLatin1String("subject") && !value.contains(QLatin1Char('\n')) &&
            !value.contains(QLatin1Char('\r')))
            continue;
        if (name == QLatin1String("body"))
            continue;
        return false;
    }
    return true;
}

} // namespace

bool isAllowedLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("launcher"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return isMail(url);
    return isWeb(url);
}

bool isAllowedPictureFormat(const QByteArray &format)
{
    const QByteArray f = format.toLower();
    return f == "png" || f == "jpeg" || f == "jpg" || f == "gif" || f == "webp" || f == "bmp";
}

bool isAllowedPicture(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.scheme() != QLatin1String("data"))
        return isWeb(url);
    // data:image/png;base64,...: the media type runs up to the first ';' or ','.
    const QString path = url.path(QUrl::FullyEncoded);
    qsizetype end = path.indexOf(QLatin1Char(','));
    if (end < 0)
        return false;
    if (const qsizetype semi = path.left(end).indexOf(QLatin1Char(';')); semi >= 0)
        end = semi;
    const QString type = path.left(end).trimmed().toLower();
    if (!type.startsWith(QLatin1String("image/")))
        return false;
    return isAllowedPictureFormat(type.mid(6).toLatin1());
}

bool isAllowedDownload(const QUrl &url)
{
    return url.isValid() && isWeb(url);
}

QString pictureKey(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

bool checkLink(const QUrl &url, const char *where)
{
    if (isAllowedLink(url))
        return true;
    // The address may be long and hostile: a bounded, encoded form goes to the log.
    qCWarning(lcUi).noquote() << QStringLiteral("Link refused (%1): %2")
                                     .arg(QLatin1String(where), url.toString(QUrl::FullyEncoded).left(200));
    return false;
}

} // namespace LinkPolicy
