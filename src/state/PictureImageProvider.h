#pragma once

#include "catalog/ContainerModel.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>

#include <memory>
#include <optional>

// Picture bytes by container name. The image provider may read it from the image loader's thread,
// so the catalog hands it a copy instead of its entries.
class PictureStore {
public:
    // The first entry of a name decides that name's picture.
    void replace(const ContainerList &entries);
    // nullopt when the name is unknown or its entry has no picture.
    std::optional<QByteArray> picture(const QString &name) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, std::optional<QByteArray>> m_pictures;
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
