// Filters on text and numbers: rounding, sizes, truncation, padding, JSON,
// URL quoting and HTML escaping.

#include "jinja/JinjaCall.h"
#include "jinja/JinjaHtml.h"
#include "jinja/JinjaText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace jinja {

namespace {

Value sameKind(const Value &like, std::string text)
{
    Value v = Value::str(std::move(text));
    v.markup = like.isMarkup();
    return v;
}

// soft_str(): strings (Markup too) as they are, anything else through str().
Value softStr(const Value &v)
{
    return v.isStr() ? v : Value::str(toStr(v));
}

void checkSize(std::size_t bytes)
{
    if (bytes > kMaxStringBytes)
        throw runtimeError("string too large");
}

std::string spaces(std::int64_t n)
{
    if (n <= 0)
        return {};
    checkSize(static_cast<std::uint64_t>(n));
    return std::string(static_cast<std::size_t>(n), ' ');
}

// float.__round__(ndigits): the correctly rounded decimal, ties to even.
double roundFloat(double x, std::int64_t ndigits)
{
    if (ndigits > 323)
        return x;
    if (ndigits < -308)
        return 0.0 * x;
    if (x == 0.0 || !std::isfinite(x))
        return x;
    if (ndigits >= 0) {
        // glibc prints the exact binary value rounded half to even
        std::vector<char> buf(720);
        std::snprintf(buf.data(), buf.size(), "%.*f", static_cast<int>(ndigits), x);
        return std::strtod(buf.data(), nullptr);
    }
    const double mag = std::fabs(x);
    const double whole = std::trunc(mag);
    const bool fraction = mag != whole;
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", whole);
    const auto k = static_cast<std::size_t>(-ndigits);
    std::string digits(buf);
    if (digits.size() < k + 1)
        digits.insert(0, k + 1 - digits.size(), '0');
    const std::size_t cut = digits.size() - k;
    const std::string rest = digits.substr(cut);
    std::string head = digits.substr(0, cut);
    const int first = rest[0] - '0';
    const bool restBeyondFirst = rest.find_first_not_of('0', 1) != std::string::npos || fraction;
    const bool up = first > 5 || (first == 5 && (restBeyondFirst || (head.back() - '0') % 2 == 1));
    if (up) {
        std::size_t p = head.size();
        while (p > 0 && head[p - 1] == '9')
            head[--p] = '0';
        if (p == 0)
            head.insert(0, 1, '1');
        else
            ++head[p - 1];
    }
    const double r = std::strtod((head + std::string(k, '0')).c_str(), nullptr);
    return std::copysign(r, x);
}

// int.__round__(ndigits) for ndigits < 0: to a multiple of 10**-ndigits, ties to even.
std::int64_t roundInt(std::int64_t x, std::int64_t ndigits)
{
    if (ndigits >= 0)
        return x;
    const std::uint64_t mag = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
    if (ndigits < -19)
        return 0;
    if (ndigits == -19) {
        // 10**19 does not fit: the result is 0 unless past half of it
        if (mag > 5'000'000'000'000'000'000u)
            throw runtimeError("integer result too large");
        return 0;
    }
    std::uint64_t p = 1;
    for (std::int64_t k = 0; k < -ndigits; ++k)
        p *= 10;
    std::uint64_t q = mag / p;
    const std::uint64_t r = mag % p;
    if (2 * r > p || (2 * r == p && q % 2 == 1))
        ++q;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (x < 0 ? 1 : 0);
    if (q > limit / p)
        throw runtimeError("integer result too large");
    const std::uint64_t out = q * p;
    if (out > limit)
        throw runtimeError("integer result too large");
    return x < 0 ? static_cast<std::int64_t>(0 - out) : static_cast<std::int64_t>(out);
}

double exactPow10(std::int64_t p)
{
    return std::strtod(("1e" + std::to_string(p)).c_str(), nullptr);
}

Value filterRound(const Value &value, const Slots &s)
{
    const Value precision = orDefault(s[0], Value::integer(0));
    const Value method = orDefault(s[1], Value::str("common"));
    const std::string m = method.isStr() ? method.asStr() : std::string();
    if (m != "common" && m != "ceil" && m != "floor")
        throw runtimeError("method must be common, ceil or floor");
    if (value.isUndefined())
        failUndefined(value);
    if (!value.isNumber())
        throw runtimeError("type " + typeName(value) + " doesn't define __round__ method");
    if (m == "common") {
        if (precision.isNone()) {
            if (value.isIntegral())
                return Value::integer(value.asInt());
            const double r = std::nearbyint(value.asFloat());
            if (std::isnan(r))
                throw runtimeError("cannot convert float NaN to integer");
            if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
                throw runtimeError("integer result too large");
            return Value::integer(static_cast<std::int64_t>(r));
        }
        const std::int64_t nd = requireIndex(precision);
        if (value.isIntegral())
            return Value::integer(roundInt(value.asInt(), nd));
        return Value::real(roundFloat(value.asFloat(), nd));
    }
    const std::int64_t p = requireIndex(precision);
    if (p > 308 || p < -308)
        throw runtimeError("rounding precision too large");
    double scaled = 0;
    double pw = 0;
    if (p >= 0) {
        pw = exactPow10(p);
        if (value.isIntegral()) {
            const long double big = static_cast<long double>(value.asInt()) * pw;
            if (std::fabs(big) >= 9.2233720368547758e18L)
                throw runtimeError("integer result too large");
            scaled = static_cast<double>(value.asInt()) * pw;
        } else {
            scaled = value.asFloat() * pw;
        }
    } else {
        pw = std::pow(10.0, static_cast<double>(p));
        scaled = value.asFloat() * pw;
    }
    if (std::isnan(scaled))
        throw runtimeError("cannot convert float NaN to integer");
    if (std::isinf(scaled))
        throw runtimeError("cannot convert float infinity to integer");
    // math.ceil and math.floor give an int, which has no negative zero
    double r = m == "ceil" ? std::ceil(scaled) : std::floor(scaled);
    if (r == 0)
        r = 0.0;
    return Value::real(r / pw);
}

Value filterTruncate(const Value &value, const Slots &s)
{
    const Value length = orDefault(s[0], Value::integer(255));
    const bool killwords = truthy(orDefault(s[1], Value::boolean(false)));
    const Value end = orDefault(s[2], Value::str("..."));
    const Value leewayArg = orDefault(s[3], Value::none());
    const std::int64_t leeway = leewayArg.isNone() ? 5 : requireIndex(leewayArg);
    const std::int64_t endLen = pyLen(end);
    if (!pyCompare(">=", length, Value::integer(endLen)))
        throw runtimeError("AssertionError: expected length >= " + std::to_string(endLen) + ", got " + toStr(length));
    if (leeway < 0)
        throw runtimeError("AssertionError: expected leeway >= 0, got " + std::to_string(leeway));
    const std::int64_t n = requireIndex(length);
    if (pyLen(value) <= n + leeway)
        return value;
    if (!value.isStr())
        throw runtimeError("truncating a " + typeName(value) + " is not supported");
    if (!end.isStr())
        throw runtimeError("can only concatenate str (not \"" + typeName(end) + "\") to str");
    const std::u32string u = toU32(value.asStr());
    std::u32string head = u.substr(0, static_cast<std::size_t>(n - endLen));
    if (!killwords) {
        const std::size_t space = head.rfind(U' ');
        if (space != std::u32string::npos)
            head.resize(space);
    }
    return binaryOp("+", sameKind(value, fromU32(head)), end);
}

Value filterWordcount(const Value &value)
{
    const std::u32string u = toU32(toStr(value));
    std::int64_t n = 0;
    bool inWord = false;
    for (const char32_t c : u) {
        const bool w = isReWord(c);
        if (w && !inWord)
            ++n;
        inWord = w;
    }
    return Value::integer(n);
}

Value filterCenter(const Value &value, const Slots &s)
{
    const Value text = softStr(value);
    const std::int64_t width = requireIndex(orDefault(s[0], Value::integer(80)));
    const auto len = static_cast<std::int64_t>(codePointCount(text.asStr()));
    if (width <= len)
        return text;
    const std::int64_t marg = width - len;
    const std::int64_t left = marg / 2 + (marg & width & 1);
    checkSize(text.asStr().size() + static_cast<std::uint64_t>(marg));
    return sameKind(text, spaces(left) + text.asStr() + spaces(marg - left));
}

Value filterIndent(const Value &value, const Slots &s)
{
    const Value width = orDefault(s[0], Value::integer(4));
    const bool first = truthy(orDefault(s[1], Value::boolean(false)));
    const bool blank = truthy(orDefault(s[2], Value::boolean(false)));
    const std::string indention = width.isStr() ? width.asStr() : spaces(requireIndex(width));
    if (value.isUndefined())
        failUndefined(value);
    if (!value.isStr())
        throw runtimeError("unsupported operand type(s) for +=: '" + typeName(value) + "' and 'str'");
    const std::vector<std::u32string> lines = pySplitLines(toU32(value.asStr() + "\n"), false);
    std::string rv;
    auto add = [&](const std::string &part) {
        checkSize(rv.size() + part.size());
        rv += part;
    };
    if (first)
        add(indention);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            add("\n");
            if (blank || !lines[k].empty())
                add(indention);
        }
        add(fromU32(lines[k]));
    }
    return sameKind(value, std::move(rv));
}

