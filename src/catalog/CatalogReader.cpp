// The catalog reader: catalog text straight into entries, with no document in between.
//
// Layers, from the bottom:
//   CatalogText   bytes: scans for quotes and marks, escapes undone, a plain check that a raw value
//                 is JSON (for values nothing reads: any number, any escape, any nesting up to the
//                 document's bound).
//   values        here: one value read as what a member wants (a text, a flag, a list of texts, an
//                 integer...). A value of another kind is checked to be JSON and faults its member.
//   tables        here: kEntryRows, kArchRows and kSectionRows, the members an entry, an
//                 architecture and a section item read, each a key, a kind, whether it is required
//                 and where it goes. readObject walks an object by its table; members the table does
//                 not name are only checked. A new member is a field of its struct and a row; only a
//                 new kind needs code, a case in readMember.
//   entry         here: readEntryValue, the first fault in table order fails the entry, never more.
//   document      here: the catalog object, later duplicates replacing earlier ones in their place.
//   CatalogCut    a large text read by several threads at once, cut into parts between members.
//
// Faults of the document (not JSON, not UTF-8, nested past CatalogText::documentDepth) throw
// std::runtime_error and lose the whole catalog; everything else fails one entry at most.
//
// The one-byte write-back: a read in several threads writes '{' over each comma where it cuts the
// text and puts the commas back before readCatalog returns; nothing else may use the text meanwhile.
#include "catalog/CatalogReader.h"
#include "catalog/CatalogCut.h"
#include "catalog/CatalogDate.h"
#include "catalog/CatalogText.h"
#include "utils/JsonParse.h"

