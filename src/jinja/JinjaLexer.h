#pragma once

// Splits a template into tokens. Whitespace control follows the
// trim_blocks + lstrip_blocks environment of the reference implementation.

#include <cstdint>
#include <string>
#include <vector>

namespace jinja {

enum class Tok : std::uint8_t {
    Data,
    VariableBegin,
    VariableEnd,
    BlockBegin,
    BlockEnd,
    Name,
    String,
    Integer,
    Float,
    Operator,
    Eof,
    Error, // a lexing failure, raised when the parser reaches it
};

struct Token {
    Tok type = Tok::Eof;
    std::string value; // data text, name, decoded string, operator text, error message
    int line = 1;
    std::int64_t intValue = 0;
    double floatValue = 0;

    std::string type_; // typeName(), computed once by the lexer

    // The token type as the reference names it ("name", "add", "lparen", ...).
    const std::string &typeName() const { return type_; }
    // describe_token(): the value for names, else a readable type.
    std::string describe() const;
};

// Tokenizes the whole template. When lexing fails, the list ends with an
// Error token at the point of failure; otherwise it ends with Eof.
std::vector<Token> tokenize(const std::string &source);

// Describes a token expression such as "name:endfor" or "block_end".
std::string describeTokenExpr(const std::string &expr);

}
