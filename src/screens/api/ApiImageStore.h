#pragma once

#include "markdown/HtmlSanitizer.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>

class QNetworkAccessManager;

// Pictures of API documents: fetched from http and https addresses or decoded from data addresses,
// off the GUI thread, at most kMaxBytes each; never from a file. The rich text reaches them through
// ApiImageProvider ("image://apidoc/<n>") once they are here.
class ApiImageStore : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr int kMaxSide = 4096;
    // Wider pictures are drawn scaled down to this width.
    static constexpr int kMaxDrawnWidth = 720;
    static constexpr int kTimeoutMs = 15000;

    static ApiImageStore *instance();

    // Starts loading the address unless it was asked for before; disallowed addresses fail.
    void request(const QString &address);
    // The picture for a loaded address, as the sanitizer draws it.
    std::optional<HtmlSanitizer::Image> lookup(const QUrl &address) const;
    // For the image provider, from any thread.
    QImage image(const QString &id) const;
    bool failed(const QString &address) const;

signals:
    // The address finished loading, well or not.
    void finished(const QString &address);

private:
    enum class State { Loading, Ready, Failed };
    struct Entry {
        State state = State::Loading;
        int id = 0;
        QSize size;
    };

    explicit ApiImageStore(QObject *parent = nullptr);
    void fetch(const QString &address);
    void decode(const QString &address, QByteArray bytes);
    void settle(const QString &address, const QImage &image);

    QNetworkAccessManager *m_network = nullptr;
    QHash<QString, Entry> m_entries;
    mutable QMutex m_mutex;
    QHash<QString, QImage> m_images;
    int m_nextId = 1;
};

class ApiImageProvider : public QQuickImageProvider {
public:
    ApiImageProvider()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};