Value filterFormat(const Value &value, const CallArgs &args)
{
    if (!args.pos.empty() && !args.kw.empty())
        throw runtimeError("can't handle positional and keyword arguments at the same time");
    const Value text = softStr(value);
    Value arg;
    if (!args.kw.empty()) {
        std::vector<std::pair<Value, Value>> items;
        for (const auto &[k, v] : args.kw)
            items.emplace_back(Value::str(k), v);
        arg = Value::dict(std::move(items));
    } else {
        arg = Value::seq(args.pos, SeqKind::Tuple);
    }
    return percentFormat(text.asStr(), arg, text.isMarkup());
}

Value filterFilesize(const Value &value, const Slots &s)
{
    const bool binary = truthy(orDefault(s[0], Value::boolean(false)));
    double bytes = 0;
    if (value.isUndefined())
        failUndefined(value);
    if (value.isNumber())
        bytes = value.asFloat();
    else if (!value.isStr())
        throw runtimeError("float() argument must be a string or a real number, not '" + typeName(value) + "'");
    else if (!pyParseFloat(value.asStr(), bytes))
        throw runtimeError("could not convert string to float: " + pyStrRepr(value.asStr()));
    const double base = binary ? 1024 : 1000;
    static const char *const kDecimal[] = {"kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    static const char *const kBinary[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"};
    if (bytes == 1)
        return Value::str("1 Byte");
    if (bytes < base) {
        if (std::isinf(bytes))
            throw runtimeError("cannot convert float infinity to integer");
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.0f", std::trunc(bytes));
        return Value::str(std::string(std::strcmp(buf, "-0") == 0 ? "0" : buf) + " Bytes");
    }
    double unit = 0;
    int i = 0;
    for (; i < 8; ++i) {
        unit = binary ? std::pow(1024.0, i + 2) : exactPow10(3 * (i + 2));
        if (bytes < unit)
            break;
    }
    i = std::min(i, 7);
    const double shown = base * bytes / unit;
    char buf[400];
    if (std::isnan(shown))
        std::snprintf(buf, sizeof buf, "nan");
    else
        std::snprintf(buf, sizeof buf, "%.1f", shown);
    return Value::str(std::string(buf) + " " + (binary ? kBinary[i] : kDecimal[i]));
}

