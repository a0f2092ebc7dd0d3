#include "catalog/CatalogReader.h"
#include "utils/JsonParse.h"

#include <QDate>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTime>
#include <QVarLengthArray>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

namespace {

namespace sj = simdjson::ondemand;

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
constexpr qint64 kNewReleaseDays = 90;

// A fault of the document itself: the whole catalog is unreadable.
[[noreturn]] void fail(simdjson::error_code error)
{
    if (error == simdjson::DEPTH_ERROR)
        throw std::runtime_error(JsonParse::tooDeepMessage());
    if (error == simdjson::UTF8_ERROR)
        throw CatalogReader::NotUtf8(std::string("catalog is not valid JSON: ") + simdjson::error_message(error));
    throw std::runtime_error(std::string("catalog is not valid JSON: ") + simdjson::error_message(error));
}

// After every step of the parser, so the common case stays inline.
inline void check(simdjson::error_code error)
{
    if (error != simdjson::SUCCESS) [[unlikely]]
        fail(error);
}

void checkDepth(int depth)
{
    if (depth > JsonParse::maxDepth)
        throw std::runtime_error(JsonParse::tooDeepMessage());
}

sj::json_type typeOf(sj::value &value)
{
    sj::json_type type{};
    check(value.type().get(type));
    return type;
}

// A text without escapes is read where it stands; only one with escapes is unescaped into the
// parser's buffer. The caller has checked that the value is a string.
std::string_view stringOf(sj::value &value)
{
    std::string_view token = value.raw_json_token();
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
        std::memchr(token.data() + 1, '\\', token.size() - 2) == nullptr)
        return token.substr(1, token.size() - 2);
    std::string_view text;
    check(value.get_string().get(text));
    return text;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Where the first byte of the eight at `p` that is `a` or `b` stands among them; 8 when none is.
int firstOfEight(const char *p, char a, char b)
{
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t x = word ^ (ones * std::uint8_t(a)), y = word ^ (ones * std::uint8_t(b));
    // A byte that is zero in either sets its high bit; the lowest such bit is exact.
    const std::uint64_t hit = ((x - ones) & ~x & kHighBits) | ((y - ones) & ~y & kHighBits);
    return hit ? std::countr_zero(hit) >> 3 : 8;
}

// Where the first quote or backslash from `p` on stands. Reads eight bytes at a time, which the
// parser's padding after the text allows anywhere inside it.
const char *quoteOrBackslash(const char *p)
{
    for (;; p += 8)
        if (const int at = firstOfEight(p, '"', '\\'); at < 8)
            return p + at;
}

// The same for a member's name.
std::string_view keyOf(sj::field &field)
{
    const char *start = field.key().raw();
    const char *end = quoteOrBackslash(start);
    if (*end == '"')
        return std::string_view(start, std::size_t(end - start));
    std::string_view key;
    check(field.unescaped_key().get(key));
    return key;
}

// Short texts repeat all over a catalog: architectures, versions, licences, categories, section names.
// The last one met in each slot is shared instead of converted and allocated again, which also leaves
// fewer blocks to free. One per thread, so the two passes over a large catalog need no lock.
class ShortTexts {
public:
    QString get(std::string_view utf8)
    {
        if (utf8.empty() || utf8.size() > kLongest)
            return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        Slot &slot = m_slots[slotOf(utf8)];
        if (slot.size != utf8.size() || std::memcmp(slot.bytes, utf8.data(), utf8.size()) != 0) {
            slot.text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            slot.size = utf8.size();
            std::memcpy(slot.bytes, utf8.data(), utf8.size());
        }
        return slot.text;
    }

private:
    static constexpr std::size_t kLongest = 32;
    static constexpr int kSlotBits = 8;

    // Mixes the first and the last eight bytes (fewer when shorter) with the length.
    static std::size_t slotOf(std::string_view utf8)
    {
        std::uint64_t head = 0, tail = 0;
        const std::size_t n = utf8.size();
        std::memcpy(&head, utf8.data(), std::min<std::size_t>(n, 8));
        if (n > 8)
            std::memcpy(&tail, utf8.data() + n - 8, 8);
        const std::uint64_t mixed = (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ n) * 0xC2B2AE3D27D4EB4FULL;
        return std::size_t(mixed >> (64 - kSlotBits));
    }

