#include "jinja/JinjaText.h"

#include <QChar>
#include <QString>

#include <algorithm>

namespace jinja {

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
    if (pos + len > s.size()) {
        ++pos;
        return b0;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[pos + k]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    pos += len;
    return cp;
}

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

bool isPySpace(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
    switch (cp) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

namespace {

bool isIdentStart(char32_t cp)
{
    if (cp < 0x80)
        return cp == '_' || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    const auto cat = QChar::category(cp);
    return (cat >= QChar::Letter_Uppercase && cat <= QChar::Letter_Other) || cat == QChar::Number_Letter;
}

bool isIdentContinue(char32_t cp)
{
    if (cp < 0x80)
        return isIdentStart(cp) || (cp >= '0' && cp <= '9');
    const auto cat = QChar::category(cp);
    return isIdentStart(cp) || cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Number_DecimalDigit || cat == QChar::Punctuation_Connector;
}

} // namespace

bool isNameChar(char32_t cp)
{
    if (cp < 0x80)
        return isIdentContinue(cp);
    const auto cat = QChar::category(cp);
    return isIdentContinue(cp) || cat == QChar::Number_Other || cat == QChar::Mark_Enclosing;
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
    switch (QChar::category(static_cast<char32_t>(cp))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return false;
    default:
        return true;
    }
}

std::string pyRStrip(const std::string &s)
{
    return pyStrip(s, nullptr, false, true);
}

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

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}
std::string s8(const QString &s)
{
    return s.toStdString();
}

bool isCased(char32_t cp)
{
    return QChar::isLower(cp) || QChar::isUpper(cp) || QChar::isTitleCase(cp);
}

} // namespace

namespace {

bool isAscii(const std::string &s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII text is mapped in place; anything else takes the Unicode tables.
std::string mapAscii(const std::string &s, char from, char to)
{
    std::string out = s;
    for (char &c : out)
        if (c >= from && c <= from + 25)
            c = static_cast<char>(c - from + to);
    return out;
}

} // namespace

std::string pyLower(const std::string &s)
{
    return isAscii(s) ? mapAscii(s, 'A', 'a') : s8(q(s).toLower());
}

std::string pyUpper(const std::string &s)
{
    return isAscii(s) ? mapAscii(s, 'a', 'A') : s8(q(s).toUpper());
}

static std::string titleChar(char32_t cp)
{
    std::string out;
    appendUtf8(out, QChar::toTitleCase(cp));
    return out;
}

std::string pyCapitalize(const std::string &s)
{
    if (s.empty())
        return s;
    std::size_t pos = 0;
    const char32_t first = decodeUtf8(s, pos);
    return titleChar(first) + pyLower(s.substr(pos));
}

std::string pyTitleFilter(const std::string &s)
{
    // re.split(r"([-\s({\[<]+)") keeps the separators; each piece then gets
    // its first character upper-cased and the rest lower-cased.
    auto isSep = [](char32_t c) { return c == '-' || c == '(' || c == '{' || c == '[' || c == '<' || isPySpace(c); };
    const std::u32string u = toU32(s);
    std::string out;
    std::size_t i = 0;
    while (i < u.size()) {
        const bool sep = isSep(u[i]);
        std::size_t j = i;
        while (j < u.size() && isSep(u[j]) == sep)
            ++j;
        const std::u32string piece = u.substr(i, j - i);
        out += pyUpper(fromU32(piece.substr(0, 1)));
        out += pyLower(fromU32(piece.substr(1)));
        i = j;
    }
    return out;
}

std::string pyStrTitle(const std::string &s)
{
    std::string out;
    bool prevCased = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t start = pos;
        const char32_t c = decodeUtf8(s, pos);
        if (prevCased)
            out += pyLower(s.substr(start, pos - start));
        else
            out += titleChar(c);
        prevCased = isCased(c);
    }
    return out;
}

bool pyIsLower(const std::string &s)
{
    bool cased = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = decodeUtf8(s, pos);
        if (QChar::isUpper(c) || QChar::isTitleCase(c))
            return false;
        cased = cased || isCased(c);
    }
    return cased;
}

bool pyIsUpper(const std::string &s)
{
    bool cased = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = decodeUtf8(s, pos);
        if (QChar::isLower(c) || QChar::isTitleCase(c))
            return false;
        cased = cased || isCased(c);
    }
    return cased;
}

} // namespace jinja
