#include "jinja/JinjaText.h"

#include "jinja/JinjaUnicode.h"

#include <algorithm>
#include <cstdint>

namespace jinja {

// The caller must pass pos < s.size(). The lead byte gives the length and the top bits, then each
// continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
char32_t decodeUtf8(const std::string &s, std::size_t &pos)
{
    const auto b0 = static_cast<unsigned char>(s[pos]);
    int len = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return b0;
    }
    // A sequence cut short by the end of the string consumes just its lead byte, so pos cannot run
    // past the end.
    if (pos + len > s.size()) {
        ++pos;
        return b0;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        // Just the lead byte is consumed here too, because the offending byte may start a
        // character of its own: C3 41 yields U+00C3 and then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

// The value picks the length, and the bits are split into groups of six from the right: 0x20AC
// becomes E2 82 AC.
void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u32string toU32(const std::string &s)
{
    std::u32string out;
    // Decoding consumes at least one byte per character, so the byte count is an upper bound for
    // the code points.
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();)
        out += decodeUtf8(s, pos);
    return out;
}

std::string fromU32(const std::u32string &s)
{
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s)
        appendUtf8(out, cp);
    return out;
}

std::size_t codePointCount(const std::string &s)
{
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < s.size(); ++n)
        decodeUtf8(s, pos);
    return n;
}

namespace {

std::uint32_t properties(char32_t cp)
{
    constexpr std::uint64_t mask = (std::uint64_t{1} << unicode::kPropertyBits) - 1;
    if (cp > 0x10FFFF)
        return 0;
    const auto runs = unicode::propertyRuns();
    const std::uint64_t key = (static_cast<std::uint64_t>(cp) << unicode::kPropertyBits) | mask;
    const auto it = std::upper_bound(runs.begin(), runs.end(), key);
    return it == runs.begin() ? 0 : static_cast<std::uint32_t>(*(it - 1) & mask);
}

bool hasAny(char32_t cp, std::uint32_t props)
{
    return (properties(cp) & props) != 0;
}

bool isIdentStart(char32_t cp)
{
    if (cp < 0x80)
        return cp == '_' || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return hasAny(cp, unicode::IdStart);
}

bool isIdentContinue(char32_t cp)
{
    if (cp < 0x80)
        return isIdentStart(cp) || (cp >= '0' && cp <= '9');
    return hasAny(cp, unicode::IdContinue);
}

}

bool isPySpace(char32_t cp)
{
    // 0x1C to 0x1F count as whitespace in Python's str methods, unlike in C's isspace.
    if (cp < 0x80)
        return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
    return hasAny(cp, unicode::Space);
}

bool isNameChar(char32_t cp)
{
    if (cp < 0x80)
        return isIdentContinue(cp);
    return hasAny(cp, unicode::NameChar);
}

bool isPyIdentifier(const std::string &s)
{
    std::size_t pos = 0;
    if (s.empty() || !isIdentStart(decodeUtf8(s, pos)))
        return false;
    while (pos < s.size())
        if (!isIdentContinue(decodeUtf8(s, pos)))
            return false;
    return true;
}

bool isPyPrintable(char32_t cp)
{
    if (cp < 0x80)
        return cp >= 0x20 && cp < 0x7F;
    return hasAny(cp, unicode::Printable);
}

bool isReWord(char32_t cp)
{
    if (cp < 0x80)
        return cp == '_' || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    return hasAny(cp, unicode::Word);
}

bool isReDigit(char32_t cp)
{
    if (cp < 0x80)
        return cp >= '0' && cp <= '9';
    return hasAny(cp, unicode::Digit);
}

std::vector<std::u32string> pySplitLines(const std::u32string &s, bool keepEnds)
{
    std::vector<std::u32string> lines;
    std::size_t start = 0;
    for (std::size_t k = 0; k < s.size();) {
        const char32_t c = s[k];
        const bool brk = c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x1C || c == 0x1D || c == 0x1E ||
                         c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!brk) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        if (c == '\r' && end < s.size() && s[end] == '\n')
            ++end;
        lines.push_back(s.substr(start, (keepEnds ? end : k) - start));
        start = k = end;
    }
    if (start < s.size())
        lines.push_back(s.substr(start));
    return lines;
}

std::string pyRStrip(const std::string &s)
{
    return pyStrip(s, nullptr, false, true);
}

// A given chars is a set of code points, not a prefix or suffix. Both loops stop where b meets e,
// so a string made up of strippable characters ends as an empty range instead of crossing over.
std::string pyStrip(const std::string &s, const std::string *chars, bool left, bool right)
{
    const std::u32string u = toU32(s);
    const std::u32string set = chars ? toU32(*chars) : std::u32string();
    auto strip = [&](char32_t c) { return chars ? set.find(c) != std::u32string::npos : isPySpace(c); };
    std::size_t b = 0, e = u.size();
    if (left)
        while (b < e && strip(u[b]))
            ++b;
    if (right)
        while (e > b && strip(u[e - 1]))
            --e;
    return fromU32(u.substr(b, e - b));
}