// utils.url_quote(): UTF-8 bytes, unreserved characters kept ('/' too outside queries).
std::string urlQuote(const Value &v, bool forQuery)
{
    const std::string text = toStr(v);
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-' || c == '~' || (c == '/' && !forQuery)) {
            out += ch;
        } else if (c == ' ' && forQuery) {
            out += '+';
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    checkSize(out.size());
    return out;
}

Value filterUrlencode(const Value &value)
{
    if (value.isStr() || value.isNumber() || value.isNone() || value.isCallable())
        return Value::str(urlQuote(value, false));
    ValueList pairs;
    if (value.isDict()) {
        for (const auto &[k, v] : value.dictData().items)
            pairs.push_back(Value::seq({k, v}, SeqKind::Tuple));
    } else {
        pairs = iterate(value);
    }
    std::string out;
    for (const auto &pair : pairs) {
        if (!pair.isStr() && !pair.isSeq() && !pair.isDict())
            throw runtimeError("cannot unpack non-iterable " + typeName(pair) + " object");
        const ValueList kv = iterate(pair);
        if (kv.size() != 2)
            throw runtimeError(kv.size() < 2
                                   ? "not enough values to unpack (expected 2, got " + std::to_string(kv.size()) + ")"
                                   : "too many values to unpack (expected 2)");
        if (!out.empty())
            out += '&';
        out += urlQuote(kv[0], true) + "=" + urlQuote(kv[1], true);
        checkSize(out.size());
    }
    return Value::str(std::move(out));
}

Value filterStriptags(const Value &value)
{
    std::string text = toStr(value);
    for (std::size_t open = text.find("<!--"); open != std::string::npos; open = text.find("<!--", open)) {
        const std::size_t close = text.find("-->", open + 4);
        if (close == std::string::npos)
            break;
        text.erase(open, close + 3 - open);
    }
    std::string stripped;
    for (std::size_t pos = 0;;) {
        const std::size_t open = text.find('<', pos);
        const std::size_t close = open == std::string::npos ? open : text.find('>', open + 1);
        if (close == std::string::npos) {
            stripped.append(text, pos, std::string::npos);
            break;
        }
        stripped.append(text, pos, open - pos);
        pos = close + 1;
    }
    // " ".join(value.split())
    const std::u32string u = toU32(stripped);
    std::u32string joined;
    for (std::size_t k = 0; k < u.size();) {
        while (k < u.size() && isPySpace(u[k]))
            ++k;
        if (k >= u.size())
            break;
        if (!joined.empty())
            joined += U' ';
        while (k < u.size() && !isPySpace(u[k]))
            joined += u[k++];
    }
    return Value::str(htmlUnescape(fromU32(joined)));
}

// json.dumps(ensure_ascii=True) of a string, with the HTML-safe escapes of htmlsafe_json_dumps().
void jsonString(std::string &out, const std::string &s)
{
    out += '"';
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = decodeUtf8(s, pos);
        char buf[16];
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '&' && c != '\'') {
                out += static_cast<char>(c);
            } else if (c < 0x10000) {
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else {
                const char32_t v = c - 0x10000;
                std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                              static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
                out += buf;
            }
        }
    }
    out += '"';
}

std::string jsonFloat(double d)
{
    if (std::isnan(d))
        return "NaN";
    if (std::isinf(d))
        return d > 0 ? "Infinity" : "-Infinity";
    return pyFloatRepr(d);
}

