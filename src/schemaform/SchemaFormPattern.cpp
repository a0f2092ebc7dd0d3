/*
 * Rewrites a schema's ECMAScript pattern for QRegularExpression and runs it. compile() passes the
 * text through toPcre(), a single left-to-right scan that tracks whether it is inside a character
 * class, and found() searches with the result.
 */
#include "schemaform/SchemaFormPattern.h"

namespace SchemaFormPattern {

namespace {

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

} // namespace

QString toPcre(const QString &pattern)
{
    QString out;
    out.reserve(pattern.size() + 8);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            const QChar next = pattern.at(i + 1);
            if (next == QLatin1Char('u') && i + 5 < pattern.size() && isHex(pattern.at(i + 2)) &&
                isHex(pattern.at(i + 3)) && isHex(pattern.at(i + 4)) && isHex(pattern.at(i + 5))) {
                out += QStringLiteral("\\x{") + pattern.mid(i + 2, 4) + QLatin1Char('}');
                i += 5;
            } else {
                // Other escapes are copied as a pair, so "\]" does not end a class and "\$" is not
                // taken for the end anchor.
                out += c;
                out += next;
                ++i;
            }
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']'))
                inClass = false;
            out += c;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // ECMAScript's "[]" matches nothing and "[^]" anything; PCRE2 reads a leading "]" as a member.
            if (pattern.mid(i, 2) == QStringLiteral("[]")) {
                // A negative lookahead for the empty pattern cannot succeed at any position, so
                // this matches nothing.
                out += QStringLiteral("(?!)");
                ++i;
                continue;
            }
            if (pattern.mid(i, 3) == QStringLiteral("[^]")) {
                out += QStringLiteral("[\\s\\S]");
                i += 2;
                continue;
            }
            inClass = true;
            out += c;
            if (pattern.mid(i + 1, 1) == QStringLiteral("^")) {
                out += QLatin1Char('^');
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('$')) {
            // With this, "a$" refuses "a\n"; a "$" in a class was copied above and stays a plain
            // character.
            out += QStringLiteral("\\z");
            continue;
        }
        out += c;
    }
    return out;
}

QRegularExpression compile(const QString &pattern)
{
    QRegularExpression expression(toPcre(pattern));
    expression.optimize();
    return expression;
}

bool found(const QRegularExpression &expression, const QString &text)
{
    return expression.match(text).hasMatch();
}

} // namespace SchemaFormPattern
