#include "state/PictureImageProvider.h"
#include "utils/Logging.h"

#include "config/AssetFinder.h"
#include "config/ConfigModel.h"

#include <QDebug>
#include <QMutexLocker>
#include <QUrl>

void PictureStore::replace(const ContainerList &entries)
{
    QHash<QString, std::optional<QByteArray>> pictures;
    pictures.reserve(qsizetype(entries.size()));
    for (const ContainerPtr &e : entries) {
        const QString name = e->nameOrEmpty();
        if (!pictures.contains(name))
            pictures.insert(name, e->pictureBytes);
    }
    QMutexLocker lock(&m_mutex);
    m_pictures.swap(pictures);
}

std::optional<QByteArray> PictureStore::picture(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_pictures.constFind(name);
    return it == m_pictures.cend() ? std::nullopt : *it;
}

PictureImageProvider::PictureImageProvider(std::shared_ptr<const PictureStore> store)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_store(std::move(store))
{}

QImage PictureImageProvider::fallbackImage()
{
    static QMutex mutex;
    static QString loadedName;
    static QImage card;
    QMutexLocker lock(&mutex);
    if (loadedName != appConfig.card || card.isNull()) {
        loadedName = appConfig.card;
        try {
            card = QImage::fromData(readAsset(appConfig.card));
            if (card.isNull())
                qCWarning(lcCatalog).noquote() << "Card image " + appConfig.card + " is not a readable image";
        } catch (const AssetError &e) {
            card = QImage();
            qCWarning(lcCatalog).noquote() << QString::fromUtf8(e.what());
        }
    }
    return card;
}

QImage PictureImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // Names are percent-encoded in the URL; the engine hands the id over partly decoded.
    const QString name = QUrl::fromPercentEncoding(id.toUtf8());
    QImage image;
    if (const auto bytes = m_store ? m_store->picture(name) : std::nullopt)
        image = QImage::fromData(*bytes);
    if (image.isNull())
        image = fallbackImage();
    if (!image.isNull()) {
        const int w = requestedSize.width(), h = requestedSize.height();
        if (w > 0 && h > 0)
            image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        else if (w > 0)
            image = image.scaledToWidth(w, Qt::SmoothTransformation);
        else if (h > 0)
            image = image.scaledToHeight(h, Qt::SmoothTransformation);
    }
    if (size)
        *size = image.size();
    return image;
}
