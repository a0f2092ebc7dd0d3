#!/usr/bin/python3
"""Writes the HTML character references that html.unescape() of this Python
knows (see JinjaHtml.h) as C++.

Usage: gen_html_entities.py OUTPUT.cpp
"""
import html
import html.entities
import sys

from gen_tables import write_source


def cpp_string(text):
    return '"' + "".join(f"\\x{b:02x}" for b in text.encode("utf-8")) + '"'


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    output = sys.argv[1]
    named = sorted(html.entities.html5.items())
    tables = ["constexpr NamedReference kNamed[] = {"]
    tables += [f"    {{{cpp_string(k)}, {cpp_string(v)}}}," for k, v in named]
    tables += ["};", "", "constexpr NumericReplacement kInvalidNumeric[] = {"]
    tables += [f"    {{{k}, {cpp_string(v)}}}," for k, v in sorted(html._invalid_charrefs.items())]
    tables += ["};", "", "constexpr char32_t kInvalidCodePoints[] = {"]
    tables += [f"    0x{cp:X}," for cp in sorted(html._invalid_codepoints)]
    tables += ["};"]
    write_source(output, "gen_html_entities.py", "jinja/JinjaHtml.h", "jinja::html", tables, [
        ("std::span<const NamedReference> namedReferences()", ["return kNamed;"]),
        ("std::span<const NumericReplacement> invalidNumericReferences()", ["return kInvalidNumeric;"]),
        ("std::span<const char32_t> invalidCodePoints()", ["return kInvalidCodePoints;"]),
    ])

if __name__ == "__main__":
    main()
