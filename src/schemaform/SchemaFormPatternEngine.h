#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The ECMAScript engine that compiles and runs schema patterns. Each thread that asks gets an engine
// of its own, made on first use (so a launcher that never opens a form with a pattern pays nothing)
// and destroyed with the thread.
namespace SchemaFormPatternEngine {

// How long one search may run before the engine stops it: a pattern that backtracks without end
// must not freeze the window.
inline constexpr std::chrono::milliseconds searchLimit{50};

// Empty when `source` compiles as a pattern; otherwise the engine's reason.
QString check(const QString &source);

// Whether `source` matches somewhere in `text`; nothing when the search was stopped at searchLimit
// or failed inside the engine. A pattern that does not compile finds nothing.
std::optional<bool> search(const QString &source, const QString &text);

} // namespace SchemaFormPatternEngine
