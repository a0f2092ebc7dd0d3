#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>

// Wire form of the device's MQTT payloads.
namespace PayloadCodec {

// Each UTF-16 code unit up to 255 becomes one byte (the form the device reads); a larger unit becomes
// the JSON escape \uXXXX (every payload is JSON, and such characters occur only in its strings), so a
// character beyond the BMP becomes a surrogate pair of escapes.
QByteArray encode(const QString &text);
// Each byte becomes the character of the same code (ISO 8859-1).
QString decode(const QByteArray &bytes);

// Compact JSON: no white space, members in stored order, non-ASCII left unescaped, numbers in
// their text form (below).
std::string compactJson(const nlohmann::ordered_json &value);
QString compactJsonText(const nlohmann::ordered_json &value);

// Integers in plain decimal; reals in the shortest form that reads back to the same value, always
// with a fraction part ("3.0"), in exponent form below 1e-6 and from 1e21 upward ("1e-7", "1.5e+21").
std::string numberText(double value);
std::string numberText(const nlohmann::ordered_json &number);

} // namespace PayloadCodec
