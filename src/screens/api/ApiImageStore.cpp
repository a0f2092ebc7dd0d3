/*
 * Loads pictures by address and hands them to the QML image provider under a numeric id. request()
 * makes an entry, then a web address goes through fetch() and decode() and a data address straight
 * to decode(); every path ends in settle(), which records the outcome and emits finished. After
 * that lookup() supplies the image URL, and the provider uses its id to get the pixels. m_images
 * is guarded by the mutex because the provider may read it from another thread, while m_entries
 * has no lock and must stay on the store's own thread.
 */
#include "screens/api/ApiImageStore.h"
#include "utils/Logging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace {

// The bytes of a data address ("data:image/png;base64,..."); empty when it is not one we accept.
QByteArray dataBytes(const QString &address)
{
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    if (comma < 0 || !address.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive))
        return {};
    // Base64 uses four characters for three bytes, so this refuses an oversized text before
    // decoding copies it; decode() checks the real byte count.
    if (comma > 256 || (address.size() - comma) > ApiImageStore::kMaxBytes / 3 * 4 + 4)
        return {};
    // Skips the five characters of "data:", leaving for example "image/png;base64".
    const QString header = address.mid(5, comma - 5);
    const QByteArray payload = address.mid(comma + 1).toLatin1();
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // Any base64 error gives empty bytes, which decode() settles as a failure.
        auto decoded = QByteArray::fromBase64Encoding(payload.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? *decoded : QByteArray();
    }
    return QByteArray::fromPercentEncoding(payload);
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

ApiImageStore *ApiImageStore::instance()
{
    static ApiImageStore *store = new ApiImageStore();
    return store;
}

ApiImageStore::ApiImageStore(QObject *parent)
    : QObject(parent)
{}

void ApiImageStore::request(const QString &address)
{
    // A failed address also keeps its entry, so it is not tried again.
    if (m_entries.contains(address))
        return;
    Entry &entry = m_entries[address];
    entry.id = m_nextId++;
    const QUrl url(address);
    if (!HtmlSanitizer::isAllowedImage(url)) {
        // This emits finished before request() returns, so a directly connected listener runs
        // inside the caller.
        settle(address, {});
        return;
    }
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        decode(address, dataBytes(address));
    else
        fetch(address);
}

void ApiImageStore::fetch(const QString &address)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // Redirects from https to http are refused.
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request{QUrl(address)};
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    // The total is -1 while the length is unknown, so the received count is checked too. Aborting
    // makes the reply finish with an error, which the handler below settles as a failure.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        // After redirects, reply->url() is the final address, so the scheme and host are checked
        // again.
        if (reply->error() != QNetworkReply::NoError || !isWebAddress(reply->url())) {
            qCInfo(lcUi).noquote() << QStringLiteral("API document picture not loaded: ") + address +
                                          QStringLiteral(" (") + reply->errorString() + QStringLiteral(")");
            settle(address, {});
            return;
        }
        // Reading one byte past the limit lets decode() tell an oversized body from one that fits
        // exactly.
        decode(address, reply->read(kMaxBytes + 1));
    });
}

void ApiImageStore::decode(const QString &address, QByteArray bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes) {
        settle(address, {});
        return;
    }
    // The store may be gone when the work ends. The pointer is tested in the queued call on the
    // application object's thread, not on the pool thread.
    QPointer<ApiImageStore> self(this);
    QThreadPool::globalInstance()->start([self, address, bytes = std::move(bytes)] {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        QImage image;
        // The size is asked for before the pixels are read, so a picture over kMaxSide is not
        // decoded. A format that reports no size leaves the image null and fails.
        const QSize size = reader.size();
        if (size.isValid() && size.width() <= kMaxSide && size.height() <= kMaxSide)
            image = reader.read();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, address, image] {
                if (self)
                    self->settle(address, image);
            },
            Qt::QueuedConnection);
    });
}

void ApiImageStore::settle(const QString &address, const QImage &image)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end())
        return;
    it->state = image.isNull() ? State::Failed : State::Ready;
    it->size = image.size();
    // The picture is stored before finished is emitted, so a listener that renders at once gets an
    // id that already resolves.
    if (!image.isNull()) {
        QMutexLocker lock(&m_mutex);
        m_images.insert(QString::number(it->id), image);
    }
    emit finished(address);
}

std::optional<HtmlSanitizer::Image> ApiImageStore::lookup(const QUrl &address) const
{
    // Entries are keyed by the requested text, so the URL must turn back into that same string to
    // be found.
    const auto it = m_entries.find(address.toString());
    if (it == m_entries.end() || it->state != State::Ready)
        return std::nullopt;
    QSize drawn = it->size;
    // Keeps the proportions: 1440x900 is drawn as 720x450. A very flat 4000x2 would round to
    // height 0, hence the minimum of 1.
    if (drawn.width() > kMaxDrawnWidth)
        drawn = QSize(kMaxDrawnWidth, std::max(1, int(qint64(drawn.height()) * kMaxDrawnWidth / drawn.width())));
    return HtmlSanitizer::Image{QStringLiteral("image://apidoc/") + QString::number(it->id), drawn};
}

QImage ApiImageStore::image(const QString &id) const
{
    QMutexLocker lock(&m_mutex);
    return m_images.value(id);
}

bool ApiImageStore::failed(const QString &address) const
{
    const auto it = m_entries.find(address);
    return it != m_entries.end() && it->state == State::Failed;
}

QImage ApiImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QImage image = ApiImageStore::instance()->image(id);
    // Reports the stored size, before any scaling to the requested size.
    if (size)
        *size = image.size();
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty())
        image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}
