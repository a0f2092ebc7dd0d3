// printf-style formatting of str % value as Python does it.

#include "jinja/JinjaText.h"
#include "jinja/JinjaValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace jinja {

namespace {

// Field widths and precisions above this are refused, as Python refuses those it cannot hold.
constexpr int kMaxFieldWidth = 100000;

// Flags and sizes parsed from one conversion. -1 means not given, which differs from an explicit
// 0: %f prints six decimals, %.0f prints none.
struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = -1;
    int precision = -1;
};

// Width counts code points, not bytes, so accented text lines up. An absent width of -1 is never
// above the length and returns the body as is. Left alignment wins over zero fill, and the zero
// flag has no effect unless numeric is set.
std::string pad(const std::string &body, const Spec &spec, bool numeric)
{
    const auto len = static_cast<int>(codePointCount(body));
    if (spec.width <= len)
        return body;
    const std::size_t fill = static_cast<std::size_t>(spec.width - len);
    if (spec.left)
        return body + std::string(fill, ' ');
    if (numeric && spec.zero) {
        // Zeros go after the sign: -42 at width 6 becomes -00042.
        std::size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        // A letter after a leading 0 marks a base prefix, so 0xff at width 8 becomes 0x0000ff. The
        // letter e is excluded because 0e+00 is a number with an exponent, and splitting it there
        // would corrupt it.
        if (body.size() > signLen + 1 && body[signLen] == '0' && (body[signLen + 1] | 0x20) >= 'a' &&
            (body[signLen + 1] | 0x20) != 'e' && std::isalpha(static_cast<unsigned char>(body[signLen + 1])))
            signLen += 2; // keep 0x / 0o in front of the zeros
        return body.substr(0, signLen) + std::string(fill, '0') + body.substr(signLen);
    }
    return std::string(fill, ' ') + body;
}

// Expects digits without a sign. A minus beats the plus flag, which beats the space flag.
std::string signed_(bool negative, const std::string &digits, const Spec &spec)
{
    if (negative)
        return "-" + digits;
    if (spec.plus)
        return "+" + digits;
    if (spec.space)
        return " " + digits;
    return digits;
}

// Builds the text from the inside out: magnitude, precision zeros, base prefix, sign, then
// padding. Floats are accepted for d, i and u only and are cut towards zero, so -3.99 gives -3.
std::string formatInt(const Value &v, char conv, const Spec &spec)
{
    if (v.isUndefined())
        failUndefined(v);
    std::int64_t i = 0;
    if (v.isIntegral()) {
        i = v.asInt();
    } else if (v.isFloat() && (conv == 'd' || conv == 'i' || conv == 'u')) {
        const double d = v.asFloat();
        if (std::isinf(d))
            throw runtimeError("cannot convert float infinity to integer");
        if (std::isnan(d))
            throw runtimeError("cannot convert float NaN to integer");
        // The bound lies just under the 64-bit maximum of about 9.22e18, so the cast below is
        // always in range. Infinity and NaN have been turned away already.
        if (!(std::fabs(d) < 9.2e18))
            throw runtimeError("integer value too large");
        i = static_cast<std::int64_t>(std::trunc(d));
    } else {
        const bool real = conv == 'd' || conv == 'i' || conv == 'u';
        throw runtimeError(std::string("%") + conv + " format: " + (real ? "a real number" : "an integer") +
                           " is required, not " + typeName(v));
    }
    const bool negative = i < 0;
    // Negating in unsigned arithmetic keeps the smallest 64-bit value correct, as its magnitude
    // does not fit in a signed integer.
    const std::uint64_t mag = negative ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
    char buf[32];
    const int base = (conv == 'x' || conv == 'X') ? 16 : conv == 'o' ? 8 : 10;
    auto res = std::to_chars(buf, buf + sizeof buf, mag, base);
    std::string digits(buf, res.ptr);
    if (conv == 'X')
        digits = pyUpper(digits);
    // Precision is a minimum digit count: %.5d of 42 gives 00042. It is applied before the prefix,
    // so %#.4x of 255 gives 0x00ff.
    if (spec.precision > static_cast<int>(digits.size()))
        digits = std::string(spec.precision - digits.size(), '0') + digits;
    if (spec.alt && base != 10)
        digits = (conv == 'x' ? "0x" : conv == 'X' ? "0X" : "0o") + digits;
    return pad(signed_(negative, digits, spec), spec, true);
}

