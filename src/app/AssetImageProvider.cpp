#include "app/AssetImageProvider.h"

#include "config/AssetFinder.h"
#include "utils/ImageFiles.h"
#include "utils/Logging.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QQuickTextureFactory>
#include <QQuickWindow>

#include <utility>

namespace {

// A texture of its own instead of a place in the atlas.
class OwnTextureFactory : public QQuickTextureFactory {
public:
    explicit OwnTextureFactory(QImage image)
        : m_image(std::move(image))
    {}

    // Passing no options keeps the texture out of the atlas, which needs TextureCanUseAtlas.
    QSGTexture *createTexture(QQuickWindow *window) const override { return window->createTextureFromImage(m_image); }
    int textureByteCount() const override { return int(m_image.sizeInBytes()); }
    QSize textureSize() const override { return m_image.size(); }
    QImage image() const override { return m_image; }

private:
    QImage m_image;
};

// The whole picture at `path`, decoded once: an Image asks again at each new size while the window
// is laid out or resized, and only the scaling has to be done again for that. Null when unreadable.
QImage decoded(const QString &path)
{
    static QMutex mutex;
    static QString lastPath;
    static QDateTime lastModified;
    static QImage lastImage;
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        QMutexLocker lock(&mutex);
        if (lastPath == path && lastModified == modified)
            return lastImage;
    }
    QString error;
    QImage image = ImageFiles::read(path, &error);
    if (image.isNull()) {
        qCWarning(lcUi).noquote() << path + QStringLiteral(": ") + error;
        return {};
    }
    QMutexLocker lock(&mutex);
    lastPath = path;
    lastModified = modified;
    lastImage = image;
    return image;
}

} // namespace

AssetImageProvider::AssetImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture)
{}

QUrl AssetImageProvider::url(const QString &name)
{
    QUrl url;
    url.setScheme(QStringLiteral("image"));
    url.setHost(providerId());
    url.setPath(QLatin1Char('/') + name);
    return url;
}

QString AssetImageProvider::nameOf(const QUrl &url)
{
    // A path of just "/" holds no name, so it gives an empty string like a foreign URL.
    if (url.scheme() != QLatin1String("image") || url.host() != providerId() || url.path().size() < 2)
        return {};
    return url.path().mid(1);
}

void AssetImageProvider::prefetch(const QString &name)
{
    // A missing asset is reported once, by the request that follows.
    try {
        decoded(findAsset(name));
    } catch (const AssetError &) {}
}

QImage AssetImageProvider::load(const QString &name, const QSize &requestedSize)
{
    QString path;
    try {
        path = findAsset(name);
    } catch (const AssetError &e) {
        qCWarning(lcUi).noquote() << e.what();
        return {};
    }
    const QImage image = decoded(path);
    if (image.isNull())
        return {};
    const QSize natural = image.size();
    if (requestedSize.width() > 0 && requestedSize.height() > 0 &&
        (requestedSize.width() < natural.width() || requestedSize.height() < natural.height())) {
        const QSize target = natural.scaled(requestedSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QQuickTextureFactory *AssetImageProvider::requestTexture(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image = load(id, requestedSize);
    if (size)
        *size = image.size();
    if (image.isNull())
        return nullptr;
    return new OwnTextureFactory(std::move(image));
}