namespace {

bool isAscii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII text is mapped in place; anything else takes the Unicode tables.
std::string mapAscii(const std::string &s, char from, char to)
{
    std::string out = s;
    // The 26 letters from `from` onward shift by a fixed distance: 'B' - 'A' + 'a' is 'b'. Other
    // bytes stay as they are.
    for (char &c : out)
        if (c >= from && c <= from + 25)
            c = static_cast<char>(c - from + to);
    return out;
}

// Looks for cp in the one-to-one runs first, then in the mappings to several characters, and
// otherwise copies it unchanged. The output can therefore be longer than the input, as with the
// upper case of U+00DF, which is SS.
void appendMapped(std::u32string &out, char32_t cp, unicode::CaseMapping mapping)
{
    const unicode::CaseTable &table = unicode::caseTable(mapping);
    auto run = std::upper_bound(table.runs.begin(), table.runs.end(), cp,
                                [](char32_t c, const unicode::CaseRun &r) { return c < r.first; });
    if (run != table.runs.begin()) {
        --run;
        // A run covers just the code points a whole number of strides from its start: with first
        // 0x100 and stride 2, 0x102 is mapped and 0x103 falls through to the specials.
        if (cp <= run->last && (cp - run->first) % run->stride == 0) {
            // unsigned wrap-around adds a negative delta
            out += static_cast<char32_t>(cp + static_cast<char32_t>(run->delta));
            return;
        }
    }
    const auto special = std::lower_bound(table.specials.begin(), table.specials.end(), cp,
                                          [](const unicode::CaseSpecial &sp, char32_t c) { return sp.cp < c; });
    if (special != table.specials.end() && special->cp == cp) {
        for (char32_t c : special->to)
            if (c != 0)
                out += c;
        return;
    }
    out += cp;
}

constexpr char32_t kCapitalSigma = 0x3A3;

// Python's lower(): a capital sigma ending a word (a cased character before
// it, none after it, case-ignorable ones in between skipped) becomes final.
void appendLower(std::u32string &out, const std::u32string &u, std::size_t i)
{
    if (u[i] != kCapitalSigma) {
        appendMapped(out, u[i], unicode::CaseMapping::Lower);
        return;
    }
    // For the last letter of "ΟΔΟΣ" the character before it is cased and nothing follows, so it
    // becomes U+03C2. A sigma standing alone has no cased character before it and becomes U+03C3.
    std::size_t before = i;
    while (before > 0 && hasAny(u[before - 1], unicode::CaseIgnorable))
        --before;
    bool isFinal = before > 0 && hasAny(u[before - 1], unicode::Cased);
    if (isFinal) {
        std::size_t after = i + 1;
        while (after < u.size() && hasAny(u[after], unicode::CaseIgnorable))
            ++after;
        isFinal = after == u.size() || !hasAny(u[after], unicode::Cased);
    }
    out += isFinal ? char32_t{0x3C2} : char32_t{0x3C3};
}

// Works on the whole text rather than on single characters because the sigma rule looks at
// neighbours on both sides.
std::u32string lowerAll(const std::u32string &u)
{
    std::u32string out;
    out.reserve(u.size());
    for (std::size_t i = 0; i < u.size(); ++i)
        appendLower(out, u, i);
    return out;
}

}

std::string pyLower(const std::string &s)
{
    return isAscii(s) ? mapAscii(s, 'A', 'a') : fromU32(lowerAll(toU32(s)));
}

std::string pyUpper(const std::string &s)
{
    if (isAscii(s))
        return mapAscii(s, 'a', 'A');
    std::u32string out;
    for (const char32_t c : toU32(s))
        appendMapped(out, c, unicode::CaseMapping::Upper);
    return fromU32(out);
}

std::string pyCapitalize(const std::string &s)
{
    const std::u32string u = toU32(s);
    std::u32string out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        // The first character takes its title form, which differs from upper case for some
        // digraphs. The rest is lowered against the full string, so a sigma still sees the first
        // character.
        if (i == 0)
            appendMapped(out, u[i], unicode::CaseMapping::Title);
        else
            appendLower(out, u, i);
    }
    return fromU32(out);
}

std::string pyTitleFilter(const std::string &s)
{
    // re.split(r"([-\s({\[<]+)") keeps the separators; each piece then gets
    // its first character upper-cased and the rest lower-cased on its own.
    auto isSep = [](char32_t c) { return c == '-' || c == '(' || c == '{' || c == '[' || c == '<' || isPySpace(c); };
    const std::u32string u = toU32(s);
    std::u32string out;
    std::size_t i = 0;
    while (i < u.size()) {
        const bool sep = isSep(u[i]);
        std::size_t j = i + 1;
        // A piece grows while its characters stay on the same side of isSep, so "foo-bar" splits
        // into "foo", "-" and "bar" and gives "Foo-Bar".
        while (j < u.size() && isSep(u[j]) == sep)
            ++j;
        appendMapped(out, u[i], unicode::CaseMapping::Upper);
        // The rest is cut out before lowering, so the sigma rule sees neither the piece's first
        // character nor the pieces around it.
        out += lowerAll(u.substr(i + 1, j - i - 1));
        i = j;
    }
    return fromU32(out);
}

// Word starts depend on the source character before, not on whitespace: in "it's" the apostrophe
// is uncased, so the result is "It'S".
std::string pyStrTitle(const std::string &s)
{
    const std::u32string u = toU32(s);
    std::u32string out;
    bool prevCased = false;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (prevCased)
            appendLower(out, u, i);
        else
            appendMapped(out, u[i], unicode::CaseMapping::Title);
        prevCased = hasAny(u[i], unicode::Cased);
    }
    return fromU32(out);
}

// One upper or title case character decides against, and at least one lower case character is
// required: "a1" passes, "12" does not.
bool pyIsLower(const std::string &s)
{
    bool cased = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = decodeUtf8(s, pos);
        if (hasAny(c, unicode::Upper | unicode::Title))
            return false;
        cased = cased || hasAny(c, unicode::Lower);
    }
    return cased;
}

// Mirrors pyIsLower, so text without cased characters is neither lower nor upper.
bool pyIsUpper(const std::string &s)
{
    bool cased = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = decodeUtf8(s, pos);
        if (hasAny(c, unicode::Lower | unicode::Title))
            return false;
        cased = cased || hasAny(c, unicode::Upper);
    }
    return cased;
}

}
