#!/usr/bin/python3
"""Writes the template engine's Unicode tables (see JinjaUnicode.h) as C++.

The rendered text is compared with jinja2 running on this Python, so every
property is taken from what this Python's str methods and re module do, not
from the Unicode data files.

Usage: gen_unicode_tables.py OUTPUT.cpp
"""
import re
import sys
import unicodedata

from gen_tables import write_source

MAX_CP = 0x10FFFF
PROPERTY_BITS = 12

ID_START = 1 << 0
ID_CONTINUE = 1 << 1
NAME_CHAR = 1 << 2
PRINTABLE = 1 << 3
SPACE = 1 << 4
LOWER = 1 << 5
UPPER = 1 << 6
TITLE = 1 << 7
CASED = 1 << 8
CASE_IGNORABLE = 1 << 9
RE_WORD = 1 << 10
RE_DIGIT = 1 << 11

WORD = re.compile(r"\w")
DIGIT = re.compile(r"\d")


def properties(c):
    flags = 0
    if c.isidentifier():
        flags |= ID_START
    if ("a" + c).isidentifier():
        flags |= ID_CONTINUE
    # jinja2's name pattern: \w plus the identifier characters \w misses
    if WORD.match(c) or flags & ID_CONTINUE:
        flags |= NAME_CHAR
    if WORD.match(c):
        flags |= RE_WORD
    if DIGIT.match(c):
        flags |= RE_DIGIT
    if c.isprintable():
        flags |= PRINTABLE
    if c.isspace():
        flags |= SPACE
    if c.islower():
        flags |= LOWER
    if c.isupper():
        flags |= UPPER
    if unicodedata.category(c) == "Lt":
        flags |= TITLE
    # str.title() lower-cases a letter that follows a cased character
    if (c + "A").title().endswith("a"):
        flags |= CASED
    # a final capital sigma looks back past case-ignorable characters only
    if ("A" + c + "\u03a3").lower().endswith("\u03c2") and not (" " + c + "\u03a3").lower().endswith("\u03c2"):
        flags |= CASE_IGNORABLE
    # str.istitle() of one character is what the engine derives from these flags
    assert c.istitle() == bool(flags & (UPPER | TITLE)), hex(ord(c))
    return flags


def property_runs():
    runs = []
    previous = None
    for cp in range(MAX_CP + 1):
        flags = properties(chr(cp))
        if flags != previous:
            runs.append((cp, flags))
            previous = flags
    return runs


def case_table(mapping):
    """Single code point mappings as (first, last, delta, stride) runs, longer ones apart."""
    runs = []
    specials = []
    for cp in range(MAX_CP + 1):
        mapped = mapping(chr(cp))
        if mapped == chr(cp):
            continue
        if len(mapped) > 1:
            assert len(mapped) <= 3, hex(cp)
            specials.append((cp, [ord(m) for m in mapped]))
            continue
        delta = ord(mapped) - cp
        if runs:
            first, last, run_delta, stride = runs[-1]
            step = cp - last
            if run_delta == delta and (step == stride or (first == last and step in (1, 2))):
                runs[-1] = (first, cp, delta, step)
                continue
        runs.append((cp, cp, delta, 1))
    return runs, specials


def rows(items, per_line):
    lines = []
    for k in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[k:k + per_line]))
    return "\n".join(lines)


def emit_case(name, runs, specials):
    out = [f"constexpr CaseRun k{name}Runs[] = {{"]
    out.append(rows([f"{{0x{f:X}, 0x{l:X}, {d}, {s}}}," for f, l, d, s in runs], 4))
    out.append("};")
    if specials:
        out.append(f"constexpr CaseSpecial k{name}Specials[] = {{")
        items = []
        for cp, to in specials:
            to = to + [0] * (3 - len(to))
            items.append(f"{{0x{cp:X}, {{{', '.join(f'0x{t:X}' for t in to)}}}}},")
        out.append(rows(items, 3))
        out.append("};")
        table = f"{{k{name}Runs, k{name}Specials}}"
    else:
        table = f"{{k{name}Runs, {{}}}}"
    return "\n".join(out), table


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    output = sys.argv[1]
    runs = property_runs()
    assert runs[-1][0] < 1 << (64 - PROPERTY_BITS)
    tables = [
        f"static_assert(kPropertyBits == {PROPERTY_BITS});",
        "",
        "constexpr std::uint64_t kPropertyRuns[] = {",
        rows([f"0x{(cp << PROPERTY_BITS) | flags:X}u," for cp, flags in runs], 6),
        "};",
    ]
    case_tables = []
    for name, mapping in (("Lower", str.lower), ("Upper", str.upper), ("Title", str.title)):
        text, table = emit_case(name, *case_table(mapping))
        tables += ["", text]
        case_tables.append(table)
    write_source(output, "gen_unicode_tables.py", "jinja/JinjaUnicode.h", "jinja::unicode", tables, [
        ("std::span<const std::uint64_t> propertyRuns()", ["return kPropertyRuns;"]),
        ("const CaseTable &caseTable(CaseMapping mapping)", [
            f"static constexpr CaseTable tables[] = {{{', '.join(case_tables)}}};",
            "return tables[static_cast<int>(mapping)];",
        ]),
    ], origin=f" (Unicode {unicodedata.unidata_version})")

if __name__ == "__main__":
    main()