std::string formatFloat(const Value &v, char conv, const Spec &spec)
{
    if (v.isUndefined())
        failUndefined(v);
    if (!v.isNumber())
        throw runtimeError("must be real number, not " + typeName(v));
    const double d = v.asFloat();
    // signbit rather than a comparison with zero, so -0.0 keeps its minus. NaN never shows a sign.
    const bool negative = std::signbit(d) && !std::isnan(d);
    const double mag = std::fabs(d);
    const char lower = static_cast<char>(conv | 0x20);
    std::string digits;
    if (std::isinf(mag) || std::isnan(mag)) {
        digits = std::isnan(mag) ? "nan" : "inf";
    } else {
        int precision = spec.precision < 0 ? 6 : spec.precision;
        // The largest doubles have 309 integer digits, so the default precision fits easily.
        // Longer results make to_chars report an error, which is thrown below.
        char buf[512];
        std::to_chars_result res{};
        if (lower == 'f') {
            res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, precision);
        } else if (lower == 'e') {
            res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, precision);
        } else {
            // For g, precision counts significant digits, so 0 is treated as 1; this also keeps
            // precision - 1 from going negative.
            if (precision == 0)
                precision = 1;
            if (spec.alt) {
                // '#' keeps the trailing zeros that %g would drop
                res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific, precision - 1);
                const std::string sci(buf, res.ptr);
                // The exponent is read after rounding, which matters at the edge: 999999.5 at
                // precision 6 rounds to 1.00000e+06, so its exponent is 6 and it stays scientific.
                // 100000 has exponent 5 and is redone in fixed form with 0 decimals.
                const int exp = std::stoi(sci.substr(sci.find('e') + 1));
                if (exp >= -4 && exp < precision)
                    res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::fixed, precision - 1 - exp);
            } else {
                res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::general, precision);
            }
        }
        if (res.ec != std::errc())
            throw runtimeError("formatted float is too long");
        digits.assign(buf, res.ptr);
        // With '#' a point is shown even without decimals: 100000 becomes 100000. and 5e+00
        // becomes 5.e+00.
        if (spec.alt && digits.find('.') == std::string::npos) {
            const std::size_t e = digits.find('e');
            digits.insert(e == std::string::npos ? digits.size() : e, ".");
        }
    }
    if (conv >= 'A' && conv <= 'Z')
        digits = pyUpper(digits);
    // Works on a copy so that infinity and NaN are padded with spaces even when the zero flag is
    // set.
    Spec s = spec;
    if (std::isinf(mag) || std::isnan(mag))
        s.zero = false;
    return pad(signed_(negative, digits, s), s, true);
}

std::string formatOne(const Value &v, char conv, const Spec &spec, bool escapeArgs)
{
    if (escapeArgs && (conv == 'x' || conv == 'X' || conv == 'o' || conv == 'c'))
        throw runtimeError(std::string("%") + conv + " format: an integer is required, not _MarkupEscapeHelper");
    switch (conv) {
    case 's':
    case 'r':
    case 'a': {
        std::string text = conv == 's' ? toStr(v) : toRepr(v);
        if (escapeArgs && !(conv == 's' && v.isMarkup()))
            text = htmlEscape(text);
        if (spec.precision >= 0) {
            std::u32string u = toU32(text);
            if (u.size() > static_cast<std::size_t>(spec.precision))
                text = fromU32(u.substr(0, spec.precision));
        }
        return pad(text, spec, false);
    }
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return formatInt(v, conv, spec);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        return formatFloat(v, conv, spec);
    case 'c': {
        std::string out;
        if (v.isStr()) {
            if (codePointCount(v.asStr()) != 1)
                throw runtimeError("%c requires int or char");
            out = v.asStr();
        } else if (v.isIntegral()) {
            if (v.asInt() < 0 || v.asInt() > 0x10FFFF)
                throw runtimeError("%c arg not in range(0x110000)");
            appendUtf8(out, static_cast<char32_t>(v.asInt()));
        } else {
            throw runtimeError("%c requires int or char");
        }
        return pad(out, spec, false);
    }
    default:
        return {};
    }
}

}

