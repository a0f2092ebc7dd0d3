/*
 * Turns text and JSON values into the bytes and number forms of the device's payloads, and bytes
 * back into text. compactJson walks a value recursively through write, which lays out objects,
 * arrays and numbers itself and leaves strings, booleans and null to the library's dump. Numbers
 * go through numberText, so their form does not depend on the library's own number output.
 */
#include "device/PayloadCodec.h"

#include "utils/JsonParse.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace PayloadCodec {

QByteArray encode(const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit <= 0xFF) {
            out.append(char(unit));
            continue;
        }
        // Only inside a JSON string can such a character occur in a payload; there the escape
        // stands for it. A pair of surrogate units becomes the pair of escapes JSON uses.
        const char escape[] = {
            '\\', 'u', hex[(unit >> 12) & 0xF], hex[(unit >> 8) & 0xF], hex[(unit >> 4) & 0xF], hex[unit & 0xF]};
        out.append(escape, sizeof escape);
    }
    return out;
}

QString decode(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

std::string numberText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // Both zeros compare equal to 0, so only the sign bit tells them apart.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and the decimal exponent, then laid out by hand.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    // atoi drops the zero padding of the exponent: "1e-07" yields -7, which is later written as
    // "e-7".
    const int exponent = std::atoi(sci.c_str() + ePos + 1);

    std::string sign;
    if (mantissa.front() == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (const char ch : mantissa)
        if (ch != '.')
            digits += ch;

    if (exponent < -6 || exponent >= 21) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += exponent < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(exponent));
        return out;
    }
    // The point goes after, before or inside the digits. 1500 has digits "15" and pointAt 4,
    // giving "1500.0"; 0.00025 has "25" and pointAt -3, giving "0.00025"; 12.5 has "125" and
    // pointAt 2, giving "12.5".
    const int pointAt = exponent + 1; // digits before the decimal point
    const int count = int(digits.size());
    if (pointAt <= 0)
        return sign + "0." + std::string(size_t(-pointAt), '0') + digits;
    if (count <= pointAt)
        return sign + digits + std::string(size_t(pointAt - count), '0') + ".0";
    return sign + digits.substr(0, size_t(pointAt)) + "." + digits.substr(size_t(pointAt));
}

std::string numberText(const nlohmann::ordered_json &number)
{
    // This test must come first, because is_number_integer is also true for unsigned values and
    // the signed branch would turn those above the int64 range negative. Integers do not pass
    // through double, so large ones keep all their digits.
    if (number.is_number_unsigned())
        return std::to_string(number.get<std::uint64_t>());
    if (number.is_number_integer())
        return std::to_string(number.get<std::int64_t>());
    return numberText(number.get<double>());
}

namespace {

void write(const nlohmann::ordered_json &value, std::string &out, int depth)
{
    using nlohmann::ordered_json;
    // Outside documents are bounded when parsed; deeper levels of any other value are left out.
    if (value.is_structured() && depth >= JsonParse::maxDepth) {
        out += "null";
        return;
    }
    switch (value.type()) {
    case ordered_json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            // Wrapping the key in a JSON value lets dump do the quoting and escaping. The replace
            // handler puts U+FFFD in place of invalid UTF-8, where the default handler would
            // throw.
            out += ordered_json(it.key()).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
            out += ':';
            write(it.value(), out, depth + 1);
        }
        out += '}';
        break;
    }
    case ordered_json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += ',';
            first = false;
            write(item, out, depth + 1);
        }
        out += ']';
        break;
    }
    case ordered_json::value_t::number_integer:
    case ordered_json::value_t::number_unsigned:
    case ordered_json::value_t::number_float:
        // JSON has no text for NaN or infinities.
        out += std::isfinite(value.get<double>()) ? numberText(value) : std::string("null");
        break;
    default:
        out += value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
        break;
    }
}

} // namespace

std::string compactJson(const nlohmann::ordered_json &value)
{
    std::string out;
    write(value, out, 0);
    return out;
}

QString compactJsonText(const nlohmann::ordered_json &value)
{
    return QString::fromStdString(compactJson(value));
}

} // namespace PayloadCodec
