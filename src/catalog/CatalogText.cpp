#include "catalog/CatalogText.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace CatalogText {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Four hex digits at `p` (before `end`), or -1.
int hex4(const char *p, const char *end)
{
    if (end - p < 4)
        return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

void putUtf8(std::string &out, std::uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Past the closing quote of the string whose characters start at `p`, or nullptr. With `out`, the
// characters go there unescaped.
const char *pastString(const char *p, const char *end, std::string *out)
{
    while (p < end) {
        const char c = *p;
        if (c == '"')
            return p + 1;
        if (std::uint8_t(c) < 0x20)
            return nullptr;
        if (c != '\\') {
            if (out)
                *out += c;
            ++p;
            continue;
        }
        if (++p == end)
            return nullptr;
        char plain = 0;
        switch (*p) {
        case '"':
        case '\\':
        case '/':
            plain = *p;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u': {
            const int unit = hex4(p + 1, end);
            if (unit < 0)
                return nullptr;
            p += 5;
            std::uint32_t code = std::uint32_t(unit);
            if (unit >= 0xD800 && unit <= 0xDBFF && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                const int low = hex4(p + 2, end);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((std::uint32_t(unit) - 0xD800) << 10) + (std::uint32_t(low) - 0xDC00);
                    p += 6;
                }
            }
            if (code >= 0xD800 && code <= 0xDFFF)
                code = 0xFFFD; // half of a pair: nothing a text can hold
            if (out)
                putUtf8(*out, code);
            continue;
        }
        default:
            return nullptr;
        }
        if (out)
            *out += plain;
        ++p;
    }
    return nullptr;
}

// Past the number at `p`, or nullptr when none starts there.
const char *pastNumber(const char *p, const char *end)
{
    if (p < end && *p == '-')
        ++p;
    if (p == end || !isDigit(*p))
        return nullptr;
    if (*p == '0')
        ++p;
    else
        while (p < end && isDigit(*p))
            ++p;
    if (p < end && *p == '.') {
        if (++p == end || !isDigit(*p))
            return nullptr;
        while (p < end && isDigit(*p))
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return nullptr;
        while (p < end && isDigit(*p))
            ++p;
    }
    return p;
}

const char *pastWord(const char *p, const char *end, std::string_view word)
{
    if (std::size_t(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
        return nullptr;
    return p + word.size();
}

} // namespace

std::string tooDeepMessage()
{
    return "JSON nested deeper than " + std::to_string(documentDepth) + " levels";
}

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

const char *quoteOrBackslash(const char *p)
{
    for (;; p += 8)
        if (const int at = firstOfEight(p, '"', '\\'); at < 8)
            return p + at;
}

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

bool unescape(const char *afterQuote, const char *end, std::string &out)
{
    out.clear();
    return pastString(afterQuote, end, &out) != nullptr;
}

Scan scanValue(std::string_view text, int depthLimit)
{
    Scan scan;
    const char *p = text.data();
    const char *const end = p + text.size();
    // The open arrays and objects, innermost last: '[' or '{'.
    std::vector<char> open;
    const auto blanks = [&] {
        while (p < end && isBlank(*p))
            ++p;
    };
    // After a value: a comma, the close of the innermost container, or the end.
    bool wantValue = true;
    for (;;) {
        blanks();
        if (wantValue) {
            if (p == end)
                return scan;
            const char c = *p;
            if (c == '[' || c == '{') {
                open.push_back(c);
                if (int(open.size()) > depthLimit) {
                    scan.tooDeep = true;
                    return scan;
                }
                scan.depth = std::max(scan.depth, int(open.size()));
                ++p;
                blanks();
                if (p < end && *p == (c == '[' ? ']' : '}')) {
                    open.pop_back();
                    ++p;
                    wantValue = false;
                    continue;
                }
                if (c == '{') {
                    if (p == end || *p != '"' || !(p = pastString(p + 1, end, nullptr)))
                        return scan;
                    blanks();
                    if (p == end || *p != ':')
                        return scan;
                    ++p;
                }
                continue;
            }
            if (c == '"')
                p = pastString(p + 1, end, nullptr);
            else if (c == 't')
                p = pastWord(p, end, "true");
            else if (c == 'f')
                p = pastWord(p, end, "false");
            else if (c == 'n')
                p = pastWord(p, end, "null");
            else
                p = pastNumber(p, end);
            if (!p)
                return scan;
            wantValue = false;
            continue;
        }
        if (open.empty()) {
            scan.json = p == end;
            return scan;
        }
        if (p == end)
            return scan;
        if (*p == ',') {
            ++p;
            if (open.back() == '{') {
                blanks();
                if (p == end || *p != '"' || !(p = pastString(p + 1, end, nullptr)))
                    return scan;
                blanks();
                if (p == end || *p != ':')
                    return scan;
                ++p;
            }
            wantValue = true;
            continue;
        }
        if (*p != (open.back() == '[' ? ']' : '}'))
            return scan;
        open.pop_back();
        ++p;
    }
}

} // namespace CatalogText