Value percentFormat(const std::string &fmt, const Value &arg, bool escapeArgs)
{
    const bool isTuple = arg.isSeqOf(SeqKind::Tuple);
    // PyMapping_Check: anything subscriptable that is neither a tuple nor a str
    const bool isMapping =
        !isTuple && !arg.isStr() &&
        (arg.isDict() || arg.isUndefined() || arg.isSeqOf(SeqKind::List) || arg.isSeqOf(SeqKind::Range));
    const ValueList *tupleItems = isTuple ? &arg.seqData().items : nullptr;
    std::size_t argIdx = 0;
    bool singleUsed = false;
    auto nextArg = [&]() -> Value {
        if (tupleItems) {
            if (argIdx >= tupleItems->size())
                throw runtimeError("not enough arguments for format string");
            return (*tupleItems)[argIdx++];
        }
        if (singleUsed)
            throw runtimeError("not enough arguments for format string");
        singleUsed = true;
        return arg;
    };
    // A template's digits can be as many as it likes: stop counting just past the limit, which
    // is refused below, before the int overflows.
    const auto addDigit = [](int value, char32_t digit) {
        return std::min(value * 10 + static_cast<int>(digit - '0'), kMaxFieldWidth + 1);
    };
    auto intArg = [&]() -> int {
        const Value v = nextArg();
        if (!v.isIntegral())
            throw runtimeError("* wants int");
        const std::int64_t i = v.asInt();
        if (i > kMaxFieldWidth || i < -kMaxFieldWidth)
            throw runtimeError("width too big");
        return static_cast<int>(i);
    };

    const std::u32string u = toU32(fmt);
    std::string out;
    for (std::size_t k = 0; k < u.size(); ++k) {
        if (u[k] != '%') {
            appendUtf8(out, u[k]);
            continue;
        }
        if (++k >= u.size())
            throw runtimeError("incomplete format");
        Value value;
        bool haveValue = false;
        if (u[k] == '(') {
            if (!isMapping)
                throw runtimeError("format requires a mapping");
            int depth = 1;
            const std::size_t keyStart = ++k;
            while (k < u.size() && depth > 0) {
                if (u[k] == '(')
                    ++depth;
                else if (u[k] == ')')
                    --depth;
                ++k;
            }
            if (depth > 0)
                throw runtimeError("incomplete format key");
            const Value key = Value::str(fromU32(u.substr(keyStart, k - 1 - keyStart)));
            if (arg.isUndefined())
                failUndefined(arg);
            if (!arg.isDict())
                throw runtimeError("list indices must be integers or slices, not str");
            const Value *found = arg.dictData().find(key);
            if (!found)
                throw runtimeError("KeyError: " + toRepr(key));
            value = *found;
            haveValue = true;
            singleUsed = true;
        }
        Spec spec;
        for (; k < u.size(); ++k) {
            const char32_t c = u[k];
            if (c == '-')
                spec.left = true;
            else if (c == '+')
                spec.plus = true;
            else if (c == ' ')
                spec.space = true;
            else if (c == '#')
                spec.alt = true;
            else if (c == '0')
                spec.zero = true;
            else
                break;
        }
        if (k < u.size() && u[k] == '*') {
            spec.width = intArg();
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++k;
        } else {
            for (; k < u.size() && u[k] >= '0' && u[k] <= '9'; ++k)
                spec.width = addDigit(std::max(spec.width, 0), u[k]);
        }
        if (k < u.size() && u[k] == '.') {
            ++k;
            spec.precision = 0;
            if (k < u.size() && u[k] == '*') {
                spec.precision = std::max(intArg(), 0);
                ++k;
            } else {
                for (; k < u.size() && u[k] >= '0' && u[k] <= '9'; ++k)
                    spec.precision = addDigit(spec.precision, u[k]);
            }
        }
        if (spec.width > kMaxFieldWidth || spec.precision > kMaxFieldWidth)
            throw runtimeError("width too big");
        while (k < u.size() && (u[k] == 'h' || u[k] == 'l' || u[k] == 'L'))
            ++k;
        if (k >= u.size())
            throw runtimeError("incomplete format");
        const char32_t conv = u[k];
        if (conv == '%') {
            out += '%';
            continue;
        }
        static const std::u32string known = U"srdiuxXoeEfFgGca";
        if (known.find(conv) == std::u32string::npos) {
            char buf[96];
            std::string ch;
            appendUtf8(ch, conv);
            std::snprintf(buf, sizeof buf, "unsupported format character '%s' (0x%x) at index %zu", ch.c_str(),
                          static_cast<unsigned>(conv), k);
            throw runtimeError(buf);
        }
        if (!haveValue)
            value = nextArg();
        out += formatOne(value, static_cast<char>(conv), spec, escapeArgs);
        if (out.size() > kMaxStringBytes)
            throw runtimeError("string too large");
    }
    const bool unused = tupleItems ? argIdx < tupleItems->size() : !singleUsed;
    if (unused && !isMapping)
        throw runtimeError("not all arguments converted during string formatting");
    Value result = Value::str(std::move(out));
    result.markup = escapeArgs;
    return result;
}

}
