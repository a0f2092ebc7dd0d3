#pragma once

#include "catalog/ContainerModel.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>

#include <memory>
#include <optional>

// Pictures by container name, kept as the catalog's Base64/gzip text and decoded when asked for. The
// image provider reads it from the image loader's thread, so the catalog hands it a copy of the texts
// instead of its entries.
class PictureStore {
public:
    // Name -> picture text of the names that have one; the first entry of a name decides that name's
    // picture. `byName` is in name order, equal names in catalog order.
    using Texts = QHash<QString, PictureText>;
    static Texts collect(const ContainerList &byName);

    void replace(Texts texts);
    // The decoded picture; null when the name is unknown, its entry has none or it cannot be read.
    QImage image(const QString &name) const;

    qsizetype cachedBytes() const;
    // Decoded images kept for the cards on screen, by the bytes of their pixels.
    static constexpr qsizetype kCacheBytes = 64 * 1024 * 1024;

private:
    mutable QMutex m_mutex;
    Texts m_texts;
    // The catalog the cached images belong to; a decode that outlived its catalog is not kept.
    quint64 m_generation = 0;
    mutable QCache<QString, QImage> m_cache{int(kCacheBytes / 1024)};
};

// Serves "image://picture/<name>": the entry's picture, else the configured card image.
class PictureImageProvider : public QQuickImageProvider {
public:
    explicit PictureImageProvider(std::shared_ptr<const PictureStore> store);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The configured default card image; null when the asset cannot be read.
    static QImage fallbackImage();

private:
    std::shared_ptr<const PictureStore> m_store;
};
