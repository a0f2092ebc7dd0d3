#pragma once

#include <QJSValue>
#include <QString>

class QThread;

// A schema pattern: an ECMAScript regular expression, case-sensitive, searched anywhere in the text.
// Compiled and run by the JavaScript engine of the calling thread, so its semantics are the
// language's own rather than a translation. The engine bounds the backtracking of one match (it
// then answers "no match"). Look-behind and property escapes are beyond this engine: such patterns
// are refused rather than misread.
class SchemaFormPattern {
public:
    // No pattern: never valid, finds nothing.
    SchemaFormPattern() = default;
    explicit SchemaFormPattern(const QString &source);

    QString source() const { return m_source; }
    bool isValid() const { return m_valid; }
    // The engine's reason when the pattern does not compile.
    QString errorText() const { return m_error; }

    // True when the pattern matches somewhere in `text`; false for an invalid pattern.
    bool found(const QString &text) const;

private:
    void compile();

    QString m_source;
    // Engines belong to their thread: on another thread the pattern is compiled afresh there, for
    // that one search.
    QThread *m_thread = nullptr;
    bool m_valid = false;
    QString m_error;
    QJSValue m_expression;
    QJSValue m_test;
    // Drawing asks for the message of an unchanged text again and again.
    mutable QString m_lastText;
    mutable bool m_lastFound = false;
    mutable bool m_hasLast = false;
};
