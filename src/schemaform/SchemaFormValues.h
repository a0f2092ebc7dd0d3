#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// Numbers and texts as the schema form reads, checks and shows them.
namespace SchemaFormValues {

using Json = nlohmann::ordered_json;

// An integer literal reads as an integer, any other number text as a real; nothing when the whole
// text is not a finite number.
std::optional<Json> readNumber(const QString &text);

// A text as itself, numbers in their text form, "true"/"false", "null", arrays as "[a, b]" and
// objects as "{k: v}".
QString valueText(const Json &value);
QString valueText(const std::optional<Json> &value);

// Euclidean remainder (never negative) is zero: exact for integers, in floating point otherwise.
// The divisor must be greater than zero.
// Negative, zero or positive as a is less than, equal to or greater than b; exact for integers of
// either sign and size and for an integer against a real (no rounding through double).
int compareNumbers(const Json &a, const Json &b);

bool isMultipleOf(const Json &value, const Json &divisor);
bool isWhole(const Json &number);

// What a number field keeps of a typed text: digits and a leading minus; with `fractional` also one
// decimal point and one exponent with its own sign.
QString filterNumberText(const QString &text, bool fractional);

QString fromUtf8(const std::string &text);

} // namespace SchemaFormValues