#include <QVarLengthArray>

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace {

namespace sj = simdjson::ondemand;
using CatalogText::documentDepth;

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;
constexpr qint64 kNewReleaseDays = 90;

// ---- Faults of the document -------------------------------------------------------------------

[[noreturn]] void fail(simdjson::error_code error)
{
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

// ---- What the reading of one entry carries along ------------------------------------------------

// Where pictures come from: slices of the catalog text, or copies when there is no text to share.
struct Source {
    std::shared_ptr<const QByteArray> text;
};

struct Reading {
    const Source &source;
    const char *end; // of the text, the bound of any scan
    // Set when a value inside the entry nests past JsonParse::maxDepth: the entry fails.
    bool tooDeep = false;
    // Texts whose escapes the parser refused (lone surrogates) are undone here instead. A key and a
    // value each have their own, as a key is still looked at while its value is read.
    std::string keySpill;
    std::string textSpill;
};

// ---- Values -------------------------------------------------------------------------------------

sj::json_type typeOf(sj::value &value)
{
    sj::json_type type{};
    check(value.type().get(type));
    return type;
}

// Undoes the escapes of the text at `afterQuote` into `spill`; a text that is no JSON string fails
// the document.
std::string_view unescapedInto(const char *afterQuote, const Reading &r, std::string &spill)
{
    if (!CatalogText::unescape(afterQuote, r.end, spill))
        fail(simdjson::STRING_ERROR);
    return spill;
}

// A text without escapes is read where it stands; one with escapes is unescaped into the parser's
// buffer, or into the spill when the parser refuses it. The caller has checked that it is a string.
std::string_view stringOf(sj::value &value, Reading &r)
{
    std::string_view token = value.raw_json_token();
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    if (token.size() >= 2 && token.front() == '"' && token.back() == '"' &&
        std::memchr(token.data() + 1, '\\', token.size() - 2) == nullptr)
        return token.substr(1, token.size() - 2);
    std::string_view text;
    if (value.get_string().get(text) == simdjson::SUCCESS) [[likely]]
        return text;
    return unescapedInto(token.data() + 1, r, r.textSpill);
}

// The same for a member's name.
std::string_view keyOf(sj::field &field, const Reading &r, std::string &spill)
{
    const char *start = field.key().raw();
    const char *end = CatalogText::quoteOrBackslash(start);
    if (*end == '"')
        return std::string_view(start, std::size_t(end - start));
    std::string_view key;
    if (field.unescaped_key().get(key) == simdjson::SUCCESS) [[likely]]
        return key;
    return unescapedInto(start, r, spill);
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

// Hands `put` the pieces of a description with its placeholders rewritten, in order, from the first
// mark at `at`: "<ip>" becomes "{{ ip }}" and two backslashes and an n a line break. The two patterns
// share no character, so one pass from the left gives what replacing one after the other would.
template<typename Put> void rewriteDescription(std::string_view text, std::size_t at, Put put)
{
    std::size_t done = 0;
    for (; at != std::string_view::npos; at = CatalogText::nextMark(text, at)) {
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

QString descriptionOf(std::string_view text)
{
    const std::size_t at = CatalogText::nextMark(text, 0);
    // Nearly every description is ASCII: each byte is then one code unit, and the rewritten text is
    // written straight into the result instead of into a UTF-8 copy converted after it.
    if (CatalogText::isAscii(text)) {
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

template<typename Each> void forEachField(sj::value &value, Reading &r, Each each)
{
    sj::object object;
    check(value.get_object().get(object));
    for (auto member : object) {
        sj::field field;
        check(std::move(member).get(field));
        each(keyOf(field, r, r.keySpill), field.value());
    }
}

template<typename Each> void forEachItem(sj::value &value, Each each)
{
    sj::array array;
    check(value.get_array().get(array));
    for (auto item : array) {
        sj::value v;
        check(std::move(item).get(v));
        each(v);
    }
}

// A value nothing reads, or one its member rejects: it need only be JSON, checked without recursion.
// `depth` is the nesting it has as an array or object; past JsonParse::maxDepth it fails the entry,
// past the document's bound the document.
void skip(sj::value value, int depth, Reading &r)
{
    std::string_view raw;
    switch (typeOf(value)) {
    case sj::json_type::object: {
        sj::object object;
        check(value.get_object().get(object));
        check(object.raw_json().get(raw));
        break;
    }
    case sj::json_type::array: {
        sj::array array;
        check(value.get_array().get(array));
        check(array.raw_json().get(raw));
        break;
    }
    default:
        raw = value.raw_json_token();
        break;
    }
    const CatalogText::Scan scan = CatalogText::scanValue(raw, documentDepth - (depth - 1));
    if (scan.tooDeep)
        throw std::runtime_error(CatalogText::tooDeepMessage());
    if (!scan.json)
        fail(simdjson::TAPE_ERROR);
    if (depth - 1 + scan.depth > JsonParse::maxDepth)
        r.tooDeep = true;
}

// ---- Tables -------------------------------------------------------------------------------------

enum class Need { Optional, Required };

// What a member holds. Null counts as not given: a fault for a required member only.
enum class Kind {
    Name,        // text; the entry's own name, read only when the catalog does not name the entry
    Text,        // text
    Flag,        // boolean; without a place, checked and dropped
    Texts,       // array of texts
    Description, // text, its placeholders rewritten, into `description`
    Picture,     // text, kept as it stands, into `picture`
    Sections,    // array of section objects, into `section`
    Archs,       // object of architecture objects (kArchRows), into `archSpecific`
    Date,        // ISO 8601 text, the new-release rule
    Integer,     // integer in 64 bits, into `size`
    Terms,       // object of texts, into `additionalTerms`
};

const char *expected(Kind kind)
{
    switch (kind) {
    case Kind::Flag:
        return "expected a boolean";
    case Kind::Texts:
        return "expected an array of texts";
    case Kind::Sections:
        return "expected an array";
    case Kind::Archs:
    case Kind::Terms:
        return "expected an object";
    case Kind::Integer:
        return "expected an integer";
    default:
        return "expected a text";
    }
}

// One member of a table; the pointer for its kind says where it goes.
template<typename T> struct Row {
    std::string_view key;
    Kind kind;
    Need need = Need::Optional;
    std::optional<QString> T::*text = nullptr;
    std::optional<bool> T::*flag = nullptr;
    QStringList T::*texts = nullptr;
};

// The entry's members, in the order their faults are reported.
constexpr Row<ContainerModel> kEntryRows[] = {
    {.key = "name", .kind = Kind::Name, .text = &ContainerModel::name},
    {.key = "isRunning", .kind = Kind::Flag, .flag = &ContainerModel::isRunning},
    {.key = "doesExist", .kind = Kind::Flag},
    {.key = "arch", .kind = Kind::Texts, .need = Need::Required, .texts = &ContainerModel::arch},
    {.key = "summary", .kind = Kind::Text, .text = &ContainerModel::summary},
    {.key = "description", .kind = Kind::Description, .need = Need::Required},
    {.key = "video", .kind = Kind::Text, .text = &ContainerModel::video},
    {.key = "picture", .kind = Kind::Picture},
    {.key = "dependencies.mandatory",
     .kind = Kind::Texts,
     .need = Need::Required,
     .texts = &ContainerModel::dependenciesMandatory},
    {.key = "dependencies.recommended",
     .kind = Kind::Texts,
     .need = Need::Required,
     .texts = &ContainerModel::dependenciesRecommended},
    {.key = "categories", .kind = Kind::Texts, .need = Need::Required, .texts = &ContainerModel::categories},
    {.key = "conflicts", .kind = Kind::Texts, .need = Need::Required, .texts = &ContainerModel::conflicts},
    {.key = "license", .kind = Kind::Text, .text = &ContainerModel::license},
    {.key = "capabilities", .kind = Kind::Texts, .need = Need::Required, .texts = &ContainerModel::capabilities},
    {.key = "section", .kind = Kind::Sections},
    {.key = "arch.specific", .kind = Kind::Archs},
    {.key = "created_at", .kind = Kind::Date},
    {.key = "supersededby", .kind = Kind::Texts, .texts = &ContainerModel::supersededBy},
};

// One architecture's members.
constexpr Row<ContainerModelArchSpecific> kArchRows[] = {
    {.key = "public", .kind = Kind::Flag, .flag = &ContainerModelArchSpecific::isPublic},
    {.key = "size", .kind = Kind::Integer, .need = Need::Required},
    {.key = "versions", .kind = Kind::Texts, .need = Need::Required, .texts = &ContainerModelArchSpecific::versions},
    {.key = "additionalterms", .kind = Kind::Terms, .need = Need::Required},
    {.key = "sources", .kind = Kind::Text, .text = &ContainerModelArchSpecific::sources},
};

// A section item's members; its checks are those of the rows, with one rule more (readSections).
struct SectionItem {
    std::optional<QString> name, icon, subsection, subicon;
};
constexpr Row<SectionItem> kSectionRows[] = {
    {.key = "subsection", .kind = Kind::Text, .text = &SectionItem::subsection},
    {.key = "subicon", .kind = Kind::Text, .text = &SectionItem::subicon},
    {.key = "name", .kind = Kind::Text, .need = Need::Required, .text = &SectionItem::name},
    {.key = "icon", .kind = Kind::Text, .need = Need::Required, .text = &SectionItem::icon},
};

// The place of a row in its table, for the rows the entry looks at once it has been read.
template<typename T, std::size_t N> constexpr std::size_t rowOf(const Row<T> (&rows)[N], std::string_view key)
{
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].key == key)
            return i;
    throw std::logic_error("no such row");
}

// Finds a table's row by its key, comparing only keys of the same length: the loop over an object
// meets every member's name.
template<std::size_t N> class RowIndex {
public:
    template<typename T> explicit RowIndex(const Row<T> (&rows)[N])
    {
        for (auto &slot : m_byLength)
            slot.fill(-1);
        for (std::size_t i = 0; i < N; ++i) {
            if (rows[i].key.size() >= kLongest)
                throw std::logic_error("a key too long for the row index");
            auto &slot = m_byLength[rows[i].key.size()];
            const auto free = std::find(slot.begin(), slot.end(), -1);
            if (free == slot.end())
                throw std::logic_error("too many keys of one length for the row index");
            *free = std::int8_t(i);
            m_keys[i] = rows[i].key;
        }
    }
    int find(std::string_view key) const
    {
        if (key.size() >= kLongest)
            return -1;
        for (const std::int8_t i : m_byLength[key.size()]) {
            if (i < 0)
                return -1;
            if (m_keys[std::size_t(i)] == key)
                return i;
        }
        return -1;
    }

private:
    static constexpr std::size_t kLongest = 32;
    std::array<std::array<std::int8_t, 4>, kLongest + 1> m_byLength{};
    std::array<std::string_view, N> m_keys{};
};

// What became of one row in one object.
struct RowState {
    bool present = false;
    bool null = false;
    const char *fault = nullptr; // a fault of the row's own value
    std::string inner;           // or one from inside it, already with its key
    QString text;                // a Date's text until the entry is built
};

template<std::size_t N> using RowStates = std::array<RowState, N>;

// The first fault of the rows in table order, as "key: what"; empty when there is none.
template<typename T, std::size_t N> std::string firstFault(const Row<T> (&rows)[N], const RowStates<N> &states)
{
    for (std::size_t i = 0; i < N; ++i) {
        const RowState &s = states[i];
        if (!s.inner.empty())
            return s.inner;
        const char *what = s.fault;
        if (!what && rows[i].need == Need::Required)
            what = !s.present ? "missing" : s.null ? expected(rows[i].kind) : nullptr;
        if (what)
            return std::string(rows[i].key) + ": " + what;
    }
    return {};
}

// ---- Readers of one kind ------------------------------------------------------------------------

void readTexts(sj::value value, QStringList &out, RowState &state, int depth, Reading &r)
{
    // Gathered first so the list is allocated once, at its size, instead of growing item by item.
    QVarLengthArray<QString, 8> items;
    forEachItem(value, [&](sj::value &item) {
        if (typeOf(item) == sj::json_type::string) {
            items.append(shortOrFresh(stringOf(item, r)));
        } else {
            skip(item, depth + 1, r);
            state.fault = expected(Kind::Texts);
        }
    });
    out.reserve(items.size());
    for (QString &item : items)
        out.append(std::move(item));
}

void readPicture(sj::value value, std::optional<PictureText> &out, Reading &r)
{
    const std::string_view text = stringOf(value, r);
    const char *begin = r.source.text ? r.source.text->constData() : nullptr;
    // A text read in place is a slice of the catalog text; one that had escapes is copied.
    if (begin && text.data() >= begin && text.data() + text.size() <= begin + r.source.text->size())
        out = PictureText(r.source.text, qsizetype(text.data() - begin), qsizetype(text.size()));
    else
        out = PictureText(QByteArray(text.data(), qsizetype(text.size())));
}

void readTerms(sj::value value, std::vector<std::pair<QString, QString>> &terms, RowState &state, int depth, Reading &r)
{
    std::vector<bool> bad;
    forEachField(value, r, [&](std::string_view title, sj::value url) {
        QString name = shortOrFresh(title);
        QString text;
        const bool isText = typeOf(url) == sj::json_type::string;
        if (isText)
            text = shortOrFresh(stringOf(url, r));
        else
            skip(url, depth + 1, r);
        // A later duplicate replaces the first in its place.
        const auto same = std::find_if(terms.begin(), terms.end(), [&](const auto &t) { return t.first == name; });
        if (same == terms.end()) {
            terms.emplace_back(std::move(name), std::move(text));
            bad.push_back(!isText);
        } else {
            same->second = std::move(text);
            bad[std::size_t(same - terms.begin())] = !isText;
        }
    });
    if (std::find(bad.begin(), bad.end(), true) != bad.end())
        state.fault = "expected text values";
}

template<typename T, std::size_t N>
void readObject(sj::value value, int depth, const Row<T> (&rows)[N], const RowIndex<N> &index, T &target,
                RowStates<N> &states, Reading &r);

const RowIndex<std::size(kArchRows)> &archIndex()
{
    static const RowIndex<std::size(kArchRows)> index(kArchRows);
    return index;
}

const RowIndex<std::size(kSectionRows)> &sectionIndex()
{
    static const RowIndex<std::size(kSectionRows)> index(kSectionRows);
    return index;
}

void readArchs(sj::value value, std::vector<std::pair<QString, ContainerModelArchSpecific>> &out, RowState &state,
               int depth, Reading &r)
{
    // The faults stand beside the list, one per architecture; the first in document order counts.
    QVarLengthArray<std::string, 4> faults;
    forEachField(value, r, [&](std::string_view archName, sj::value data) {
        QString arch = shortOrFresh(archName);
        ContainerModelArchSpecific read;
        std::string fault;
        if (typeOf(data) == sj::json_type::object) {
            RowStates<std::size(kArchRows)> states;
            readObject(data, depth + 1, kArchRows, archIndex(), read, states, r);
            fault = firstFault(kArchRows, states);
        } else {
            skip(data, depth + 1, r);
            fault = "arch.specific: expected an object per architecture";
        }
        const auto same = std::find_if(out.begin(), out.end(), [&](const auto &s) { return s.first == arch; });
        if (same == out.end()) {
            out.emplace_back(std::move(arch), std::move(read));
            faults.append(std::move(fault));
        } else {
            same->second = std::move(read);
            faults[same - out.begin()] = std::move(fault);
        }
    });
    for (std::string &fault : faults)
        if (!fault.empty()) {
            state.inner = std::move(fault);
            return;
        }
}

// Section items, category references; a bad one faults the whole `section`.
void readSections(sj::value value, std::vector<CategoryData> &out, RowState &state, int depth, Reading &r)
{
    forEachItem(value, [&](sj::value &item) {
        std::string fault;
        SectionItem s;
        if (typeOf(item) == sj::json_type::object) {
            RowStates<std::size(kSectionRows)> states;
            readObject(item, depth + 1, kSectionRows, sectionIndex(), s, states, r);
            // A sub-icon is needed with a sub-category, and looked at only then.
            RowState &subicon = states[1];
            if (!s.subsection)
                subicon = {};
            else if (!s.subicon && !subicon.fault)
                subicon.fault = subicon.present ? "expected a text" : "missing";
            fault = firstFault(kSectionRows, states);
            if (!fault.empty())
                fault = "section." + fault;
        } else {
            skip(item, depth + 1, r);
            fault = "section: expected objects";
        }
        if (!fault.empty()) {
            if (state.inner.empty())
                state.inner = std::move(fault);
            return;
        }
        CategoryData category = CategoryData::FromManual(std::move(*s.name), *s.icon);
        if (s.subsection) {
            category.subsection = std::move(*s.subsection);
            category.subicon = IconMap::FromString(*s.subicon);
        }
        out.push_back(std::move(category));
    });
}

// What a row's place holds before its member is read, or when it is null: nothing.
template<typename T> void resetPlace(const Row<T> &row, T &target)
{
    if (row.text)
        (target.*row.text).reset();
    if (row.flag)
        (target.*row.flag).reset();
    if (row.texts)
        (target.*row.texts).clear();
    if constexpr (std::is_same_v<T, ContainerModel>) {
        if (row.kind == Kind::Picture)
            target.picture.reset();
        else if (row.kind == Kind::Sections)
            target.section.clear();
        else if (row.kind == Kind::Archs)
            target.archSpecific.clear();
    } else if constexpr (std::is_same_v<T, ContainerModelArchSpecific>) {
        if (row.kind == Kind::Terms)
            target.additionalTerms.clear();
    }
}

// Reads one member's value into its place in `target`, as its row says.
template<typename T> void readMember(const Row<T> &row, sj::value v, int depth, T &target, RowState &s, Reading &r)
{
    s = RowState{};
    s.present = true;
    resetPlace(row, target);
    const sj::json_type type = typeOf(v);
    if (type == sj::json_type::null) {
        s.null = isNull(v);
        return;
    }
    const auto wrong = [&] {
        skip(v, depth, r);
        s.fault = expected(row.kind);
    };
    switch (row.kind) {
    case Kind::Name:
    case Kind::Text:
    case Kind::Date:
        if (type != sj::json_type::string)
            return wrong();
        if (row.kind == Kind::Date)
            s.text = QString::fromUtf8(stringOf(v, r));
        else
            target.*row.text = shortOrFresh(stringOf(v, r));
        return;
    case Kind::Flag: {
        if (type != sj::json_type::boolean)
            return wrong();
        bool b = false;
        check(v.get_bool().get(b));
        if (row.flag)
            target.*row.flag = b;
        return;
    }
    case Kind::Texts:
        if (type != sj::json_type::array)
            return wrong();
        readTexts(v, target.*row.texts, s, depth, r);
        return;
    default:
        break;
    }
    if constexpr (std::is_same_v<T, ContainerModel>) {
        switch (row.kind) {
        case Kind::Description:
            if (type != sj::json_type::string)
                return wrong();
            target.description = descriptionOf(stringOf(v, r));
            return;
        case Kind::Picture:
            if (type != sj::json_type::string)
                return wrong();
            readPicture(v, target.picture, r);
            return;
        case Kind::Sections:
            if (type != sj::json_type::array)
                return wrong();
            readSections(v, target.section, s, depth, r);
            return;
        case Kind::Archs:
            if (type != sj::json_type::object)
                return wrong();
            readArchs(v, target.archSpecific, s, depth, r);
            return;
        default:
            break;
        }
    } else if constexpr (std::is_same_v<T, ContainerModelArchSpecific>) {
        switch (row.kind) {
        case Kind::Integer: {
            // Any number is JSON; only an integer that fits is a size.
            sj::number_type kind{};
            std::int64_t size = 0;
            if (type == sj::json_type::number && v.get_number_type().get(kind) == simdjson::SUCCESS &&
                kind == sj::number_type::signed_integer && v.get_int64().get(size) == simdjson::SUCCESS) {
                target.size = size;
                return;
            }
            return wrong();
        }
        case Kind::Terms:
            if (type != sj::json_type::object)
                return wrong();
            readTerms(v, target.additionalTerms, s, depth, r);
            return;
        default:
            break;
        }
    }
    wrong();
}

// Walks an object by its table: each member a row names is read into `target`, a later duplicate
// starting over; any other member is only checked. `depth` is the object's own nesting.
template<typename T, std::size_t N>
void readObject(sj::value value, int depth, const Row<T> (&rows)[N], const RowIndex<N> &index, T &target,
                RowStates<N> &states, Reading &r)
{
    forEachField(value, r, [&](std::string_view key, sj::value v) {
        const int at = index.find(key);
        if (at < 0)
            return skip(v, depth + 1, r);
        readMember(rows[at], v, depth + 1, target, states[std::size_t(at)], r);
    });
}

// ---- One entry ----------------------------------------------------------------------------------

const RowIndex<std::size(kEntryRows)> &entryIndex(bool named)
{
    // With a name from the catalog the entry's own is a member like any other nobody reads.
    static const RowIndex<std::size(kEntryRows)> index(kEntryRows);
    static const RowIndex<std::size(kEntryRows)> withoutName = [] {
        Row<ContainerModel> rows[std::size(kEntryRows)];
        std::copy(std::begin(kEntryRows), std::end(kEntryRows), rows);
        rows[rowOf(kEntryRows, "name")].key = "\x01"; // no key of a member
        return RowIndex<std::size(kEntryRows)>(rows);
    }();
    return named ? withoutName : index;
}

// One entry, read into `m` (a fresh one); `name` replaces the entry's own when given. Faults of the
// document throw std::runtime_error; a fault of the entry throws CatalogParseError once the entry has
// been read.
void readEntryValue(sj::value value, const QDateTime &now, std::optional<QString> name, Reading &r,
                    const char *notAnObject, ContainerModel &m)
{
    constexpr int depth = 2; // the entry object inside the catalog object
    r.tooDeep = false;
    if (typeOf(value) != sj::json_type::object) {
        skip(value, depth, r);
        throw CatalogParseError(notAnObject);
    }
    RowStates<std::size(kEntryRows)> states;
    readObject(value, depth, kEntryRows, entryIndex(name.has_value()), m, states, r);

    std::string fault = r.tooDeep ? JsonParse::tooDeepMessage() : firstFault(kEntryRows, states);
    constexpr std::size_t kDate = rowOf(kEntryRows, "created_at"), kSection = rowOf(kEntryRows, "section");
    std::optional<qint64> created;
    if (fault.empty() && states[kDate].present && !states[kDate].null) {
        created = CatalogDate::msecsOf(states[kDate].text);
        if (!created)
            fault = "created_at: not an ISO 8601 date-time";
    }
    if (!fault.empty())
        throw CatalogParseError(fault);

    if (name)
        m.name = std::move(name);
    if (m.section.empty() && !(states[kSection].present && !states[kSection].null)) {
        static const CategoryData misc =
            CategoryData::FromManual(QStringLiteral("Misc"), QStringLiteral("miscellaneous_services"));
        m.section.push_back(misc);
    }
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
}

// ---- The document -------------------------------------------------------------------------------

using CatalogReader::Member;

// What one pass over the document read: its members, and their names as views into the text, the
// parser's buffer or `spilled`, valid while that parser is not used again.
struct Pass {
    std::vector<Member> members;
    std::vector<std::string_view> keys;
    std::vector<std::size_t> hashes; // of the names, taken while the pass reads
    std::list<std::string> spilled;  // a list, so that joining two passes moves no text
};

// Calls `each` for every member of the catalog object. A `head` is the first part of the object cut
// short after one of its members: the text ends there, the object left open.
template<typename Each>
void forEachTopMember(sj::parser &parser, simdjson::padded_string_view text, bool head, Reading &r, Pass &pass,
                      Each each)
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
        std::string spill;
        std::string_view key = keyOf(field, r, spill);
        if (!spill.empty() && key.data() == spill.data())
            key = pass.spilled.emplace_back(std::move(spill));
        each(key, field.value());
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
// others are only used by whoever holds the first, so they need no lock of their own.
struct SharedParsers {
    std::mutex mutex;
    std::array<sj::parser, CatalogCut::maxParts> parsers;
};

SharedParsers &sharedParsers()
{
    static SharedParsers shared;
    return shared;
}

Pass readMembers(sj::parser &parser, simdjson::padded_string_view view, bool head, const Source &source,
                 const QDateTime &now)
{
    Pass pass;
    Reading r{source, view.data() + view.size(), false, {}, {}};
    forEachTopMember(parser, view, head, r, pass, [&](std::string_view key, sj::value value) {
        Member member;
        try {
            // Read in place: an entry has many fields to move.
            member.entry = std::make_shared<ContainerModel>();
            readEntryValue(value, now, QString::fromUtf8(key.data(), qsizetype(key.size())), r,
                           "entry is not an object", *member.entry);
        } catch (const CatalogParseError &e) {
            member.entry.reset();
            member.key = std::string(key);
            member.error = QString::fromUtf8(e.what());
        }
        pass.keys.push_back(key);
        pass.hashes.push_back(std::hash<std::string_view>()(key));
        pass.members.push_back(std::move(member));
    });
    return pass;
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

// The parts of a cut text, read by as many threads: their members one after the other.
std::optional<Pass> readInParts(SharedParsers &parsers, QByteArray &text, int parts, const Source &source,
                                const QDateTime &now)
{
    const std::size_t size = std::size_t(text.size()), capacity = std::size_t(text.capacity());
    const std::vector<std::size_t> cuts = CatalogCut::cutsFor(std::string_view(text.constData(), size), parts);
    if (cuts.empty())
        return std::nullopt;
    char *data = text.data();
    auto read = CatalogCut::readInParts(data, size, cuts, [&](std::size_t part, std::size_t from, std::size_t length) {
        return readMembers(parsers.parsers[part], simdjson::padded_string_view(data + from, length, capacity - from),
                           part < cuts.size(), source, now);
    });
    if (!read)
        return std::nullopt;
    Pass all = std::move(read->front());
    for (std::size_t i = 1; i < read->size(); ++i) {
        Pass &rest = (*read)[i];
        std::move(rest.members.begin(), rest.members.end(), std::back_inserter(all.members));
        all.keys.insert(all.keys.end(), rest.keys.begin(), rest.keys.end());
        all.hashes.insert(all.hashes.end(), rest.hashes.begin(), rest.hashes.end());
        all.spilled.splice(all.spilled.end(), rest.spilled);
    }
    return all;
}

} // namespace

namespace CatalogReader {

std::vector<Member> readCatalog(std::shared_ptr<QByteArray> text, const QDateTime &now, int threads)
{
    if (!text)
        throw std::runtime_error("catalog is not valid JSON: no text");
    if (threads <= 0) {
        const auto cores = int(std::max(1u, std::thread::hardware_concurrency()));
        threads = int(std::min<std::size_t>(std::size_t(text->size()) / CatalogCut::bytesPerPart + 1,
                                            std::size_t(std::min(cores, CatalogCut::maxParts))));
    }
    threads = std::min(threads, CatalogCut::maxParts);
    // The parser reads a little past the end, and several threads write to the text: a buffer without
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
        pass = readInParts(parsers, *text, threads, source, now);
    if (!pass) {
        const simdjson::padded_string_view view(text->constData(), std::size_t(text->size()),
                                                std::size_t(text->capacity()));
        pass = readMembers(parsers.parsers.front(), view, false, source, now);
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
    const Source none;
    Reading r{none, padded.data() + padded.size(), false, {}, {}};
    ContainerModel m;
    readEntryValue(value, now, name, r, "entry: expected an object", m);
    return m;
}

} // namespace CatalogReader