struct JsonWriter {
    const std::string *indent; // null for the one-line form
    std::string out;
    int depth = 0;

    void newline(int level)
    {
        out += '\n';
        for (int k = 0; k < level; ++k)
            out += *indent;
        checkSize(out.size());
    }

    void write(const Value &v)
    {
        chargeWork(1);
        if (++depth > 200)
            throw runtimeError("maximum recursion depth exceeded while encoding a JSON object");
        if (v.isNone()) {
            out += "null";
        } else if (v.isBool()) {
            out += v.asBool() ? "true" : "false";
        } else if (v.isInt()) {
            out += std::to_string(v.asInt());
        } else if (v.isFloat()) {
            out += jsonFloat(v.asFloat());
        } else if (v.isStr()) {
            jsonString(out, v.asStr());
        } else if (v.isSeqOf(SeqKind::List) || v.isSeqOf(SeqKind::Tuple)) {
            const auto &items = v.seqData().items;
            if (items.empty()) {
                out += "[]";
            } else {
                out += '[';
                for (std::size_t k = 0; k < items.size(); ++k) {
                    if (k)
                        out += indent ? "," : ", ";
                    if (indent)
                        newline(depth);
                    write(items[k]);
                }
                if (indent)
                    newline(depth - 1);
                out += ']';
            }
        } else if (v.isDict()) {
            writeDict(v);
        } else {
            throw runtimeError("Object of type " + typeName(v) + " is not JSON serializable");
        }
        checkSize(out.size());
        --depth;
    }

    void writeDict(const Value &v)
    {
        const auto &items = v.dictData().items;
        if (items.empty()) {
            out += "{}";
            return;
        }
        std::vector<std::size_t> order(items.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return pyCompare("<", items[a].first, items[b].first); });
        out += '{';
        bool first = true;
        for (const std::size_t k : order) {
            const Value &key = items[k].first;
            if (!first)
                out += indent ? "," : ", ";
            first = false;
            if (indent)
                newline(depth);
            if (key.isStr())
                jsonString(out, key.asStr());
            else if (key.isFloat())
                jsonString(out, jsonFloat(key.asFloat()));
            else if (key.isBool())
                out += key.asBool() ? "\"true\"" : "\"false\"";
            else if (key.isNone())
                out += "\"null\"";
            else if (key.isInt())
                out += "\"" + std::to_string(key.asInt()) + "\"";
            else
                throw runtimeError("keys must be str, int, float, bool or None, not " + typeName(key));
            out += ": ";
            write(items[k].second);
        }
        if (indent)
            newline(depth - 1);
        out += '}';
    }
};

Value filterTojson(const Value &value, const Slots &s)
{
    const Value indent = orDefault(s[0], Value::none());
    std::string unit;
    if (indent.isStr())
        unit = indent.asStr();
    else if (!indent.isNone())
        unit = spaces(requireIndex(indent));
    JsonWriter w{indent.isNone() ? nullptr : &unit, {}, 0};
    w.write(value);
    return Value::safeStr(std::move(w.out));
}

Value filterXmlattr(const Value &value, const Slots &s)
{
    const bool autospace = truthy(orDefault(s[0], Value::boolean(true)));
    if (value.isUndefined())
        failUndefined(value);
    if (!value.isDict())
        throw runtimeError("'" + typeName(value) + "' object has no attribute 'items'");
    std::string rv;
    for (const auto &[k, v] : value.dictData().items) {
        if (v.isNone() || v.isUndefined())
            continue;
        if (!k.isStr())
            throw runtimeError("expected string or bytes-like object, got '" + typeName(k) + "'");
        if (k.asStr().find_first_of(" \t\n\r\f\v/>=") != std::string::npos)
            throw runtimeError("Invalid character in attribute name: " + pyStrRepr(k.asStr()));
        if (!rv.empty())
            rv += ' ';
        rv += escapeValue(k).asStr() + "=\"" + escapeValue(v).asStr() + "\"";
        checkSize(rv.size());
    }
    if (autospace && !rv.empty())
        rv.insert(0, 1, ' ');
    return Value::str(std::move(rv));
}

// textwrap's whitespace; only these separate words.
bool isWrapSpace(char32_t c)
{
    return c == '\t' || c == '\n' || c == 0x0B || c == 0x0C || c == '\r' || c == ' ';
}

bool isLetter(char32_t c)
{
    return isReWord(c) && !isReDigit(c);
}

bool isWordPunct(char32_t c)
{
    return isReWord(c) || c == '!' || c == '"' || c == '\'' || c == '&' || c == '.' || c == ',' || c == '?';
}

struct Chunk {
    std::size_t begin, end;
};