    struct Slot {
        std::size_t size = 0;
        char bytes[kLongest];
        QString text;
    };
    std::array<Slot, std::size_t(1) << kSlotBits> m_slots{};
};

QString shortOrFresh(std::string_view utf8)
{
    thread_local ShortTexts texts;
    return texts.get(utf8);
}

QString textOf(sj::value &value)
{
    return shortOrFresh(stringOf(value));
}

// Where the next '<' or backslash of a description stands, eight bytes at a time: this is the hot
// loop of a large catalog.
std::size_t nextMark(std::string_view text, std::size_t from)
{
    for (; from + 8 <= text.size(); from += 8)
        if (const int at = firstOfEight(text.data() + from, '<', '\\'); at < 8)
            return from + std::size_t(at);
    for (; from < text.size(); ++from)
        if (text[from] == '<' || text[from] == '\\')
            return from;
    return std::string_view::npos;
}

bool isAscii(std::string_view text)
{
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (std::uint64_t word = 0; i + 8 <= text.size(); i += 8) {
        std::memcpy(&word, text.data() + i, 8);
        high |= word;
    }
    for (; i < text.size(); ++i)
        high |= std::uint8_t(text[i]);
    return (high & kHighBits) == 0;
}

// Hands `put` the pieces of a description with its placeholders rewritten, in order, from the first
// mark at `at`: "<ip>" becomes "{{ ip }}" and two backslashes and an n a line break. The two patterns
// share no character, so one pass from the left gives what replacing one after the other would.
template<typename Put> void rewriteDescription(std::string_view text, std::size_t at, Put put)
{
    std::size_t done = 0;
    for (; at != std::string_view::npos; at = nextMark(text, at)) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<ip>")) {
            put(text.substr(done, at - done));
            put("{{ ip }}");
            done = at += 4;
        } else if (rest.starts_with("\\\\n")) {
            put(text.substr(done, at - done));
            put("\n");
            done = at += 3;
        } else {
            ++at;
        }
    }
    put(text.substr(done));
}

QString descriptionOf(sj::value &value)
{
    const std::string_view text = stringOf(value);
    const std::size_t at = nextMark(text, 0);
    // Nearly every description is ASCII: each byte is then one code unit, and the rewritten text is
    // written straight into the result instead of into a UTF-8 copy converted after it.
    if (isAscii(text)) {
        if (at == std::string_view::npos)
            return QString::fromLatin1(text.data(), qsizetype(text.size()));
        QString out;
        out.reserve(qsizetype(text.size()) + 16);
        rewriteDescription(text, at, [&out](std::string_view part) {
            out.append(QLatin1StringView(part.data(), qsizetype(part.size())));
        });
        return out;
    }
    if (at == std::string_view::npos)
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    std::string out;
    out.reserve(text.size() + 16);
    rewriteDescription(text, at, [&out](std::string_view part) { out.append(part); });
    return QString::fromStdString(out);
}

bool isNull(sj::value &value)
{
    bool null = false;
    check(value.is_null().get(null));
    if (!null)
        check(simdjson::INCORRECT_TYPE);
    return true;
}

template<typename Each> void forEachField(sj::value &value, int depth, Each each)
{
    checkDepth(depth);
    sj::object object;
    check(value.get_object().get(object));
    for (auto member : object) {
        sj::field field;
        check(std::move(member).get(field));
        each(keyOf(field), field.value());
    }
}

template<typename Each> void forEachItem(sj::value &value, int depth, Each each)
{
    checkDepth(depth);
    sj::array array;
    check(value.get_array().get(array));
    for (auto item : array) {
        sj::value v;
        check(std::move(item).get(v));
        each(v);
    }
}

// Reads a value nothing uses, or one the entry rejects, to the end: the document must still be JSON
// and stay within the nesting limit. `depth` is the nesting this value has as an array or object.
void walk(sj::value value, int depth)
{
    switch (typeOf(value)) {
    case sj::json_type::object:
        forEachField(value, depth, [&](std::string_view, sj::value v) { walk(v, depth + 1); });
        return;
    case sj::json_type::array:
        forEachItem(value, depth, [&](sj::value &v) { walk(v, depth + 1); });
        return;
    case sj::json_type::string:
        stringOf(value);
        return;
    case sj::json_type::number: {
        sj::number_type kind{};
        check(value.get_number_type().get(kind));
        if (kind == sj::number_type::signed_integer) {
            std::int64_t i = 0;
            check(value.get_int64().get(i));
        } else if (kind == sj::number_type::unsigned_integer) {
            std::uint64_t u = 0;
            check(value.get_uint64().get(u));
        } else {
            double d = 0;
            if (kind == sj::number_type::floating_point_number)
                check(value.get_double().get(d));
            else if (!std::isfinite(std::strtod(std::string(value.raw_json_token()).c_str(), nullptr)))
                check(simdjson::NUMBER_ERROR);
        }
        return;
    }
    case sj::json_type::boolean: {
        bool b = false;
        check(value.get_bool().get(b));
        return;
    }
    case sj::json_type::null:
        isNull(value);
        return;
    }
    check(simdjson::TAPE_ERROR);
}

// The first fault found in one part of an entry, as "key: what".
struct Fault {
    std::string text;
    void set(const char *key, const char *what)
    {
        if (text.empty())
            text = std::string(key) + ": " + what;
    }
    void set(const std::string &other)
    {
        if (text.empty() && !other.empty())
            text = other;
    }
};

