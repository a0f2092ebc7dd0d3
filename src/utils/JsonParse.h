#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// JSON from outside the launcher (device payloads, registry catalogs and bundles, the version file,
// the registry list): every such document is read here, so its nesting is bounded before anything
// walks it. Code that shows or copies a document recursively relies on that bound.
namespace JsonParse {

// No device message, catalog or bundle nests deeper than this; a deeper document is a bad one.
inline constexpr int maxDepth = 64;

// True when arrays and objects in the text nest deeper than the limit (the top-level array or object
// is depth 1). Strings are skipped; the text need not be valid JSON. Linear, without recursion.
bool nestingExceeds(std::string_view text, int limit = maxDepth);

// The same for a parsed value, without recursion.
bool valueNestingExceeds(const nlohmann::ordered_json &value, int limit = maxDepth);

// The document, or nothing when the text is not JSON or nests deeper than the limit; *error then
// says why.
std::optional<nlohmann::ordered_json> parse(std::string_view text, QString *error = nullptr, int limit = maxDepth);

// As parse(), throwing std::runtime_error with the reason.
nlohmann::ordered_json parseOrThrow(std::string_view text, int limit = maxDepth);

// The error thrown (and given) for a document nested too deeply.
std::string tooDeepMessage(int limit = maxDepth);

} // namespace JsonParse