// TextWrapper._split(): whitespace runs, and words broken after hyphens and before em-dashes.
std::vector<Chunk> wrapChunks(const std::u32string &t, bool onHyphens)
{
    const std::size_t n = t.size();
    auto at = [&](std::size_t k) -> char32_t { return k < n ? t[k] : 0; };
    auto dashesThenWord = [&](std::size_t k) {
        std::size_t d = k;
        while (d < n && t[d] == '-')
            ++d;
        return d - k >= 2 && d < n && isReWord(t[d]);
    };
    std::vector<Chunk> chunks;
    std::size_t i = 0;
    while (i < n) {
        std::size_t e = i;
        if (isWrapSpace(t[i])) {
            while (e < n && isWrapSpace(t[e]))
                ++e;
        } else if (!onHyphens) {
            while (e < n && !isWrapSpace(t[e]))
                ++e;
        } else if (t[i] == '-' && i > 0 && isWordPunct(t[i - 1]) && dashesThenWord(i)) {
            while (t[e] == '-')
                ++e;
        } else {
            e = i + 1;
            while (true) {
                if (at(e) == '-' && e + 1 < n) {
                    const bool behind = (e >= 2 && isLetter(t[e - 2]) && isLetter(t[e - 1])) ||
                                        (e >= 3 && isLetter(t[e - 3]) && t[e - 2] == '-' && isLetter(t[e - 1]));
                    const bool ahead =
                        isLetter(at(e + 1)) && (isLetter(at(e + 2)) || (at(e + 2) == '-' && isLetter(at(e + 3))));
                    if (behind && ahead) {
                        ++e;
                        break;
                    }
                }
                if (e >= n || isWrapSpace(t[e]))
                    break;
                if (isWordPunct(t[e - 1]) && dashesThenWord(e))
                    break;
                ++e;
            }
        }
        chunks.push_back({i, e});
        i = e;
    }
    return chunks;
}

bool isBlankChunk(const std::u32string &t, Chunk c)
{
    for (std::size_t k = c.begin; k < c.end; ++k)
        if (!isPySpace(t[k]))
            return false;
    return true;
}