// A member's value as the entry reads it. `present` tells absent from null; a later duplicate member
// starts over, so only the last occurrence counts, as in a parsed object.
template<typename T> struct Field {
    bool present = false;
    bool null = false;
    T value{};
    Fault fault;
};
using Text = Field<QString>;
using Bool = Field<std::optional<bool>>;
using TextList = Field<QStringList>;

// A value of type `wanted`, taken by `take`; null is "not given", anything else a fault.
template<typename T, typename Take>
void readScalar(sj::value value, Field<T> &out, sj::json_type wanted, Take take, const char *key, const char *expected,
                int depth)
{
    out = Field<T>{};
    out.present = true;
    const sj::json_type type = typeOf(value);
    if (type == wanted) {
        out.value = take(value);
    } else if (type == sj::json_type::null) {
        out.null = isNull(value);
    } else {
        walk(value, depth);
        out.fault.set(key, expected);
    }
}

void readText(sj::value value, Text &out, const char *key, int depth)
{
    readScalar(value, out, sj::json_type::string, textOf, key, "expected a text", depth);
}

void readBool(sj::value value, Bool &out, const char *key, int depth)
{
    const auto take = [](sj::value &v) {
        bool b = false;
        check(v.get_bool().get(b));
        return std::optional<bool>(b);
    };
    readScalar(value, out, sj::json_type::boolean, take, key, "expected a boolean", depth);
}

void readTextList(sj::value value, TextList &out, const char *key, int depth)
{
    out = TextList{};
    out.present = true;
    const sj::json_type type = typeOf(value);
    if (type == sj::json_type::array) {
        // Gathered first so the list is allocated once, at its size, instead of growing item by item.
        QVarLengthArray<QString, 8> items;
        forEachItem(value, depth, [&](sj::value &item) {
            if (typeOf(item) == sj::json_type::string) {
                items.append(textOf(item));
            } else {
                walk(item, depth + 1);
                out.fault.set(key, "expected an array of texts");
            }
        });
        out.value.reserve(items.size());
        for (QString &item : items)
            out.value.append(std::move(item));
    } else {
        if (type == sj::json_type::null)
            out.null = isNull(value);
        else
            walk(value, depth);
        out.fault.set(key, "expected an array of texts");
    }
}

// Optional: absent or null is "not given".
void requireOptional(const Text &t, Fault &fault)
{
    fault.set(t.fault.text);
}

void requireText(const Text &t, const char *key, Fault &fault)
{
    if (!t.present)
        fault.set(key, "missing");
    else if (t.null)
        fault.set(key, "expected a text");
    fault.set(t.fault.text);
}

void requireList(const TextList &t, const char *key, Fault &fault)
{
    if (!t.present)
        fault.set(key, "missing");
    fault.set(t.fault.text);
}

// Taken, not copied: every copy of a text costs an atomic count up and down again.
std::optional<QString> optionalText(Text &t)
{
    if (!t.present || t.null)
        return std::nullopt;
    return std::move(t.value);
}

CategoryData readSection(sj::value value, int depth, Fault &fault)
{
    if (typeOf(value) != sj::json_type::object) {
        walk(value, depth);
        fault.set("section", "expected objects");
        return {};
    }
    Text subsection, subicon, name, icon;
    forEachField(value, depth, [&](std::string_view key, sj::value v) {
        if (key == "subsection")
            readText(v, subsection, "section.subsection", depth + 1);
        else if (key == "subicon")
            readText(v, subicon, "section.subicon", depth + 1);
        else if (key == "name")
            readText(v, name, "section.name", depth + 1);
        else if (key == "icon")
            readText(v, icon, "section.icon", depth + 1);
        else
            walk(v, depth + 1);
    });
    Fault mine;
    requireOptional(subsection, mine);
    const std::optional<QString> sub = optionalText(subsection);
    if (sub)
        requireText(subicon, "section.subicon", mine);
    requireText(name, "section.name", mine);
    requireText(icon, "section.icon", mine);
    if (!mine.text.empty()) {
        fault.set(mine.text);
        return {};
    }
    CategoryData out = CategoryData::FromManual(std::move(name.value), icon.value);
    if (sub) {
        out.subsection = std::move(*sub);
        out.subicon = IconMap::FromString(subicon.value);
    }
    return out;
}

struct Arch {
    ContainerModelArchSpecific data;
    Fault fault;
};

