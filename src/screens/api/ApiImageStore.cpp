#include "screens/api/ApiImageStore.h"
#include "utils/LinkPolicy.h"
#include "utils/Logging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

namespace {

// The bytes of a data address ("data:image/png;base64,..."); empty when it is not one we accept.
QByteArray dataBytes(const QString &address)
{
    const qsizetype comma = address.indexOf(QLatin1Char(','));
    if (comma < 0 || !address.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive))
        return {};
    if (comma > 256 || (address.size() - comma) > ApiImageStore::kMaxBytes / 3 * 4 + 4)
        return {};
    const QString header = address.mid(5, comma - 5);
    const QByteArray payload = address.mid(comma + 1).toLatin1();
    if (header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) {
        // The address is in its encoded form, so padding may read %3D.
        const QByteArray text = QByteArray::fromPercentEncoding(payload).trimmed();
        auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? *decoded : QByteArray();
    }
    return QByteArray::fromPercentEncoding(payload);
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

struct Decoded {
    QImage image; // at most kMaxKeptSide on its long side
    QSize size;   // as the picture gives it
};

// A raster picture; a null image for anything else.
Decoded decodePicture(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // By content, whatever the address or the server says: an SVG can load files by itself.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!LinkPolicy::isAllowedPictureFormat(format))
        return {};
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > ApiImageStore::kMaxSide ||
        size.height() > ApiImageStore::kMaxSide || qint64(size.width()) * size.height() > ApiImageStore::kMaxPixels)
        return {};
    if (std::max(size.width(), size.height()) > ApiImageStore::kMaxKeptSide)
        reader.setScaledSize(
            size.scaled(ApiImageStore::kMaxKeptSide, ApiImageStore::kMaxKeptSide, Qt::KeepAspectRatio));
    return {reader.read(), size};
}

} // namespace

ApiImageStore *ApiImageStore::instance()
{
    static ApiImageStore *store = new ApiImageStore();
    return store;
}

void ApiImageStore::installProvider(QQmlEngine *engine)
{
    if (engine && !engine->imageProvider(QStringLiteral("apidoc")))
        engine->addImageProvider(QStringLiteral("apidoc"), new ApiImageProvider());
}

ApiImageStore::ApiImageStore(QObject *parent)
    : QObject(parent)
{
    m_decoder.setMaxThreadCount(1);
}

void ApiImageStore::request(const QString &address, bool reload)
{
    if (const auto it = m_entries.constFind(address); it != m_entries.cend()) {
        if (it->state != State::Dropped || !reload)
            return;
    }
    Entry &entry = m_entries[address];
    entry.state = State::Loading;
    entry.id = m_nextId++;
    const QUrl url(address);
    if (!LinkPolicy::isAllowedPicture(url)) {
        settle(address, {}, {});
        return;
    }
    if (url.scheme() == QLatin1String("data"))
        decode(address, dataBytes(address));
    else
        fetch(address);
}

void ApiImageStore::fetch(const QString &address)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    QNetworkRequest request{QUrl(address)};
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > kMaxBytes || total > kMaxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        if (reply->error() != QNetworkReply::NoError || !isWebAddress(reply->url())) {
            qCInfo(lcUi).noquote() << QStringLiteral("Document picture not loaded: ") + address.left(200) +
                                          QStringLiteral(" (") + reply->errorString() + QStringLiteral(")");
            settle(address, {}, {});
            return;
        }
        decode(address, reply->read(kMaxBytes + 1));
    });
}

void ApiImageStore::decode(const QString &address, QByteArray bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxBytes) {
        settle(address, {}, {});
        return;
    }
    QPointer<ApiImageStore> self(this);
    m_decoder.start([self, address, bytes = std::move(bytes)] {
        const Decoded picture = decodePicture(bytes);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, address, picture] {
                if (self)
                    self->settle(address, picture.image, picture.size);
            },
            Qt::QueuedConnection);
    });
}

void ApiImageStore::settle(const QString &address, const QImage &image, QSize size)
{
    auto it = m_entries.find(address);
    if (it == m_entries.end())
        return;
    it->state = image.isNull() ? State::Failed : State::Ready;
    it->size = image.isNull() ? QSize() : size;
    it->bytes = image.sizeInBytes();
    it->used = ++m_clock;
    if (!image.isNull()) {
        {
            QMutexLocker lock(&m_mutex);
            m_images.insert(QString::number(it->id), image);
        }
        m_heldBytes += it->bytes;
        keepWithinBudget(address);
    }
    emit finished(address);
}

void ApiImageStore::keepWithinBudget(const QString &keep)
{
    while (m_heldBytes > kBudgetBytes) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->state == State::Ready && it.key() != keep && (oldest == m_entries.end() || it->used < oldest->used))
                oldest = it;
        }
        if (oldest == m_entries.end())
            return;
        oldest->state = State::Dropped;
        m_heldBytes -= oldest->bytes;
        QMutexLocker lock(&m_mutex);
        m_images.remove(QString::number(oldest->id));
    }
}

std::optional<HtmlSanitizer::Image> ApiImageStore::lookup(const QUrl &address) const
{
    const auto it = m_entries.find(LinkPolicy::pictureKey(address));
    if (it == m_entries.end() || it->state != State::Ready)
        return std::nullopt;
    it->used = ++m_clock;
    QSize drawn = it->size;
    if (drawn.width() > kMaxDrawnWidth)
        drawn = QSize(kMaxDrawnWidth, std::max(1, int(qint64(drawn.height()) * kMaxDrawnWidth / drawn.width())));
    return HtmlSanitizer::Image{QStringLiteral("image://apidoc/") + QString::number(it->id), drawn};
}

HtmlSanitizer::ImageLookup ApiImageStore::lookupNoting(bool *found) const
{
    *found = false;
    return [this, found](const QUrl &url) {
        auto picture = lookup(url);
        *found = *found || picture.has_value();
        return picture;
    };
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

bool ApiImageStore::held(const QString &address) const
{
    const auto it = m_entries.find(address);
    return it != m_entries.end() && it->state == State::Ready;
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
