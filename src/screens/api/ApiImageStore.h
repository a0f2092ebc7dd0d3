#pragma once

#include "markdown/HtmlSanitizer.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QThreadPool>

class QNetworkAccessManager;
class QQmlEngine;

// The launcher's loader for pictures in outside rich text (API documents, descriptions): fetched
// from http and https or decoded from data addresses as LinkPolicy allows, off the GUI thread, at
// most kMaxBytes each, raster formats only; never from a file. Rich text reaches them through
// ApiImageProvider ("image://apidoc/<n>") once they are here; the Text never loads anything itself.
// Decoded pictures share one budget: the least recently shown are dropped and load again when a
// document asks for them anew.
class ApiImageStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr int kMaxSide = 4096;
    // A 4096 x 2048 picture decodes to 32 MiB before it is scaled down; no larger one is decoded.
    static constexpr qint64 kMaxPixels = 4096 * 2048;
    // Wider pictures are drawn scaled down to this width, and kept at twice it for sharp scaling.
    static constexpr int kMaxDrawnWidth = 720;
    static constexpr int kMaxKeptSide = 2 * kMaxDrawnWidth;
    // A kept picture takes at most 1440 x 1440 x 4 bytes (8 MiB): eight of the largest fit.
    static constexpr qint64 kBudgetBytes = 64 * 1024 * 1024;
    static constexpr int kTimeoutMs = 15000;

    static ApiImageStore *instance();
    // Makes "image://apidoc/" reach this store in `engine`.
    static void installProvider(QQmlEngine *engine);

    // Starts loading the address unless it is held or loading. A picture dropped for the budget
    // loads again only when `reload` is set: a document shown anew, not one redrawn because
    // another picture arrived (which would drop and load the same pictures in turn).
    void request(const QString &address, bool reload = true);
    // The picture for a loaded address, as the sanitizer draws it; counts as a use.
    std::optional<HtmlSanitizer::Image> lookup(const QUrl &address) const;
    // `lookup` for the sanitizer; it sets `found` once it gives a picture.
    HtmlSanitizer::ImageLookup lookupNoting(bool *found) const;
    // For the image provider, from any thread.
    QImage image(const QString &id) const;
    bool failed(const QString &address) const;
    bool held(const QString &address) const;
    qint64 heldBytes() const { return m_heldBytes; }

signals:
    // The address finished loading, well or not.
    void finished(const QString &address);

private:
    enum class State { Loading, Ready, Failed, Dropped };
    struct Entry {
        State state = State::Loading;
        int id = 0;
        QSize size;
        qint64 bytes = 0;
        mutable quint64 used = 0;
    };

    explicit ApiImageStore(QObject *parent = nullptr);
    void fetch(const QString &address);
    void decode(const QString &address, QByteArray bytes);
    void settle(const QString &address, const QImage &image, QSize size);
    void keepWithinBudget(const QString &keep);

    QNetworkAccessManager *m_network = nullptr;
    // One decoder: each decode may hold a full-size picture for a moment.
    QThreadPool m_decoder;
    QHash<QString, Entry> m_entries;
    mutable QMutex m_mutex;
    QHash<QString, QImage> m_images;
    int m_nextId = 1;
    qint64 m_heldBytes = 0;
    mutable quint64 m_clock = 0;
};

class ApiImageProvider : public QQuickImageProvider {
public:
    ApiImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