Arch readArch(sj::value value, int depth)
{
    Arch out;
    if (typeOf(value) != sj::json_type::object) {
        walk(value, depth);
        out.fault.set("arch.specific", "expected an object per architecture");
        return out;
    }
    Bool pub;
    TextList versions;
    Text sources;
    bool hasSize = false, hasTerms = false;
    Fault sizeFault, termsFault;
    forEachField(value, depth, [&](std::string_view key, sj::value v) {
        if (key == "public") {
            readBool(v, pub, "public", depth + 1);
        } else if (key == "size") {
            hasSize = true;
            sizeFault = {};
            sj::number_type kind{};
            if (typeOf(v) == sj::json_type::number && v.get_number_type().get(kind) == simdjson::SUCCESS &&
                kind == sj::number_type::signed_integer) {
                std::int64_t size = 0;
                check(v.get_int64().get(size));
                out.data.size = size;
            } else {
                walk(v, depth + 1);
                sizeFault.set("size", "expected an integer");
            }
        } else if (key == "versions") {
            readTextList(v, versions, "versions", depth + 1);
        } else if (key == "additionalterms") {
            hasTerms = true;
            termsFault = {};
            out.data.additionalTerms.clear();
            if (typeOf(v) != sj::json_type::object) {
                walk(v, depth + 1);
                termsFault.set("additionalterms", "expected an object");
                return;
            }
            std::vector<bool> bad;
            forEachField(v, depth + 1, [&](std::string_view title, sj::value url) {
                QString text;
                const bool isText = typeOf(url) == sj::json_type::string;
                if (isText)
                    text = textOf(url);
                else
                    walk(url, depth + 2);
                QString name = shortOrFresh(title);
                auto &terms = out.data.additionalTerms;
                const auto same =
                    std::find_if(terms.begin(), terms.end(), [&](const auto &t) { return t.first == name; });
                if (same == terms.end()) {
                    terms.emplace_back(std::move(name), std::move(text));
                    bad.push_back(!isText);
                } else {
                    same->second = std::move(text);
                    bad[std::size_t(same - terms.begin())] = !isText;
                }
            });
            if (std::find(bad.begin(), bad.end(), true) != bad.end())
                termsFault.set("additionalterms", "expected text values");
        } else if (key == "sources") {
            readText(v, sources, "sources", depth + 1);
        } else {
            walk(v, depth + 1);
        }
    });
    out.fault.set(pub.fault.text);
    if (!hasSize)
        out.fault.set("size", "missing");
    out.fault.set(sizeFault.text);
    requireList(versions, "versions", out.fault);
    if (!hasTerms)
        out.fault.set("additionalterms", "missing");
    out.fault.set(termsFault.text);
    requireOptional(sources, out.fault);
    out.data.isPublic = pub.value;
    out.data.versions = std::move(versions.value);
    out.data.sources = optionalText(sources);
    return out;
}