// textwrap.wrap(expand_tabs=False, replace_whitespace=False) of one line.
std::vector<std::u32string> wrapLine(const std::u32string &t, std::int64_t width, bool breakLong, bool onHyphens)
{
    std::vector<Chunk> chunks = wrapChunks(t, onHyphens);
    std::reverse(chunks.begin(), chunks.end());
    std::vector<std::u32string> lines;
    auto len = [](Chunk c) { return static_cast<std::int64_t>(c.end - c.begin); };
    while (!chunks.empty()) {
        chargeWork(1);
        std::vector<Chunk> cur;
        std::int64_t curLen = 0;
        if (isBlankChunk(t, chunks.back()) && !lines.empty())
            chunks.pop_back();
        while (!chunks.empty() && curLen + len(chunks.back()) <= width) {
            curLen += len(chunks.back());
            cur.push_back(chunks.back());
            chunks.pop_back();
        }
        if (!chunks.empty() && len(chunks.back()) > width) {
            const std::int64_t spaceLeft = width < 1 ? 1 : width - curLen;
            Chunk &chunk = chunks.back();
            if (breakLong) {
                std::int64_t end = spaceLeft;
                if (onHyphens && len(chunk) > spaceLeft) {
                    std::int64_t hyphen = -1;
                    for (std::int64_t k = std::min(spaceLeft, len(chunk)) - 1; k >= 0; --k)
                        if (t[chunk.begin + static_cast<std::size_t>(k)] == '-') {
                            hyphen = k;
                            break;
                        }
                    bool nonHyphen = false;
                    for (std::int64_t k = 0; k < hyphen && !nonHyphen; ++k)
                        nonHyphen = t[chunk.begin + static_cast<std::size_t>(k)] != '-';
                    if (hyphen > 0 && nonHyphen)
                        end = hyphen + 1;
                }
                const std::size_t cut = chunk.begin + static_cast<std::size_t>(std::min(end, len(chunk)));
                cur.push_back({chunk.begin, cut});
                chunk.begin = cut;
            } else if (cur.empty()) {
                cur.push_back(chunk);
                chunks.pop_back();
            }
        }
        if (!cur.empty() && isBlankChunk(t, cur.back()))
            cur.pop_back();
        if (!cur.empty()) {
            std::u32string line;
            for (const Chunk &c : cur)
                line.append(t, c.begin, c.end - c.begin);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

Value filterWordwrap(const Value &value, const Slots &s)
{
    const std::int64_t width = requireIndex(orDefault(s[0], Value::integer(79)));
    const bool breakLong = truthy(orDefault(s[1], Value::boolean(true)));
    const Value wrapArg = orDefault(s[2], Value::none());
    const bool onHyphens = truthy(orDefault(s[3], Value::boolean(true)));
    if (value.isUndefined())
        failUndefined(value);
    if (!value.isStr())
        throw runtimeError("'" + typeName(value) + "' object has no attribute 'splitlines'");
    if (!wrapArg.isNone() && !wrapArg.isStr())
        throw runtimeError("sequence item 0: expected str instance, " + typeName(wrapArg) + " found");
    const std::string wrap = wrapArg.isStr() ? wrapArg.asStr() : "\n";
    std::string out;
    bool firstLine = true;
    for (const auto &line : pySplitLines(toU32(value.asStr()), false)) {
        if (width <= 0)
            throw runtimeError("invalid width " + std::to_string(width) + " (must be > 0)");
        if (!firstLine)
            out += wrap;
        firstLine = false;
        bool firstPart = true;
        for (const auto &part : wrapLine(line, width, breakLong, onHyphens)) {
            if (!firstPart)
                out += wrap;
            firstPart = false;
            out += fromU32(part);
            checkSize(out.size());
        }
    }
    return Value::str(std::move(out));
}

// The http pattern's tail: an optional port, an optional path, then the end.
bool urlTail(const std::u32string &w, std::size_t k)
{
    if (k < w.size() && w[k] == ':') {
        std::size_t d = k + 1;
        while (d < w.size() && d - k - 1 < 5 && isReDigit(w[d]))
            ++d;
        if (d > k + 1 && (d == w.size() || w[d] == '/' || w[d] == '?' || w[d] == '#'))
            return true;
    }
    return k == w.size() || w[k] == '/' || w[k] == '?' || w[k] == '#';
}

bool startsWithNoCase(const std::u32string &w, std::size_t k, const char *p)
{
    for (; *p; ++p, ++k) {
        if (k >= w.size())
            return false;
        const char32_t c = w[k] < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(w[k]))) : w[k];
        if (c != static_cast<char32_t>(*p))
            return false;
    }
    return true;
}

bool isAsciiLetter(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHostChar(char32_t c)
{
    return isReWord(c) || c == '%' || c == '-';
}

// Splits a run of host characters into labels at its dots; false when one is empty.
bool hostLabels(const std::u32string &w, std::size_t from, std::size_t to, std::vector<std::u32string> &labels)
{
    labels.clear();
    std::size_t start = from;
    for (std::size_t k = from; k <= to; ++k) {
        if (k == to || w[k] == '.') {
            if (k == start)
                return false;
            labels.push_back(w.substr(start, k - start));
            start = k + 1;
        }
    }
    return true;
}

std::size_t hostRunEnd(const std::u32string &w, std::size_t k)
{
    while (k < w.size() && (isHostChar(w[k]) || w[k] == '.'))
        ++k;
    return k;
}

bool isHexDigit(char32_t c)
{
    return isReDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ([\da-f]{0,4}:){2}([\da-f]{0,4}:?){1,6} over the text between the brackets.
bool ipv6Body(const std::u32string &c, std::size_t k, int group)
{
    if (group >= 2 + 6)
        return k == c.size();
    if (group >= 3 && k == c.size())
        return true;
    for (std::size_t d = 0; d <= 4 && k + d <= c.size(); ++d) {
        if (d > 0 && !isHexDigit(c[k + d - 1]))
            break;
        const std::size_t after = k + d;
        const bool colon = after < c.size() && c[after] == ':';
        if (group < 2) {
            if (colon && ipv6Body(c, after + 1, group + 1))
                return true;
        } else {
            if (colon && ipv6Body(c, after + 1, group + 1))
                return true;
            if (ipv6Body(c, after, group + 1) && (d > 0 || after == c.size()))
                return true;
        }
    }
    return false;
}

// utils._http_re
bool looksLikeUrl(const std::u32string &w)
{
    std::vector<std::u32string> labels;
    std::size_t p = 0;
    if (startsWithNoCase(w, 0, "https://"))
        p = 8;
    else if (startsWithNoCase(w, 0, "http://"))
        p = 7;
    else if (startsWithNoCase(w, 0, "www."))
        p = 4;
    if (p > 0) {
        const std::size_t end = hostRunEnd(w, p);
        if (end > p && hostLabels(w, p, end, labels) && urlTail(w, end)) {
            const std::u32string &tld = labels.back();
            bool basic = tld.size() >= 2 && tld.size() <= 63 && std::all_of(tld.begin(), tld.end(), isAsciiLetter);
            bool idna = tld.size() >= 6 && tld.size() <= 63 && startsWithNoCase(tld, 0, "xn--") &&
                        std::all_of(tld.begin() + 4, tld.end(), [](char32_t c) { return isReWord(c) || c == '%'; });
            if (basic || idna)
                return true;
        }
    }
    {
        const std::size_t end = hostRunEnd(w, 0);
        if (end > 0 && hostLabels(w, 0, end, labels) && labels.size() >= 2 && urlTail(w, end)) {
            static const char *const kTlds[] = {"com", "net", "int", "edu", "gov", "org", "info", "mil"};
            const std::u32string &tld = labels.back();
            const bool known = std::any_of(std::begin(kTlds), std::end(kTlds), [&](const char *t) {
                return tld.size() == std::strlen(t) && startsWithNoCase(tld, 0, t);
            });
            const bool sized = std::all_of(labels.begin(), labels.end() - 1, [](const std::u32string &l) {
                return l.size() >= 2 && l.size() <= 63 && l.find(U'.') == std::u32string::npos;
            });
            if (known && sized)
                return true;
        }
    }
    if (p == 7 || p == 8) {
        std::size_t k = p;
        bool ipv4 = true;
        for (int group = 0; group < 4 && ipv4; ++group) {
            if (group > 0) {
                ipv4 = k < w.size() && w[k] == '.';
                ++k;
            }
            std::size_t d = k;
            while (d < w.size() && isReDigit(w[d]))
                ++d;
            ipv4 = ipv4 && d > k && d - k <= 3;
            k = d;
        }
        if (ipv4 && urlTail(w, k))
            return true;
        if (p < w.size() && w[p] == '[') {
            const std::size_t close = w.find(U']', p);
            if (close != std::u32string::npos && close - p <= 64 && ipv6Body(w.substr(p + 1, close - p - 1), 0, 0) &&
                urlTail(w, close + 1))
                return true;
        }
    }
    return false;
}

// utils._email_re: ^\S+@\w[\w.-]*\.\w+$
bool looksLikeEmail(const std::u32string &w)
{
    const std::size_t at = w.rfind(U'@');
    if (at == std::u32string::npos || at == 0)
        return false;
    const std::u32string d = w.substr(at + 1);
    if (d.empty() || !isReWord(d[0]))
        return false;
    if (!std::all_of(d.begin(), d.end(), [](char32_t c) { return isReWord(c) || c == '.' || c == '-'; }))
        return false;
    const std::size_t dot = d.rfind(U'.');
    if (dot == std::u32string::npos || dot == 0 || dot + 1 == d.size())
        return false;
    return std::all_of(d.begin() + static_cast<std::ptrdiff_t>(dot) + 1, d.end(), isReWord);
}

std::size_t countOf(const std::u32string &s, const std::u32string &p)
{
    std::size_t n = 0;
    for (std::size_t k = s.find(p); k != std::u32string::npos; k = s.find(p, k + p.size()))
        ++n;
    return n;
}

bool startsWith(const std::u32string &s, const std::u32string &p)
{
    return s.compare(0, p.size(), p) == 0;
}

bool isValidScheme(const std::string &scheme)
{
    const std::u32string u = toU32(scheme);
    std::size_t k = 0;
    while (k < u.size() && (isReWord(u[k]) || u[k] == '.' || u[k] == '+' || u[k] == '-'))
        ++k;
    if (k < 2 || k >= u.size() || u[k] != ':')
        return false;
    const std::size_t slashes = u.size() - k - 1;
    return slashes <= 2 &&
           std::all_of(u.begin() + static_cast<std::ptrdiff_t>(k) + 1, u.end(), [](char32_t c) { return c == '/'; });
}

Value filterUrlize(const Value &value, const Slots &s)
{
    const Value limit = orDefault(s[0], Value::none());
    const bool nofollow = truthy(orDefault(s[1], Value::boolean(false)));
    const Value target = orDefault(s[2], Value::none());
    const Value relArg = orDefault(s[3], Value::none());
    const Value schemesArg = orDefault(s[4], Value::none());
    // rel: the given words, nofollow, and the environment's "noopener", sorted and without repeats
    std::vector<std::string> relParts;
    auto addWords = [&](const std::string &text) {
        const std::u32string u = toU32(text);
        for (std::size_t k = 0; k < u.size();) {
            while (k < u.size() && isPySpace(u[k]))
                ++k;
            const std::size_t b = k;
            while (k < u.size() && !isPySpace(u[k]))
                ++k;
            if (k > b)
                relParts.push_back(fromU32(u.substr(b, k - b)));
        }
    };
    if (truthy(relArg))
        addWords(toStr(relArg));
    if (nofollow)
        relParts.push_back("nofollow");
    relParts.push_back("noopener");
    std::sort(relParts.begin(), relParts.end());
    relParts.erase(std::unique(relParts.begin(), relParts.end()), relParts.end());
    std::string rel;
    for (const auto &r : relParts)
        rel += (rel.empty() ? "" : " ") + r;
    ValueList schemes;
    if (!schemesArg.isNone())
        schemes = iterate(schemesArg);
    for (const auto &scheme : schemes)
        if (!scheme.isStr() || !isValidScheme(scheme.asStr()))
            throw runtimeError(toRepr(scheme) + " is not a valid URI scheme prefix.");
    const std::string relAttr = " rel=\"" + htmlEscape(rel) + "\"";
    const std::string targetAttr = truthy(target) ? " target=\"" + escapeValue(target).asStr() + "\"" : "";
    auto trim = [&](const std::u32string &x) {
        const auto size = static_cast<std::int64_t>(x.size());
        if (limit.isNone() || !pyCompare(">", Value::integer(size), limit))
            return fromU32(x);
        std::int64_t keep = requireIndex(limit);
        if (keep < 0)
            keep = std::max<std::int64_t>(size + keep, 0);
        return fromU32(x.substr(0, static_cast<std::size_t>(keep))) + "...";
    };
    const std::u32string text = toU32(escapeValue(value).asStr());
    std::string out;
    for (std::size_t k = 0; k < text.size();) {
        std::size_t e = k;
        const bool space = isPySpace(text[k]);
        while (e < text.size() && isPySpace(text[e]) == space)
            ++e;
        std::u32string middle = text.substr(k, e - k);
        k = e;
        chargeWork(1 + middle.size() / 64);
        if (space) {
            out += fromU32(middle);
            continue;
        }
        std::u32string head, tail;
        std::size_t h = 0;
        while (true) {
            if (h < middle.size() && (middle[h] == '(' || middle[h] == '<'))
                ++h;
            else if (middle.compare(h, 4, U"&lt;") == 0)
                h += 4;
            else
                break;
        }
        head = middle.substr(0, h);
        middle.erase(0, h);
        std::size_t t = middle.size();
        while (true) {
            if (t > 0 && std::u32string_view(U")>.,\n").find(middle[t - 1]) != std::u32string_view::npos)
                --t;
            else if (t >= 4 && middle.compare(t - 4, 4, U"&gt;") == 0)
                t -= 4;
            else
                break;
        }
        tail = middle.substr(t);
        middle.resize(t);
        static const std::pair<std::u32string, std::u32string> kPairs[] = {
            {U"(", U")"}, {U"<", U">"}, {U"&lt;", U"&gt;"}};
        for (const auto &[open, close] : kPairs) {
            const std::size_t opens = countOf(middle, open);
            if (opens <= countOf(middle, close))
                continue;
            const std::size_t moves = std::min(opens, countOf(tail, close));
            for (std::size_t m = 0; m < moves; ++m) {
                const std::size_t endIndex = tail.find(close) + close.size();
                middle += tail.substr(0, endIndex);
                tail.erase(0, endIndex);
            }
        }
        std::string shown;
        if (looksLikeUrl(middle)) {
            const std::string href = startsWith(middle, U"https://") || startsWith(middle, U"http://")
                                         ? fromU32(middle)
                                         : "https://" + fromU32(middle);
            shown = "<a href=\"" + href + "\"" + relAttr + targetAttr + ">" + trim(middle) + "</a>";
        } else if (startsWith(middle, U"mailto:") && looksLikeEmail(middle.substr(7))) {
            shown = "<a href=\"" + fromU32(middle) + "\">" + fromU32(middle.substr(7)) + "</a>";
        } else if (middle.find(U'@') != std::u32string::npos && !startsWith(middle, U"www.") &&
                   middle.find(U':') == std::u32string::npos && looksLikeEmail(middle)) {
            shown = "<a href=\"mailto:" + fromU32(middle) + "\">" + fromU32(middle) + "</a>";
        } else {
            shown = fromU32(middle);
            for (const auto &scheme : schemes) {
                const std::u32string sc = toU32(scheme.asStr());
                if (middle != sc && startsWith(middle, sc)) {
                    shown = "<a href=\"" + shown + "\"" + relAttr + targetAttr + ">" + shown + "</a>";
                    middle = toU32(shown);
                }
            }
        }
        out += fromU32(head) + shown + fromU32(tail);
        checkSize(out.size());
    }
    return Value::str(std::move(out));
}

}

bool callTextFilter(const std::string &name, const Value &value, const CallArgs &args, Value &out)
{
    if (name == "round")
        out = filterRound(value, bind("do_round", args, {"precision", "method"}));
    else if (name == "truncate")
        out = filterTruncate(value, bind("do_truncate", args, {"length", "killwords", "end", "leeway"}));
    else if (name == "wordcount")
        out = (bind("do_wordcount", args, {}), filterWordcount(value));
    else if (name == "center")
        out = filterCenter(value, bind("do_center", args, {"width"}));
    else if (name == "indent")
        out = filterIndent(value, bind("do_indent", args, {"width", "first", "blank"}));
    else if (name == "format")
        out = filterFormat(value, args);
    else if (name == "filesizeformat")
        out = filterFilesize(value, bind("do_filesizeformat", args, {"binary"}));
    else if (name == "urlencode")
        out = (bind("do_urlencode", args, {}), filterUrlencode(value));
    else if (name == "escape" || name == "e")
        out = (bind("escape", args, {}), escapeValue(value));
    else if (name == "forceescape")
        out = (bind("do_forceescape", args, {}), Value::safeStr(htmlEscape(toStr(value))));
    else if (name == "safe")
        out = (bind("do_mark_safe", args, {}), value.isMarkup() ? value : Value::safeStr(toStr(value)));
    else if (name == "striptags")
        out = (bind("do_striptags", args, {}), filterStriptags(value));
    else if (name == "wordwrap")
        out = filterWordwrap(
            value, bind("do_wordwrap", args, {"width", "break_long_words", "wrapstring", "break_on_hyphens"}));
    else if (name == "urlize")
        out = filterUrlize(value,
                           bind("do_urlize", args, {"trim_url_limit", "nofollow", "target", "rel", "extra_schemes"}));
    else if (name == "pprint")
        out = (bind("do_pprint", args, {}), pprintValue(value));
    else if (name == "tojson")
        out = filterTojson(value, bind("do_tojson", args, {"indent"}));
    else if (name == "xmlattr")
        out = filterXmlattr(value, bind("do_xmlattr", args, {"autospace"}));
    else
        return false;
    return true;
}

}
