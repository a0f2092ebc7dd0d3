#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The byte level of the catalog reader: scans of raw JSON text that need no parser.
namespace CatalogText {

// Nesting past this fails the whole document; within it, a value nests as deep as it likes and only
// what reads it decides.
inline constexpr int documentDepth = 1024;

// The error of a document nested past documentDepth.
std::string tooDeepMessage();

// Where the first byte of the eight at `p` that is `a` or `b` stands among them; 8 when none is.
int firstOfEight(const char *p, char a, char b);

// Where the first quote or backslash from `p` on stands. Reads eight bytes at a time, which the
// parser's padding after the text allows anywhere inside it.
const char *quoteOrBackslash(const char *p);

// Where the next '<' or backslash stands from `from` on, or npos.
std::size_t nextMark(std::string_view text, std::size_t from);

bool isAscii(std::string_view text);

// The characters of a JSON string, from just past its opening quote, with its escapes undone into
// `out` (UTF-8). An escaped surrogate without its other half becomes U+FFFD. False when the text is no
// JSON string (a bad escape, a control character, no closing quote before `end`).
bool unescape(const char *afterQuote, const char *end, std::string &out);

// What a scan of one raw JSON value found.
struct Scan {
    bool json = false;    // exactly one value, with blanks around it at most
    bool tooDeep = false; // nested past the limit given; `json` is then false
    int depth = 0;        // the deepest nesting of arrays and objects inside it, itself counted
};

// Checks that `text` is one JSON value, without recursion and without reading anything into memory:
// numbers of any size, any escape (lone surrogates too). UTF-8 is not checked: the parser has done so.
Scan scanValue(std::string_view text, int depthLimit);

} // namespace CatalogText
