#include "schemaform/SchemaFormValues.h"

#include "device/PayloadCodec.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace SchemaFormValues {

namespace {

// Accepts an optional minus and at least one digit, so "" and "-" are refused, and so is "+5".
bool isIntegerLiteral(const std::string &s)
{
    const size_t start = !s.empty() && s.front() == '-' ? 1 : 0;
    if (start == s.size())
        return false;
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

} // namespace

std::optional<Json> readNumber(const QString &text)
{
    const std::string s = text.toStdString();
    const char *first = s.data();
    const char *last = s.data() + s.size();
    // The whole text is known to be digits here, so checking the error code is enough: the one way
    // left to fail is overflow.
    if (isIntegerLiteral(s)) {
        std::int64_t i = 0;
        if (std::from_chars(first, last, i).ec == std::errc())
            return Json(i);
        // Tried after the signed range fails: "9223372036854775808" is one above the signed
        // maximum and still reads exactly as unsigned. Larger values, and negatives below the
        // signed minimum, fall through to the real number below.
        std::uint64_t u = 0;
        if (s.front() != '-' && std::from_chars(first, last, u).ec == std::errc())
            return Json(u);
    }
    double d = 0;
    const auto res = std::from_chars(first, last, d, std::chars_format::general);
    // The end pointer check refuses trailing characters as in "1.5x"; the finite check is needed
    // because from_chars also accepts "inf" and "nan".
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(d))
        return std::nullopt;
    return Json(d);
}

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Arrays and objects recurse, so nested strings appear without quotes: {"a": ["x", 1]} becomes {a:
// [x, 1]}.
QString valueText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return fromUtf8(value.get_ref<const std::string &>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QString::fromStdString(PayloadCodec::numberText(value));
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::array: {
        QString out = QStringLiteral("[");
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += valueText(item);
        }
        return out + QLatin1Char(']');
    }
    case Json::value_t::object: {
        QString out = QStringLiteral("{");
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += fromUtf8(it.key()) + QStringLiteral(": ") + valueText(it.value());
        }
        return out + QLatin1Char('}');
    }
    default:
        return QStringLiteral("null");
    }
}

QString valueText(const std::optional<Json> &value)
{
    return value ? valueText(*value) : QStringLiteral("null");
}

namespace {

__extension__ typedef __int128 Wide;

Wide wideInteger(const Json &n)
{
    return n.is_number_unsigned() ? Wide(n.get<std::uint64_t>()) : Wide(n.get<std::int64_t>());
}

int sign(Wide v)
{
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

// An integer against a finite real, exactly: every 64-bit integer lies within +-2^64.
int compareIntegerToReal(Wide i, double d)
{
    constexpr double twoTo64 = 18446744073709551616.0;
    if (d >= twoTo64)
        return -1;
    if (d <= -twoTo64)
        return 1;
    const double whole = std::trunc(d);
    const int byWhole = sign(i - Wide(whole));
    if (byWhole != 0)
        return byWhole;
    return d > whole ? -1 : d < whole ? 1 : 0;
}

} // namespace

int compareNumbers(const Json &a, const Json &b)
{
    const bool ai = a.is_number_integer();
    const bool bi = b.is_number_integer();
    if (ai && bi)
        return sign(wideInteger(a) - wideInteger(b));
    if (ai)
        return compareIntegerToReal(wideInteger(a), b.get<double>());
    if (bi)
        return -compareIntegerToReal(wideInteger(b), a.get<double>());
    const double x = a.get<double>();
    const double y = b.get<double>();
    return x < y ? -1 : x > y ? 1 : 0;
}

bool isMultipleOf(const Json &value, const Json &divisor)
{
    // is_number_integer() is true for signed and unsigned values alike, so the branches below must
    // ask for the unsigned kind before choosing how to read the number.
    if (value.is_number_integer() && divisor.is_number_integer()) {
        // Both fit in 64 bits as magnitudes; the divisor is positive.
        const bool negative = value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0;
        const std::uint64_t d =
            divisor.is_number_unsigned() ? divisor.get<std::uint64_t>() : std::uint64_t(divisor.get<std::int64_t>());
        // Working on the magnitude lets signed and unsigned values share one remainder. For -6 and
        // 3 it is 0 - uint64(-6) = 6, and 6 % 3 is 0; subtracting in unsigned arithmetic also
        // handles the smallest signed value, whose negation would overflow.
        std::uint64_t magnitude = 0;
        if (value.is_number_unsigned())
            magnitude = value.get<std::uint64_t>();
        else if (negative)
            magnitude = std::uint64_t(0) - std::uint64_t(value.get<std::int64_t>());
        else
            magnitude = std::uint64_t(value.get<std::int64_t>());
        return d != 0 && magnitude % d == 0;
    }
    const double b = divisor.get<double>();
    // fmod takes the sign of the value, so -7.5 by 2 gives -1.5, which adding the divisor turns
    // into 0.5.
    double r = std::fmod(value.get<double>(), b);
    if (r < 0)
        r += b;
    return r == 0;
}

bool isWhole(const Json &number)
{
    if (number.is_number_integer())
        return true;
    // A real without a fraction, such as 3.0, counts as whole; infinity equals its own truncation
    // and has to be excluded separately.
    const double d = number.get<double>();
    return std::isfinite(d) && std::trunc(d) == d;
}

QString filterNumberText(const QString &text, bool fractional)
{
    QString out;
    out.reserve(text.size());
    bool point = false;
    bool exponent = false;
    bool digit = false;
    // A refused character is skipped and the scan goes on. "1.5e-3x" becomes "1.5e-3" with
    // fractional, and "153" without it.
    for (const QChar c : text) {
        // This is the last character kept, not the last one typed, so a sign still counts as
        // following the exponent when refused characters stood between them.
        const QChar previous = out.isEmpty() ? QChar() : out.back();
        const bool afterExponent = previous == QLatin1Char('e') || previous == QLatin1Char('E');
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
        } else if (c == QLatin1Char('-')) {
            if (!out.isEmpty() && !(fractional && afterExponent))
                continue;
        } else if (c == QLatin1Char('+')) {
            if (!(fractional && afterExponent))
                continue;
        } else if (c == QLatin1Char('.')) {
            if (!fractional || point || exponent)
                continue;
            point = true;
        } else if (c == QLatin1Char('e') || c == QLatin1Char('E')) {
            // An exponent needs a digit before it, so "e5" is reduced to "5".
            if (!fractional || exponent || !digit)
                continue;
            exponent = true;
        } else {
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace SchemaFormValues
