#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QUrl>

// Serves "image://asset/<name>": a launcher asset (found as every asset is), decoded once at the size
// asked for. Its textures stay out of the scene graph's shared atlas: the header logo is the only
// picture on the first frame, and through the atlas it would have that frame allocate and clear a
// texture the size of the window first.
class AssetImageProvider : public QQuickImageProvider {
public:
    AssetImageProvider();

    QQuickTextureFactory *requestTexture(const QString &id, QSize *size, const QSize &requestedSize) override;

    static QString providerId() { return QStringLiteral("asset"); }
    static QUrl url(const QString &name);
    // The asset name an "image://asset/<name>" URL asks for; empty for any other URL.
    static QString nameOf(const QUrl &url);
    // Decodes an asset ahead of its first request, on the calling thread (any): the request that
    // follows finds it decoded and only scales it.
    static void prefetch(const QString &name);

private:
    // The asset scaled down smoothly to fit requestedSize, keeping its proportions; never scaled up.
    // Null when the asset cannot be found or read.
    static QImage load(const QString &name, const QSize &requestedSize);
};
