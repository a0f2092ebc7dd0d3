#pragma once

// HTML character references as Python's html.unescape() resolves them, from
// tables that gen_html_entities.py writes at build time.

#include <span>
#include <string>
#include <string_view>

namespace jinja {

namespace html {

struct NamedReference {
    std::string_view name; // with its ';' where the standard has one
    std::string_view text;
};
struct NumericReplacement {
    char32_t number;
    std::string_view text;
};

std::span<const NamedReference> namedReferences();              // sorted by name
std::span<const NumericReplacement> invalidNumericReferences(); // sorted
std::span<const char32_t> invalidCodePoints();                  // sorted

}

// html.unescape()
std::string htmlUnescape(const std::string &s);

}