// The extended form with seconds and a zone (2024-03-31T11:13:59Z, ...+02:00), which every catalog
// writes, by hand; anything else through Qt and the basic form below. Nothing is accepted here that
// Qt would read differently.
std::optional<qint64> fastIsoMsecs(std::string_view s)
{
    const auto digits = [&](std::size_t at, std::size_t n, int *out) {
        if (at + n > s.size())
            return false;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            v = v * 10 + (s[i] - '0');
        }
        *out = v;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (s.size() < 20 || !digits(0, 4, &y) || s[4] != '-' || !digits(5, 2, &mo) || s[7] != '-' || !digits(8, 2, &d) ||
        s[10] != 'T' || !digits(11, 2, &h) || s[13] != ':' || !digits(14, 2, &mi) || s[16] != ':' ||
        !digits(17, 2, &sec))
        return std::nullopt;
    std::size_t at = 19;
    int ms = 0;
    if (s[at] == '.') {
        int frac = 0;
        if (!digits(at + 1, 3, &frac))
            return std::nullopt;
        ms = frac;
        at += 4;
    }
    int offsetMin = 0;
    if (at + 1 == s.size() && s[at] == 'Z') {
        offsetMin = 0;
    } else if (at + 6 == s.size() && (s[at] == '+' || s[at] == '-') && s[at + 3] == ':') {
        int oh = 0, om = 0;
        if (!digits(at + 1, 2, &oh) || !digits(at + 4, 2, &om) || oh > 23 || om > 59)
            return std::nullopt;
        offsetMin = (oh * 60 + om) * (s[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return ((days * 24 + h) * 60 + mi - offsetMin) * 60000LL + sec * 1000LL + ms;
}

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

std::optional<qint64> createdMsecs(const QString &text)
{
    char ascii[32];
    const qsizetype n = text.size();
    if (n <= qsizetype(sizeof ascii) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        std::transform(text.begin(), text.end(), ascii, [](QChar c) { return char(c.unicode()); });
        if (const auto fast = fastIsoMsecs(std::string_view(ascii, std::size_t(n))))
            return fast;
    }
    const QDateTime created = parseIsoDateTime(text);
    if (!created.isValid())
        return std::nullopt;
    return created.toMSecsSinceEpoch();
}

// Where pictures come from: slices of the catalog text, or copies when there is no text to share.
struct Source {
    std::shared_ptr<const QByteArray> text;
};

void readPicture(sj::value value, std::optional<PictureText> &out, Fault &fault, const Source &source, int depth)
{
    out.reset();
    fault = {};
    const sj::json_type type = typeOf(value);
    if (type == sj::json_type::null) {
        isNull(value);
        return;
    }
    if (type != sj::json_type::string) {
        walk(value, depth);
        fault.set("picture", "expected a text");
        return;
    }
    const std::string_view text = stringOf(value);
    const char *begin = source.text ? source.text->constData() : nullptr;
    // A text read in place is a slice of the catalog text; one that had escapes is copied.
    if (begin && text.data() >= begin && text.data() + text.size() <= begin + source.text->size())
        out = PictureText(source.text, qsizetype(text.data() - begin), qsizetype(text.size()));
    else
        out = PictureText(QByteArray(text.data(), qsizetype(text.size())));
}

// The members an entry reads, told apart by length first: the entry's loop meets every member's name.
enum class EntryField {
    Other,
    Name,
    IsRunning,
    DoesExist,
    Arch,
    Summary,
    Description,
    Video,
    Picture,
    Mandatory,
    Recommended,
    Categories,
    Conflicts,
    License,
    Capabilities,
    CreatedAt,
    SupersededBy,
    Section,
    ArchSpecific,
};

EntryField entryField(std::string_view key)
{
    using F = EntryField;
    const auto is = [&key](std::string_view name, F field) { return key == name ? field : F::Other; };
    switch (key.size()) {
    case 4:
        return key == "name" ? F::Name : is("arch", F::Arch);
    case 5:
        return is("video", F::Video);
    case 7:
        if (key == "summary")
            return F::Summary;
        if (key == "picture")
            return F::Picture;
        return key == "license" ? F::License : is("section", F::Section);
    case 9:
        if (key == "isRunning")
            return F::IsRunning;
        return key == "doesExist" ? F::DoesExist : is("conflicts", F::Conflicts);
    case 10:
        return key == "categories" ? F::Categories : is("created_at", F::CreatedAt);
    case 11:
        return is("description", F::Description);
    case 12:
        return key == "capabilities" ? F::Capabilities : is("supersededby", F::SupersededBy);
    case 13:
        return is("arch.specific", F::ArchSpecific);
    case 22:
        return is("dependencies.mandatory", F::Mandatory);
    case 24:
        return is("dependencies.recommended", F::Recommended);
    default:
        return F::Other;
    }
}

// One entry; `name` replaces the entry's own when given. Faults of the document throw
// std::runtime_error; a fault of the entry throws CatalogParseError once the entry has been read.
ContainerModel readEntryValue(sj::value value, const QDateTime &now, std::optional<QString> name, const Source &source,
                              const char *notAnObject)
{
    constexpr int depth = 2; // the entry object inside the catalog object
    if (typeOf(value) != sj::json_type::object) {
        walk(value, depth);
        throw CatalogParseError(notAnObject);
    }
    Text ownName, summary, description, video, license, createdAt;
    Bool isRunning, doesExist;
    TextList arch, mandatory, recommended, categories, conflicts, capabilities, superseded;
    std::optional<PictureText> picture;
    Fault pictureFault;
    bool hasSection = false, sectionNull = false, hasSpecific = false, specificNull = false;
    std::vector<CategoryData> section;
    Fault sectionFault, specificFault;
    // Read straight into the entry's list; the faults stand beside it, one per architecture.
    std::vector<std::pair<QString, ContainerModelArchSpecific>> specific;
    QVarLengthArray<Fault, 4> specificFaults;

    forEachField(value, depth, [&](std::string_view key, sj::value v) {
        constexpr int inner = depth + 1;
        switch (entryField(key)) {
        case EntryField::Name:
            readText(v, ownName, "name", inner);
            break;
        case EntryField::IsRunning:
            readBool(v, isRunning, "isRunning", inner);
            break;
        case EntryField::DoesExist:
            readBool(v, doesExist, "doesExist", inner);
            break;
        case EntryField::Arch:
            readTextList(v, arch, "arch", inner);
            break;
        case EntryField::Summary:
            readText(v, summary, "summary", inner);
            break;
        case EntryField::Description:
            readScalar(v, description, sj::json_type::string, descriptionOf, "description", "expected a text", inner);
            break;
        case EntryField::Video:
            readText(v, video, "video", inner);
            break;
        case EntryField::Picture:
            readPicture(v, picture, pictureFault, source, inner);
            break;
        case EntryField::Mandatory:
            readTextList(v, mandatory, "dependencies.mandatory", inner);
            break;
        case EntryField::Recommended:
            readTextList(v, recommended, "dependencies.recommended", inner);
            break;
        case EntryField::Categories:
            readTextList(v, categories, "categories", inner);
            break;
        case EntryField::Conflicts:
            readTextList(v, conflicts, "conflicts", inner);
            break;
        case EntryField::License:
            readText(v, license, "license", inner);
            break;
        case EntryField::Capabilities:
            readTextList(v, capabilities, "capabilities", inner);
            break;
        case EntryField::CreatedAt:
            readText(v, createdAt, "created_at", inner);
            break;
        case EntryField::SupersededBy:
            readTextList(v, superseded, "supersededby", inner);
            break;
        case EntryField::Section: {
            hasSection = true;
            sectionNull = false;
            section.clear();
            sectionFault = {};
            const sj::json_type type = typeOf(v);
            if (type == sj::json_type::array) {
                forEachItem(v, inner,
                            [&](sj::value &item) { section.push_back(readSection(item, inner + 1, sectionFault)); });
            } else if (type == sj::json_type::null) {
                sectionNull = isNull(v);
            } else {
                walk(v, inner);
                sectionFault.set("section", "expected an array");
            }
            break;
        }
        case EntryField::ArchSpecific: {
            hasSpecific = true;
            specificNull = false;
            specific.clear();
            specificFaults.clear();
            specificFault = {};
            const sj::json_type type = typeOf(v);
            if (type == sj::json_type::object) {
                forEachField(v, inner, [&](std::string_view archName, sj::value data) {
                    QString a = shortOrFresh(archName);
                    Arch read = readArch(data, inner + 1);
                    const auto same =
                        std::find_if(specific.begin(), specific.end(), [&](const auto &s) { return s.first == a; });
                    if (same == specific.end()) {
                        specific.emplace_back(std::move(a), std::move(read.data));
                        specificFaults.append(std::move(read.fault));
                    } else {
                        same->second = std::move(read.data);
                        specificFaults[same - specific.begin()] = std::move(read.fault);
                    }
                });
            } else if (type == sj::json_type::null) {
                specificNull = isNull(v);
            } else {
                walk(v, inner);
                specificFault.set("arch.specific", "expected an object");
            }
            break;
        }
        case EntryField::Other:
            walk(v, inner);
            break;
        }
    });

    // The first fault in a fixed order, whatever the order of the members.
    Fault fault;
    if (!name)
        requireOptional(ownName, fault);
    fault.set(isRunning.fault.text);
    fault.set(doesExist.fault.text);
    requireList(arch, "arch", fault);
    requireOptional(summary, fault);
    requireText(description, "description", fault);
    requireOptional(video, fault);
    fault.set(pictureFault.text);
    requireList(mandatory, "dependencies.mandatory", fault);
    requireList(recommended, "dependencies.recommended", fault);
    requireList(categories, "categories", fault);
    requireList(conflicts, "conflicts", fault);
    requireOptional(license, fault);
    requireList(capabilities, "capabilities", fault);
    fault.set(sectionFault.text);
    for (const Fault &f : specificFaults)
        fault.set(f.text);
    fault.set(specificFault.text);
    requireOptional(createdAt, fault);
    std::optional<qint64> created;
    if (const std::optional<QString> text = optionalText(createdAt); text && fault.text.empty()) {
        created = createdMsecs(*text);
        if (!created)
            fault.set("created_at", "not an ISO 8601 date-time");
    }
    if (!superseded.null)
        fault.set(superseded.fault.text);
    if (!fault.text.empty())
        throw CatalogParseError(fault.text);

    ContainerModel m;
    m.name = name ? std::move(name) : optionalText(ownName);
    m.isRunning = isRunning.value;
    m.arch = std::move(arch.value);
    m.summary = optionalText(summary);
    m.description = std::move(description.value);
    m.video = optionalText(video);
    m.picture = std::move(picture);
    m.dependenciesMandatory = std::move(mandatory.value);
    m.dependenciesRecommended = std::move(recommended.value);
    m.categories = std::move(categories.value);
    m.conflicts = std::move(conflicts.value);
    m.license = optionalText(license);
    m.capabilities = std::move(capabilities.value);
    if (!hasSection || sectionNull) {
        static const CategoryData misc =
            CategoryData::FromManual(QStringLiteral("Misc"), QStringLiteral("miscellaneous_services"));
        m.section.push_back(misc);
    } else {
        m.section = std::move(section);
    }
    if (hasSpecific && !specificNull)
        m.archSpecific = std::move(specific);
    if (created) {
        // Whole days truncated toward zero; a date in the future gives a negative count.
        const qint64 days = (now.toMSecsSinceEpoch() - *created) / kMsPerDay;
        if (days < kNewReleaseDays) {
            static const CategoryData newReleases =
                CategoryData::FromManual(QStringLiteral("New Releases"), QStringLiteral("new_releases"));
            m.isNew = true;
            m.categories.append(QStringLiteral("new releases"));
            m.section.push_back(newReleases);
        }
    }
    if (superseded.present && !superseded.null)
        m.supersededBy = std::move(superseded.value);
    return m;
}

// Calls `each` for every member of the catalog object. A `head` is the first part of the object cut
// short after one of its members: the text ends there, the object left open.
template<typename Each>
void forEachTopMember(sj::parser &parser, simdjson::padded_string_view text, bool head, Each each)
{
    sj::document document;
    check(parser.iterate(text).get(document));
    sj::json_type type{};
    check(document.type().get(type));
    if (type != sj::json_type::object)
        throw std::runtime_error("catalog is not a JSON object");
    sj::object object;
    check(document.get_object().get(object));
    const char *rest = nullptr;
    for (auto item : object) {
        sj::field field;
        check(std::move(item).get(field));
        each(keyOf(field), field.value());
        // Nothing may be read past the end of a head: the object goes on in the text that follows.
        if (head && document.current_location().get(rest) != simdjson::SUCCESS)
            return;
    }
    if (head)
        throw std::runtime_error("catalog is not a JSON object"); // closed before the cut: not a head
    // Only the end of the text has no location.
    if (document.current_location().get(rest) == simdjson::SUCCESS)
        check(simdjson::TRAILING_CONTENT);
}

// The parsers' buffers are kept from one catalog to the next: fresh ones cost more than the parse
// itself on a large catalog, every page of them faulted in anew. Loads take turns with the first; the
// second is only used by whoever holds the first, so it needs no lock of its own.
struct SharedParsers {
    std::mutex mutex;
    sj::parser first;
    sj::parser second;
};

SharedParsers &sharedParsers()
{
    static SharedParsers shared;
    return shared;
}

using CatalogReader::Member;

// Below this size a second thread costs more than it saves.
constexpr qsizetype kParallelBytes = 2 * 1024 * 1024;
// How far a cut is looked for, so that a text full of near misses costs little.
constexpr std::size_t kCutSearchBytes = 1024 * 1024;

// What one pass over the document read: its members, and their names as views into the text or the
// parser's buffer, valid while that parser is not used again.
struct Pass {
    std::vector<Member> members;
    std::vector<std::string_view> keys;
    std::vector<std::size_t> hashes; // of the names, taken while the pass reads
};

Pass readMembers(sj::parser &parser, simdjson::padded_string_view view, bool head, const Source &source,
                 const QDateTime &now)
{
    Pass pass;
    forEachTopMember(parser, view, head, [&](std::string_view key, sj::value value) {
        Member member;
        try {
            member.entry = std::make_shared<ContainerModel>(readEntryValue(
                value, now, QString::fromUtf8(key.data(), qsizetype(key.size())), source, "entry is not an object"));
        } catch (const CatalogParseError &e) {
            member.key = std::string(key);
            member.error = QString::fromUtf8(e.what());
        }
        pass.keys.push_back(key);
        pass.hashes.push_back(std::hash<std::string_view>()(key));
        pass.members.push_back(std::move(member));
    });
    return pass;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Whether `wanted` members follow from `at`, each a name and an object, the last followed by another
// name or by the end of the catalog. Brackets and quotes are only counted, nothing is checked; `budget`
// bounds the bytes looked at over all calls.
bool membersFollow(std::string_view text, std::size_t at, int wanted, std::size_t &budget)
{
    const std::size_t size = std::min(text.size(), at + budget);
    const std::size_t from = at;
    const auto blank = [&](std::size_t i) {
        while (i < size && isBlank(text[i]))
            ++i;
        return i;
    };
    // From an opening quote to just past the closing one, or `size`.
    const auto pastText = [&](std::size_t i) {
        for (++i; i < size; ++i) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                return i + 1;
        }
        return size;
    };
    bool follows = false;
    for (int seen = 0; seen < wanted && at < size; ++seen) {
        at = blank(pastText(at));
        if (at >= size || text[at] != ':')
            break;
        at = blank(at + 1);
        if (at >= size || text[at] != '{')
            break;
        int depth = 0;
        while (at < size) {
            const char c = text[at];
            if (c == '"') {
                at = pastText(at);
                continue;
            }
            ++at;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                break;
        }
        at = blank(at);
        if (depth != 0 || at >= size)
            break;
        if (text[at] == '}') {
            // The catalog's own closing brace, with nothing after it.
            follows = blank(at + 1) == text.size();
            break;
        }
        if (text[at] != ',')
            break;
        at = blank(at + 1);
        if (at >= size || text[at] != '"')
            break;
        follows = seen + 1 == wanted;
    }
    budget -= std::min(budget, at - from);
    return follows;
}

// A comma near `from` that looks like it parts two members of the catalog object: after an object,
// before a name and more members. Only a guess; a comma inside an entry or a text makes one of the
// two parts fail, and the text is then read in one pass.
std::size_t cutNear(std::string_view text, std::size_t from)
{
    std::size_t budget = kCutSearchBytes;
    for (std::size_t comma = text.find(',', from); comma != std::string_view::npos && budget > 0;
         comma = text.find(',', comma + 1)) {
        if (comma - from > kCutSearchBytes)
            break;
        std::size_t before = comma;
        while (before > 0 && isBlank(text[before - 1]))
            --before;
        if (before == 0 || text[before - 1] != '}')
            continue;
        std::size_t name = comma + 1;
        while (name < text.size() && isBlank(text[name]))
            ++name;
        if (name < text.size() && text[name] == '"' && membersFollow(text, name, 3, budget))
            return comma;
    }
    return std::string_view::npos;
}

// The catalog cut in two near its middle and read by two threads, each part on its own: the first
// part ends before the comma, the second starts with an opening brace written in its place, which is
// put back before this returns. When both parts read, the text is an object of their members, in that
// order. nullopt when no cut is found or a part fails: the caller reads again in one pass, which also
// reports the first fault in document order.
std::optional<Pass> readInTwo(SharedParsers &parsers, char *text, std::size_t size, std::size_t capacity,
                              const Source &source, const QDateTime &now)
{
    const std::size_t cut = cutNear(std::string_view(text, size), size / 2);
    if (cut == std::string_view::npos)
        return std::nullopt;
    text[cut] = '{';
    // Declared first so that it runs last, once the second pass is over too.
    const auto restore = qScopeGuard([&] { text[cut] = ','; });
    try {
        auto tail = std::async(std::launch::async, [&] {
            return readMembers(parsers.second, simdjson::padded_string_view(text + cut, size - cut, capacity - cut),
                               false, source, now);
        });
        // Should this pass throw, leaving the scope waits for the other one.
        Pass all = readMembers(parsers.first, simdjson::padded_string_view(text, cut, capacity), true, source, now);
        Pass rest = tail.get();
        all.members.reserve(all.members.size() + rest.members.size());
        std::move(rest.members.begin(), rest.members.end(), std::back_inserter(all.members));
        all.keys.insert(all.keys.end(), rest.keys.begin(), rest.keys.end());
        all.hashes.insert(all.hashes.end(), rest.hashes.begin(), rest.hashes.end());
        return all;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A later duplicate replaces the first one in its place. Names are looked up by the hashes the passes
// took, in a table of first places; only names whose hashes are equal are compared.
std::vector<Member> withoutDuplicates(Pass pass)
{
    std::vector<Member> &members = pass.members;
    const std::size_t n = members.size();
    std::size_t mask = 15;
    while (mask < 2 * n)
        mask = mask * 2 + 1;
    constexpr std::size_t kFree = ~std::size_t(0);
    std::vector<std::size_t> firstPlace(mask + 1, kFree);
    std::vector<bool> replaced(n);
    bool anyReplaced = false;
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t slot = pass.hashes[i] & mask;; slot = (slot + 1) & mask) {
            const std::size_t first = firstPlace[slot];
            if (first == kFree) {
                firstPlace[slot] = i;
                break;
            }
            if (pass.hashes[first] == pass.hashes[i] && pass.keys[first] == pass.keys[i]) {
                // In document order: the last of a name ends up with the first one's place.
                members[first] = std::move(members[i]);
                replaced[i] = true;
                anyReplaced = true;
                break;
            }
        }
    }
    if (!anyReplaced)
        return std::move(members);
    std::vector<Member> kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!replaced[i])
            kept.push_back(std::move(members[i]));
    return kept;
}

} // namespace

namespace CatalogReader {

std::vector<Member> readCatalog(std::shared_ptr<QByteArray> text, const QDateTime &now, int threads)
{
    if (!text)
        throw std::runtime_error("catalog is not valid JSON: no text");
    if (threads <= 0)
        threads = text->size() >= kParallelBytes && std::thread::hardware_concurrency() > 1 ? 2 : 1;
    // The parser reads a little past the end, and two threads write to the text: a buffer without
    // room for the first, or shared with another array, is copied.
    if (text->capacity() - text->size() < qsizetype(simdjson::SIMDJSON_PADDING) ||
        (threads > 1 && !text->isDetached())) {
        QByteArray padded;
        padded.reserve(text->size() + qsizetype(simdjson::SIMDJSON_PADDING));
        padded.append(*text);
        text = std::make_shared<QByteArray>(std::move(padded));
    }
    const Source source{text};
    SharedParsers &parsers = sharedParsers();
    const std::lock_guard lock(parsers.mutex);
    std::optional<Pass> pass;
    if (threads > 1)
        pass = readInTwo(parsers, text->data(), std::size_t(text->size()), std::size_t(text->capacity()), source, now);
    if (!pass) {
        const simdjson::padded_string_view view(text->constData(), std::size_t(text->size()),
                                                std::size_t(text->capacity()));
        pass = readMembers(parsers.first, view, false, source, now);
    }
    // The names are still views into the parsers' buffers, which the lock keeps.
    return withoutDuplicates(std::move(*pass));
}

ContainerModel readEntry(const std::string &json, const QDateTime &now, const std::optional<QString> &name)
{
    const simdjson::padded_string padded(json);
    sj::parser parser;
    sj::document document;
    check(parser.iterate(padded).get(document));
    sj::value value;
    // A scalar document cannot be taken as a value; it is not an entry either way.
    if (document.get_value().get(value) != simdjson::SUCCESS)
        throw CatalogParseError("entry: expected an object");
    return readEntryValue(value, now, name, Source{}, "entry: expected an object");
}

} // namespace CatalogReader
