#pragma once

// Python's character properties and case mappings, as tables that
// gen_unicode_tables.py writes from /usr/bin/python3 at build time.

#include <cstdint>
#include <span>

namespace jinja::unicode {

enum Property : std::uint32_t {
    IdStart = 1u << 0, // may start str.isidentifier()
    IdContinue = 1u << 1,
    NameChar = 1u << 2, // the lexer's name pattern: \w or IdContinue
    Printable = 1u << 3,
    Space = 1u << 4,
    Lower = 1u << 5,
    Upper = 1u << 6,
    Title = 1u << 7,
    Cased = 1u << 8,
    CaseIgnorable = 1u << 9,
    Word = 1u << 10,  // the re module's \w
    Digit = 1u << 11, // the re module's \d
};
inline constexpr unsigned kPropertyBits = 12;

// One entry per run of code points with equal properties:
// (first code point << kPropertyBits) | properties, sorted.
std::span<const std::uint64_t> propertyRuns();

// Code points first..last, every stride-th one, map to cp + delta.
struct CaseRun {
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint32_t stride;
};

// A mapping to more than one code point; unused slots are 0.
struct CaseSpecial {
    char32_t cp;
    char32_t to[3];
};

struct CaseTable {
    std::span<const CaseRun> runs;         // sorted, not overlapping
    std::span<const CaseSpecial> specials; // sorted
};

enum class CaseMapping { Lower, Upper, Title };

// Full mappings (str.lower() and so on of one character); code points missing
// from both lists map to themselves.
const CaseTable &caseTable(CaseMapping mapping);

}
