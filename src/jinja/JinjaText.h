#pragma once

// UTF-8 text helpers with Python's notion of characters (code points),
// whitespace and case.

#include <cstddef>
#include <string>
#include <vector>

namespace jinja {

// Decodes the code point at `pos` and advances `pos`; a malformed byte is taken
// as one character of its own value so that no input can stall the caller.
char32_t decodeUtf8(const std::string &s, std::size_t &pos);
void appendUtf8(std::string &out, char32_t cp);
std::u32string toU32(const std::string &s);
std::string fromU32(const std::u32string &s);
std::size_t codePointCount(const std::string &s);

// Characters of a name token: \w or what str.isidentifier() takes after the first.
bool isNameChar(char32_t cp);
// str.isidentifier()
bool isPyIdentifier(const std::string &s);

// str.isspace() of one character.
bool isPySpace(char32_t cp);
// str.isprintable() of one character.
bool isPyPrintable(char32_t cp);
// The re module's \w and \d of one character.
bool isReWord(char32_t cp);
bool isReDigit(char32_t cp);

// str.splitlines(keepends) on code points.
std::vector<std::u32string> pySplitLines(const std::u32string &s, bool keepEnds);

std::string pyRStrip(const std::string &s);
// str.strip()/lstrip()/rstrip() with optional character set (whitespace when null).
std::string pyStrip(const std::string &s, const std::string *chars, bool left, bool right);

std::string pyLower(const std::string &s);
std::string pyUpper(const std::string &s);
std::string pyCapitalize(const std::string &s);
// The `title` filter: words start after runs of '-', whitespace, '(', '{', '[' or '<'.
std::string pyTitleFilter(const std::string &s);
// str.title(): a cased character after an uncased one starts a word.
std::string pyStrTitle(const std::string &s);
bool pyIsLower(const std::string &s);
bool pyIsUpper(const std::string &s);

}
