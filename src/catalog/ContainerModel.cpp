#include "catalog/ContainerModel.h"
#include "utils/Logging.h"

#include <QDebug>
#include <QRegularExpression>

#include <zlib.h>

#include <cmath>
#include <string>

namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
constexpr qint64 kNewReleaseDays = 90;

[[noreturn]] void fail(const char *key, const char *what)
{
    throw CatalogParseError(std::string(key) + ": " + what);
}

bool absent(const ordered_json *v)
{
    return v == nullptr || v->is_null();
}

QString toQString(const ordered_json &v)
{
    const auto &s = v.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<QString> optionalText(const ordered_json *v, const char *key)
{
    if (absent(v))
        return std::nullopt;
    if (!v->is_string())
        fail(key, "expected a text");
    return toQString(*v);
}

std::optional<bool> optionalBool(const ordered_json *v, const char *key)
{
    if (absent(v))
        return std::nullopt;
    if (!v->is_boolean())
        fail(key, "expected a boolean");
    return v->get<bool>();
}

QString requiredText(const ordered_json *v, const char *key)
{
    if (v == nullptr)
        fail(key, "missing");
    if (!v->is_string())
        fail(key, "expected a text");
    return toQString(*v);
}

QStringList textList(const ordered_json &v, const char *key)
{
    if (!v.is_array())
        fail(key, "expected an array of texts");
    QStringList out;
    out.reserve(qsizetype(v.size()));
    for (const auto &item : v) {
        if (!item.is_string())
            fail(key, "expected an array of texts");
        out.append(toQString(item));
    }
    return out;
}

QStringList requiredTextList(const ordered_json *v, const char *key)
{
    if (v == nullptr)
        fail(key, "missing");
    return textList(*v, key);
}

// No card picture needs more; a small gzip that inflates past it would only eat memory and time.
constexpr qsizetype kMaxPictureBytes = 16 * 1024 * 1024;

// RFC 1952, concatenated members included. Anything but a clean end of stream is a failure, and so
// is output beyond `maxBytes` (then *tooLarge is set).
std::optional<QByteArray> gunzip(const QByteArray &in, qsizetype maxBytes, bool *tooLarge)
{
    if (in.isEmpty())
        return std::nullopt;
    z_stream zs{};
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
        if (out.size() > maxBytes) {
            *tooLarge = true;
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_STREAM_END) {
            if (zs.avail_in == 0)
                break;
            if (inflateReset(&zs) != Z_OK)
                break;
            continue;
        }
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

std::optional<QByteArray> ContainerModel::decodePicture(const QByteArray &base64, const QString &name)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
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

// Extended forms through Qt; the basic form (20240131T101500Z) by hand, as Qt does not read it.
QDateTime parseIsoDateTime(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt;
    static const QRegularExpression basic(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})(?:[T "
                       "](\\d{2})(?:(\\d{2})(?:(\\d{2})(?:[.,](\\d{1,6}))?)?)?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto m = basic.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int ms = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
    if (!date.isValid() || !time.isValid())
        return {};
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time);
    if (zone == QLatin1String("Z"))
        return QDateTime(date, time, Qt::UTC);
    const QString digits = QString(zone).remove(QLatin1Char(':'));
    const int offset = (digits.mid(1, 2).toInt() * 60 + digits.mid(3, 2).toInt()) * 60;
    return QDateTime(date, time, Qt::OffsetFromUTC, zone.startsWith(QLatin1Char('-')) ? -offset : offset);
}

const Icon &noSubIcon()
{
    static const Icon icon = IconMap::FromString(QStringLiteral("question_answer"));
    return icon;
}

} // namespace

bool OrderedTextSet::add(const QString &text)
{
    if (m_items.contains(text))
        return false;
    m_items.append(text);
    return true;
}

ContainerModelArchSpecific ContainerModelArchSpecific::fromJson(const ordered_json &object)
{
    if (!object.is_object())
        throw CatalogParseError("arch.specific: expected an object per architecture");
    const ordered_json *pub = nullptr, *size = nullptr, *versions = nullptr, *terms = nullptr, *sources = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string &k = it.key();
        if (k == "public")
            pub = &it.value();
        else if (k == "size")
            size = &it.value();
        else if (k == "versions")
            versions = &it.value();
        else if (k == "additionalterms")
            terms = &it.value();
        else if (k == "sources")
            sources = &it.value();
    }

    ContainerModelArchSpecific out;
    out.isPublic = optionalBool(pub, "public");
    if (size == nullptr)
        fail("size", "missing");
    if (size->is_number_integer() &&
        !(size->is_number_unsigned() && size->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        out.size = size->get<qint64>();
    else
        fail("size", "expected an integer");
    out.versions = requiredTextList(versions, "versions");
    if (terms == nullptr)
        fail("additionalterms", "missing");
    if (!terms->is_object())
        fail("additionalterms", "expected an object");
    out.additionalTerms.reserve(terms->size());
    for (auto it = terms->begin(); it != terms->end(); ++it) {
        if (!it.value().is_string())
            fail("additionalterms", "expected text values");
        out.additionalTerms.emplace_back(QString::fromStdString(it.key()), toQString(it.value()));
    }
    out.sources = optionalText(sources, "sources");
    return out;
}

CategoryData CategoryData::FromDynamic(const ordered_json &object)
{
    if (!object.is_object())
        throw CatalogParseError("section: expected objects");
    const auto find = [&](const char *key) -> const ordered_json * {
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    CategoryData out;
    if (const auto sub = optionalText(find("subsection"), "section.subsection")) {
        out.subsection = *sub;
        out.subicon = IconMap::FromString(requiredText(find("subicon"), "section.subicon"));
    } else {
        out.subicon = noSubIcon();
    }
    out.name = requiredText(find("name"), "section.name");
    out.icon = IconMap::FromString(requiredText(find("icon"), "section.icon"));
    return out;
}

CategoryData CategoryData::FromManual(const QString &name, const QString &iconName)
{
    return {name, IconMap::FromString(iconName), QString(), noSubIcon()};
}

ContainerModel ContainerModel::fromJson(const ordered_json &entry, const QDateTime &now)
{
    if (!entry.is_object())
        throw CatalogParseError("entry: expected an object");

    const ordered_json *name = nullptr, *isRunning = nullptr, *doesExist = nullptr, *arch = nullptr, *summary = nullptr,
                       *description = nullptr, *video = nullptr, *picture = nullptr, *mandatory = nullptr,
                       *recommended = nullptr, *categories = nullptr, *conflicts = nullptr, *section = nullptr,
                       *license = nullptr, *capabilities = nullptr, *specific = nullptr, *createdAt = nullptr,
                       *superseded = nullptr;
    // One pass over the members: object lookups are linear in ordered_json.
    for (auto it = entry.begin(); it != entry.end(); ++it) {
        const std::string &k = it.key();
        const ordered_json *v = &it.value();
        if (k == "name")
            name = v;
        else if (k == "isRunning")
            isRunning = v;
        else if (k == "doesExist")
            doesExist = v;
        else if (k == "arch")
            arch = v;
        else if (k == "summary")
            summary = v;
        else if (k == "description")
            description = v;
        else if (k == "video")
            video = v;
        else if (k == "picture")
            picture = v;
        else if (k == "dependencies.mandatory")
            mandatory = v;
        else if (k == "dependencies.recommended")
            recommended = v;
        else if (k == "categories")
            categories = v;
        else if (k == "conflicts")
            conflicts = v;
        else if (k == "section")
            section = v;
        else if (k == "license")
            license = v;
        else if (k == "capabilities")
            capabilities = v;
        else if (k == "arch.specific")
            specific = v;
        else if (k == "created_at")
            createdAt = v;
        else if (k == "supersededby")
            superseded = v;
    }

    ContainerModel m;
    m.name = optionalText(name, "name");
    m.isRunning = optionalBool(isRunning, "isRunning");
    optionalBool(doesExist, "doesExist");
    m.arch = requiredTextList(arch, "arch");
    m.summary = optionalText(summary, "summary");
    m.description = requiredText(description, "description");
    m.description.replace(QLatin1String("<ip>"), QLatin1String("{{ ip }}"));
    m.video = optionalText(video, "video");
    if (!absent(picture)) {
        if (!picture->is_string())
            fail("picture", "expected a text");
        const auto &text = picture->get_ref<const std::string &>();
        m.picture = QByteArray(text.data(), qsizetype(text.size()));
    }
    m.dependenciesMandatory = requiredTextList(mandatory, "dependencies.mandatory");
    m.dependenciesRecommended = requiredTextList(recommended, "dependencies.recommended");
    m.categories = requiredTextList(categories, "categories");
    m.conflicts = requiredTextList(conflicts, "conflicts");
    m.license = optionalText(license, "license");
    m.capabilities = requiredTextList(capabilities, "capabilities");

    if (absent(section)) {
        static const CategoryData misc =
            CategoryData::FromManual(QStringLiteral("Misc"), QStringLiteral("miscellaneous_services"));
        m.section.push_back(misc);
    } else {
        if (!section->is_array())
            fail("section", "expected an array");
        m.section.reserve(section->size() + 1);
        for (const auto &item : *section)
            m.section.push_back(CategoryData::FromDynamic(item));
    }

    if (!absent(specific)) {
        if (!specific->is_object())
            fail("arch.specific", "expected an object");
        m.archSpecific.reserve(specific->size());
        for (auto it = specific->begin(); it != specific->end(); ++it)
            m.archSpecific.emplace_back(QString::fromStdString(it.key()),
                                        ContainerModelArchSpecific::fromJson(it.value()));
    }

    if (!absent(createdAt)) {
        if (!createdAt->is_string())
            fail("created_at", "expected a text");
        const QDateTime created = parseIsoDateTime(toQString(*createdAt));
        if (!created.isValid())
            fail("created_at", "not an ISO 8601 date-time");
        // Whole days truncated toward zero; a date in the future gives a negative count.
        const qint64 days = (now.toMSecsSinceEpoch() - created.toMSecsSinceEpoch()) / kMsPerDay;
        if (days < kNewReleaseDays) {
            static const CategoryData newReleases =
                CategoryData::FromManual(QStringLiteral("New Releases"), QStringLiteral("new_releases"));
            m.isNew = true;
            m.categories.append(QStringLiteral("new releases"));
            m.section.push_back(newReleases);
        }
    }

    m.description.replace(QLatin1String("\\\\n"), QLatin1String("\n"));

    if (!absent(superseded))
        m.supersededBy = textList(*superseded, "supersededby");
    return m;
}

const ContainerModelArchSpecific *ContainerModel::getArchSpecific(const std::optional<QString> &architecture) const
{
    if (!architecture)
        return nullptr;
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
    if (lo == hi)
        return QString::number(lo) + QStringLiteral(" MB");
    return QString::number(lo) + QStringLiteral(" - ") + QString::number(hi) + QStringLiteral(" MB");
}

bool ContainerModel::trueForAnyArch(const QStringList &archs,
                                    const std::function<bool(const ContainerModelArchSpecific &)> &test) const
{
    for (const auto &[key, data] : archSpecific)
        if (archs.contains(key) && test(data))
            return true;
    return false;
}
