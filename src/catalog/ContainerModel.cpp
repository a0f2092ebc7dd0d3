#include "catalog/ContainerModel.h"
#include "catalog/CatalogReader.h"
#include "utils/Logging.h"

#include <QDebug>

#include <zlib.h>

#include <cmath>
#include <string>

namespace {

// No card picture needs more; a small gzip that inflates past it would only eat memory and time.
constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;

// RFC 1952, concatenated members included. Anything but a clean end of stream is a failure, and so
// is output beyond `maxBytes` (then *tooLarge is set).
std::optional<QByteArray> gunzip(const QByteArray &in, qsizetype maxBytes, bool *tooLarge)
{
    if (in.isEmpty())
        return std::nullopt;
    z_stream zs{};
    // 16 added to the window bits makes zlib accept only the gzip wrapper, so zlib-wrapped or raw
    // deflate data fails.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    zs.avail_in = uInt(in.size());
    QByteArray out;
    char buffer[16384];
    int rc = Z_OK;
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef *>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - zs.avail_out));
        // Checked after each chunk, so `out` passes the cap by at most one buffer; exactly
        // `maxBytes` is still accepted. The error code overrides a stream end reached in the same
        // call, so the output is discarded.
        if (out.size() > maxBytes) {
            *tooLarge = true;
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_STREAM_END) {
            // Input left after a stream end must be another gzip member. The reset keeps the input
            // position, and `out` goes on growing, so the cap covers all members together.
            if (zs.avail_in == 0)
                break;
            if (inflateReset(&zs) != Z_OK)
                break;
            continue;
        }
        // Spare room in the buffer with no input left means the stream stopped early. A full
        // buffer proves nothing, as inflate may still hold output, so the loop goes round again.
        if (rc != Z_OK || (zs.avail_in == 0 && zs.avail_out != 0)) {
            rc = Z_DATA_ERROR; // corrupt or truncated
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace

namespace {

// Base64 as RFC 4648 has it: the alphabet only, in groups of four, padded with '=' to a whole group.
bool isStrictBase64(QByteArrayView text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    const qsizetype padding = text.endsWith("==") ? 2 : text.endsWith('=') ? 1 : 0;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
            return false;
    }
    return true;
}

} // namespace

std::optional<QByteArray> ContainerModel::decodePicture(QByteArrayView base64, const QString &name)
{
    // Qt also takes a text without its padding, which RFC 4648 refuses.
    if (!isStrictBase64(base64))
        return std::nullopt;
    // Read in place: the text is usually a slice of a whole catalog.
    const QByteArray text = QByteArray::fromRawData(base64.data(), base64.size());
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    bool tooLarge = false;
    auto bytes = gunzip(*decoded, kMaxPictureBytes, &tooLarge);
    if (tooLarge)
        qCWarning(lcCatalog).noquote()
            << QStringLiteral("Picture of %1 dropped: it inflates past %2 bytes").arg(name).arg(kMaxPictureBytes);
    return bytes;
}

namespace {

const Icon &noSubIcon()
{
    static const Icon icon = IconMap::FromString(QStringLiteral("question_answer"));
    return icon;
}

} // namespace

PictureText::PictureText(QByteArray owned)
    : m_size(owned.size())
{
    // An empty text leaves the pointer null, which view() turns into an empty view.
    if (m_size > 0)
        m_text = std::make_shared<const QByteArray>(std::move(owned));
}

PictureText::PictureText(std::shared_ptr<const QByteArray> text, qsizetype offset, qsizetype size)
    : m_text(size > 0 ? std::move(text) : nullptr)
    , m_offset(offset)
    , m_size(size)
{}

QByteArrayView PictureText::view() const
{
    // The view owns nothing: it is valid only while some PictureText or other owner keeps the text
    // alive.
    return m_text ? QByteArrayView(m_text->constData() + m_offset, m_size) : QByteArrayView();
}

bool OrderedTextSet::add(const QString &text)
{
    if (m_items.contains(text))
        return false;
    m_items.append(text);
    return true;
}

CategoryData CategoryData::FromManual(QString name, const QString &iconName)
{
    return {std::move(name), IconMap::FromString(iconName), QString(), noSubIcon()};
}

ContainerModel ContainerModel::fromJson(const ordered_json &entry, const QDateTime &now)
{
    if (!entry.is_object())
        throw CatalogParseError("entry: expected an object");
    // One reader for every entry: the catalog's text path is the one that must be fast.
    return CatalogReader::readEntry(entry.dump(), now);
}

const ContainerModelArchSpecific *ContainerModel::getArchSpecific(const std::optional<QString> &architecture) const
{
    if (!architecture)
        return nullptr;
    // The result points into archSpecific, so changing that vector or destroying the model
    // invalidates it.
    for (const auto &[key, specific] : archSpecific)
        if (key == *architecture)
            return &specific;
    return nullptr;
}

QString ContainerModel::sizeForArch(const QStringList &archs) const
{
    bool any = false;
    qint64 smallest = 0, largest = 0;
    for (const auto &[key, data] : archSpecific) {
        if (!archs.contains(key))
            continue;
        if (!any || data.size < smallest)
            smallest = data.size;
        if (!any || data.size > largest)
            largest = data.size;
        any = true;
    }
    if (!any)
        return QString();
    // std::llround rounds halves away from zero.
    const auto mb = [](qint64 bytes) { return std::llround(double(bytes) / 1024.0 / 1024.0); };
    const long long lo = mb(smallest), hi = mb(largest);
    // Compared after rounding, so close sizes give one figure: 1100000 and 1200000 bytes both
    // round to 1 and give "1 MB", while 1048576 and 1572864 give "1 - 2 MB".
    if (lo == hi)
        return QString::number(lo) + QStringLiteral(" MB");
    return QString::number(lo) + QStringLiteral(" - ") + QString::number(hi) + QStringLiteral(" MB");
}

bool ContainerModel::trueForAnyArch(const QStringList &archs,
                                    const std::function<bool(const ContainerModelArchSpecific &)> &test) const
{
    // The list is checked first, so `test` runs only for listed architectures, and not again once
    // it has returned true.
    for (const auto &[key, data] : archSpecific)
        if (archs.contains(key) && test(data))
            return true;
    return false;
}
