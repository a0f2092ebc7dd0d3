/*
 * Supplies container pictures to QML by name. collect picks one encoded text per name, replace
 * installs that set for a new catalog, and image decodes on demand and caches the result. One
 * mutex guards the texts, the cache and the generation number, but is released during decoding.
 * requestImage falls back to the configured card and scales whatever it got to the requested size.
 */
#include "state/PictureImageProvider.h"
#include "utils/Logging.h"

#include "config/AssetFinder.h"
#include "config/ConfigModel.h"

#include <QDebug>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>

// Relies on equal names being adjacent. A name is marked as seen before its picture is checked, so
// if its first entry has no picture, a later entry of that name does not supply one. Entries
// without a name share the empty name.
PictureStore::Texts PictureStore::collect(const ContainerList &byName)
{
    static const QString none;
    Texts texts;
    const QString *previous = nullptr;
    for (std::size_t i = 0; i < byName.size(); ++i) {
        prefetchAhead(byName, i, &ContainerModel::name, &ContainerModel::picture);
        const ContainerModel &e = *byName[i];
        const QString &name = e.name ? *e.name : none;
        // Equal names stand together, the first entry of the name first.
        if (previous && *previous == name)
            continue;
        previous = &name;
        if (e.picture)
            texts.insert(name, *e.picture);
    }
    return texts;
}

void PictureStore::replace(Texts texts)
{
    QMutexLocker lock(&m_mutex);
    // Texts, generation and cache change under one lock, so no reader can pair new texts with an
    // image of the old catalog.
    m_texts.swap(texts);
    ++m_generation;
    m_cache.clear();
    // The old texts are freed after the lock is let go.
    lock.unlock();
}

QImage PictureStore::image(const QString &name) const
{
    QMutexLocker lock(&m_mutex);
    if (const QImage *cached = m_cache.object(name))
        return *cached;
    const auto it = m_texts.constFind(name);
    if (it == m_texts.cend() || it->isEmpty())
        return {};
    const PictureText text = *it; // keeps its catalog text alive while it is decoded
    // Remembered so that a replace during the decode can be noticed afterwards.
    const quint64 generation = m_generation;
    lock.unlock();

    // Decoded without the lock: other cards' pictures need not wait for this one.
    QImage image;
    if (const auto bytes = ContainerModel::decodePicture(text.view(), name))
        image = QImage::fromData(*bytes);
    // A failed decode is not cached, so the next request for that name tries again.
    if (image.isNull())
        return image;
    lock.relock();
    // The cache takes ownership of the new image. Costs are in KiB to match the cache limit:
    // 240000 bytes of pixels cost 234, and an image under 1 KiB still costs 1. Two threads may
    // decode the same name at once; the later insert replaces the earlier one.
    if (generation == m_generation)
        m_cache.insert(name, new QImage(image), int(std::max<qsizetype>(1, image.sizeInBytes() / 1024)));
    return image;
}

qsizetype PictureStore::cachedBytes() const
{
    QMutexLocker lock(&m_mutex);
    return qsizetype(m_cache.totalCost()) * 1024;
}

PictureImageProvider::PictureImageProvider(std::shared_ptr<const PictureStore> store)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , m_store(std::move(store))
{}

// The card is kept between calls and read again when the configured name changes or the last
// attempt gave no image. The mutex covers the static values and is held during the read, so
// concurrent callers wait for it.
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
    QImage image = m_store ? m_store->image(name) : QImage();
    if (image.isNull())
        image = fallbackImage();
    if (!image.isNull()) {
        // With both sides given, the image fits inside them and keeps its shape: 400x200 asked for
        // as 100x100 becomes 100x50. With one side given, the other follows from the proportions;
        // with neither, the size is left alone.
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
