#pragma once

#include <QString>

#include <optional>
#include <thread>

// A schema pattern: an ECMAScript regular expression, case-sensitive, searched anywhere in the text.
// Compiled and run by an ECMAScript engine on the calling thread, so its semantics are the
// language's own rather than a translation. One search is bounded in time; a search stopped there
// has no answer.
class SchemaFormPattern {
public:
    // No pattern: never valid, finds nothing.
    SchemaFormPattern() = default;
    explicit SchemaFormPattern(const QString &source);

    QString source() const { return m_source; }
    bool isValid() const { return m_valid; }
    // The engine's reason when the pattern does not compile.
    QString errorText() const { return m_error; }

    // Whether the pattern matches somewhere in `text`; nothing when the search was stopped before it
    // ended (a pattern that backtracks without end). False for an invalid pattern.
    std::optional<bool> search(const QString &text) const;
    // True when the pattern matches somewhere in `text`; false for an invalid pattern or a stopped search.
    bool found(const QString &text) const { return search(text).value_or(false); }

private:
    QString m_source;
    bool m_valid = false;
    QString m_error;
    // Drawing asks for the message of an unchanged text again and again. The answer is kept for the
    // thread that made the pattern only; other threads search in their own engine.
    std::thread::id m_thread;
    mutable QString m_lastText;
    mutable std::optional<bool> m_lastResult;
    mutable bool m_hasLast = false;
};
