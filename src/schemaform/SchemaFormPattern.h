#pragma once

#include <QRegularExpression>
#include <QString>

// Schema patterns: ECMAScript regular expressions, case-sensitive, searched anywhere in the text.
namespace SchemaFormPattern {

// The pattern in PCRE2 syntax. Translated: "\uXXXX" (PCRE2 has no such escape) and "$" outside a
// class (ECMAScript's matches only at the very end; PCRE2's also before a final line break).
// Differences left as they are: "\s" and "\b" know only ASCII, "." also matches "\r", and a
// look-behind must have a bounded length.
QString toPcre(const QString &pattern);

// Invalid when the pattern does not compile.
QRegularExpression compile(const QString &pattern);

bool found(const QRegularExpression &expression, const QString &text);

} // namespace SchemaFormPattern
