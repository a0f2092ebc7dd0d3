#pragma once

// Renders catalog description templates in the Jinja template language.
// Output matches the Python reference (jinja2 with trim_blocks and
// lstrip_blocks, undefined variables printing as empty text); templates
// come from registries, so time, depth and output size are bounded.
// Where the reference's result depends on Python itself the render fails
// with a message instead: integers beyond 64 bits, objects printed with
// their address, macros nested deeper than 100 calls. The random filter and
// lipsum draw from a sequence that starts anew with every render.

#include <nlohmann/json.hpp>

#include <string>

struct JinjaResult {
    bool ok = false;
    std::string text;  // the rendered text when ok
    std::string error; // "line N: message" when not ok
    int errorLine = 0;
    bool syntaxError = false; // the template does not parse (else rendering failed)
};

// `context` must be a JSON object; its members are the template's variables.
JinjaResult renderJinja(const std::string &templ, const nlohmann::ordered_json &context);

namespace jinja {

constexpr std::size_t kMaxOutputBytes = 1u << 20;
constexpr std::uint64_t kMaxSteps = 1'000'000;

}
