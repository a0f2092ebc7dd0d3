/*
 * Turns template source into a flat token list in one left-to-right scan. tokenize() normalizes
 * line endings, then a Lexer walks the text with a state stack: plain text at the root, plus one
 * pushed state while inside a comment, block, variable or raw section. The number and raw-tag
 * matchers report a length or end position without moving the scan; the caller advances by what
 * they return. A lexing failure is thrown as TemplateError and caught in run(), which stores it as
 * the last token, so the tokens before it survive.
 */
#include "jinja/JinjaLexer.h"

#include "jinja/JinjaText.h"
#include "jinja/JinjaValue.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

namespace jinja {

// Declared ahead of the unnamed namespace because Lexer::emit() calls it, while its definition
// further down needs operatorNames() from inside that namespace.
std::string tokenTypeName(const Token &t);

namespace {

// Maps operator text to its type name. Each operator that lexTagToken() emits needs an entry here:
// tokenTypeName() looks it up with at(), which throws std::out_of_range for a missing key, and
// run() does not catch that.
const std::map<std::string, std::string> &operatorNames()
{
    static const std::map<std::string, std::string> names = {
        {"+", "add"},    {"-", "sub"},      {"/", "div"},      {"//", "floordiv"}, {"*", "mul"},    {"%", "mod"},
        {"**", "pow"},   {"~", "tilde"},    {"[", "lbracket"}, {"]", "rbracket"},  {"(", "lparen"}, {")", "rparen"},
        {"{", "lbrace"}, {"}", "rbrace"},   {"==", "eq"},      {"!=", "ne"},       {">", "gt"},     {">=", "gteq"},
        {"<", "lt"},     {"<=", "lteq"},    {"=", "assign"},   {".", "dot"},       {":", "colon"},  {"|", "pipe"},
        {",", "comma"},  {";", "semicolon"}};
    return names;
}

// Searches the operator table by value, so "lparen" becomes "(", then tries the readable names. A
// type found in neither table, such as "integer", comes back unchanged.
std::string describeType(const std::string &type)
{
    for (const auto &[op, name] : operatorNames())
        if (name == type)
            return op;
    static const std::map<std::string, std::string> names = {{"block_begin", "begin of statement block"},
                                                             {"block_end", "end of statement block"},
                                                             {"variable_begin", "begin of print statement"},
                                                             {"variable_end", "end of print statement"},
                                                             {"data", "template data / text"},
                                                             {"eof", "end of template"}};
    const auto it = names.find(type);
    return it == names.end() ? type : it->second;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Locale-independent; out-of-range literals become inf or 0.0 as in Python.
double parseFloatLiteral(const std::string &text)
{
    double v = 0;
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars leaves v untouched when the result is out of range, so the sign of the exponent
    // picks the answer: 1e999 gives infinity and 1e-999 gives 0.0.
    if (res.ec == std::errc::result_out_of_range) {
        const std::size_t e = text.find_first_of("eE");
        const bool negExp = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
        return negExp ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return v;
}

// Holds the scan state for one source string. Positions are byte offsets into m_src, which must
// already be normalized, because line counting and newline trimming look for '\n' alone.
class Lexer {
public:
    explicit Lexer(std::string src)
        : m_src(std::move(src))
    {}

    std::vector<Token> run()
    {
        // Failures become data instead of leaving this function. The parser can then report an
        // earlier syntax error first and raise the lexing error when it gets that far.
        try {
            lexAll();
            Token eof;
            eof.type = Tok::Eof;
            // Eof takes the line of the last token, or 1 when the template produced none, so
            // "unexpected end" messages point at the last thing that was read.
            eof.line = m_tokens.empty() ? 1 : m_tokens.back().line;
            eof.type_ = "eof";
            m_tokens.push_back(eof);
        } catch (const TemplateError &e) {
            Token err;
            err.type = Tok::Error;
            err.value = e.message;
            err.line = e.line;
            err.type_ = "error";
            m_tokens.push_back(err);
        }
        // The member is moved out, which makes a Lexer good for a single run.
        return std::move(m_tokens);
    }

private:
    // The stack in lexAll() has Root at the bottom and at most one other state above it, since the
    // tag states are entered from Root and pop back to it.
    enum class State { Root, Comment, Block, Variable, Raw };

    std::string m_src;
    std::vector<Token> m_tokens;
    // Cache for lineAt(): m_lineScanLine is the line number at byte m_lineScanPos.
    std::size_t m_lineScanPos = 0;
    int m_lineScanLine = 1;
    // True when the text about to be scanned begins a line, as it does at the start of the
    // template. stripBefore() needs it for text that holds no newline itself.
    bool m_lineStarting = true;
    // Closing brackets still owed inside the current tag, innermost last. While it is non-empty,
    // lexAll() does not look for the end of the tag.
    std::vector<char> m_balance;

    // Counts newlines from the previous lookup onward, so a run of increasing positions costs one
    // pass over the source. A position before the cached one restarts the count from the top.
    int lineAt(std::size_t pos)
    {
        if (pos < m_lineScanPos) {
            m_lineScanPos = 0;
            m_lineScanLine = 1;
        }
        for (; m_lineScanPos < pos && m_lineScanPos < m_src.size(); ++m_lineScanPos)
            if (m_src[m_lineScanPos] == '\n')
                ++m_lineScanLine;
        return m_lineScanLine;
    }

    [[noreturn]] void fail(const std::string &msg, std::size_t pos) { throw TemplateError(msg, lineAt(pos), true); }

    // pos may equal the source size, where the comparison just fails, but must not exceed it:
    // std::string::compare throws std::out_of_range in that case.
    bool at(std::size_t pos, const char *lit) const
    {
        return m_src.compare(pos, std::char_traits<char>::length(lit), lit) == 0;
    }

    // Length of the Python whitespace run at pos, in bytes.
    std::size_t spaceRun(std::size_t pos) const
    {
        std::size_t p = pos;
        while (p < m_src.size()) {
            // decodeUtf8() moves next past one code point, and p follows once that code point
            // proves to be whitespace, so the run ends on a code point boundary.
            std::size_t next = p;
            if (!isPySpace(decodeUtf8(m_src, next)))
                break;
            p = next;
        }
        return p - pos;
    }

    void emit(Tok type, std::string value, std::size_t pos)
    {
        Token t;
        t.type = type;
        t.value = std::move(value);
        t.line = lineAt(pos);
        // Must come after type and value are set, since the type name of an operator is looked up
        // from its text.
        t.type_ = tokenTypeName(t);
        m_tokens.push_back(std::move(t));
    }

    // Takes the end of the text just consumed and checks whether its last byte was a newline. The
    // end > 0 test keeps the index in range.
    void setLineStarting(std::size_t end) { m_lineStarting = end > 0 && m_src[end - 1] == '\n'; }

    // Whitespace control for the text in front of a tag.
    std::string stripBefore(std::string text, char sign, bool isVariable) const
    {
        // A minus sign removes whitespace across line breaks, for variables too, while the rule
        // below removes at most the indentation of the last line.
        if (sign == '-')
            return pyRStrip(text);
        if (sign != '+' && !isVariable) {
            const std::size_t nl = text.rfind('\n');
            const std::size_t lpos = nl == std::string::npos ? 0 : nl + 1;
            // Without a sign, indentation before a block or comment tag goes if nothing else
            // stands on that line. For "a\n  " lpos is 2 and the result is "a\n". With no newline
            // in text, lpos is 0 and m_lineStarting decides: "  " directly after "}}" stays, but
            // after a block end that swallowed its newline it is dropped.
            if ((lpos > 0 || m_lineStarting) && lpos < text.size()) {
                std::size_t p = lpos;
                bool allSpace = true;
                while (p < text.size() && allSpace)
                    allSpace = isPySpace(decodeUtf8(text, p));
                if (allSpace)
                    text.resize(lpos);
            }
        }
        return text;
    }

    // Returns '\0' for no sign, which callers test as false. The sign directly after the opening
    // braces belongs to the tag, so "{{-1}}" strips the text before it and yields the integer 1,
    // whereas "{{ -1 }}" keeps the minus as an operator.
    static char signAt(const std::string &s, std::size_t pos)
    {
        return pos < s.size() && (s[pos] == '-' || s[pos] == '+') ? s[pos] : '\0';
    }

    // `{%` sign? \s* raw \s* (-%}\s* | %}) at pos; returns the end or npos.
    std::size_t matchRawBegin(std::size_t pos) const
    {
        std::size_t p = pos + 2;
        if (signAt(m_src, p))
            ++p;
        p += spaceRun(p);
        // There is no word boundary test: for "{% rawfoo %}" the match fails below because "foo"
        // stands where the tag end should be, and the tag is then lexed as an ordinary block.
        if (!at(p, "raw"))
            return std::string::npos;
        p += 3;
        p += spaceRun(p);
        if (at(p, "-%}"))
            return p + 3 + spaceRun(p + 3);
        // Unlike a block end, a plain raw opening keeps the newline that follows it, so the
        // newline becomes part of the raw text.
        if (at(p, "%}"))
            return p + 2;
        return std::string::npos;
    }

    // `{%` sign? \s* endraw \s* (+%} | -%}\s* | %}\n?) at pos; returns the end or npos.
    std::size_t matchRawEnd(std::size_t pos) const
    {
        // The raw state calls this at each position, so most calls end here.
        if (!at(pos, "{%"))
            return std::string::npos;
        std::size_t p = pos + 2;
        if (signAt(m_src, p))
            ++p;
        p += spaceRun(p);
        if (!at(p, "endraw"))
            return std::string::npos;
        p += 6;
        p += spaceRun(p);
        if (at(p, "+%}"))
            return p + 3;
        if (at(p, "-%}"))
            return p + 3 + spaceRun(p + 3);
        if (at(p, "%}"))
            return p + 2 + (at(p + 2, "\n") ? 1 : 0);
        return std::string::npos;
    }

    // Main loop. Each pass handles the state on top of the stack: it consumes up to a boundary and
    // moves pos, or returns at the end of input. Comment and raw tags leave no tokens of their
    // own; raw content comes out as Data.
    void lexAll()
    {
        std::vector<State> stack{State::Root};
        std::size_t pos = 0;
        const std::size_t len = m_src.size();
        while (true) {
            const State state = stack.back();
            if (state == State::Root) {
                std::size_t p = pos;
                State next = State::Root;
                std::size_t tagEnd = 0;
                // Finds the first "{%", "{{" or "{#" from pos. The bound p + 1 < len lets the
                // second character be read without a check, and a lone "{" stays in the text. In
                // "{{{" the first two braces open the variable and the third starts a dict.
                for (; p + 1 < len; ++p) {
                    if (m_src[p] != '{')
                        continue;
                    const char c = m_src[p + 1];
                    if (c == '%') {
                        const std::size_t rawEnd = matchRawBegin(p);
                        if (rawEnd != std::string::npos) {
                            next = State::Raw;
                            tagEnd = rawEnd;
                        } else {
                            next = State::Block;
                        }
                        break;
                    }
                    if (c == '{') {
                        next = State::Variable;
                        break;
                    }
                    if (c == '#') {
                        next = State::Comment;
                        break;
                    }
                }
                if (next == State::Root) {
                    if (pos < len)
                        emit(Tok::Data, m_src.substr(pos), pos);
                    return;
                }
                const char sign = signAt(m_src, p + 2);
                // matchRawBegin() has already stepped over the whole raw tag, sign included. The
                // other tags end after two characters plus an optional sign.
                if (next != State::Raw)
                    tagEnd = p + 2 + (sign ? 1 : 0);
                // Must run before setLineStarting() below, because it needs the flag as it stood
                // at the start of this text.
                std::string text = stripBefore(m_src.substr(pos, p - pos), sign, next == State::Variable);
                if (!text.empty())
                    emit(Tok::Data, std::move(text), pos);
                if (next == State::Block)
                    emit(Tok::BlockBegin, "", p);
                else if (next == State::Variable)
                    emit(Tok::VariableBegin, "", p);
                setLineStarting(tagEnd);
                pos = tagEnd;
                stack.push_back(next);
            } else if (state == State::Comment) {
                std::size_t p = pos;
                std::size_t end = std::string::npos;
                for (; p < len; ++p) {
                    // The signed endings are tested at the sign itself, one character before the
                    // scan would see "#}". Plain "#}" also takes one following newline, "+#}"
                    // keeps it, and "-#}" takes the whole whitespace run.
                    if (at(p, "+#}")) {
                        end = p + 3;
                    } else if (at(p, "-#}")) {
                        end = p + 3 + spaceRun(p + 3);
                    } else if (at(p, "#}")) {
                        end = p + 2 + (at(p + 2, "\n") ? 1 : 0);
                    }
                    if (end != std::string::npos)
                        break;
                }
                if (end == std::string::npos) {
                    // A template that stops directly after the opening tag has pos == len and ends
                    // without an error; any content after the opening makes the missing end an
                    // error.
                    if (pos < len)
                        fail("Missing end of comment tag", pos);
                    return;
                }
                setLineStarting(end);
                pos = end;
                stack.pop_back();
            } else if (state == State::Raw) {
                std::size_t p = pos;
                std::size_t end = std::string::npos;
                for (; p < len; ++p)
                    if ((end = matchRawEnd(p)) != std::string::npos)
                        break;
                if (end == std::string::npos) {
                    if (pos < len)
                        fail("Missing end of raw directive", pos);
                    return;
                }
                // The sign of the endraw tag sits two bytes after p and controls the whitespace at
                // the end of the raw text.
                std::string text = stripBefore(m_src.substr(pos, p - pos), signAt(m_src, p + 2), false);
                if (!text.empty())
                    emit(Tok::Data, std::move(text), pos);
                setLineStarting(end);
                pos = end;
                stack.pop_back();
            } else {
                // Input that ends inside a tag is no lexing error. The list gets its Eof, and the
                // parser reports what it was expecting.
                if (pos >= len)
                    return;
                const bool isBlock = state == State::Block;
                // Tag ends count only outside brackets. In "{{ {'a': {}} }}" the first "}}" closes
                // two dicts, and the second one, met with m_balance empty, closes the variable.
                if (m_balance.empty()) {
                    std::size_t end = std::string::npos;
                    if (isBlock) {
                        if (at(pos, "+%}"))
                            end = pos + 3;
                        else if (at(pos, "-%}"))
                            end = pos + 3 + spaceRun(pos + 3);
                        else if (at(pos, "%}"))
                            end = pos + 2 + (at(pos + 2, "\n") ? 1 : 0);
                    } else {
                        if (at(pos, "-}}"))
                            end = pos + 3 + spaceRun(pos + 3);
                        else if (at(pos, "}}"))
                            end = pos + 2;
                    }
                    if (end != std::string::npos) {
                        // The signed forms are matched before lexTagToken() runs, otherwise the
                        // sign would come out as an operator.
                        emit(isBlock ? Tok::BlockEnd : Tok::VariableEnd, "", pos);
                        setLineStarting(end);
                        pos = end;
                        stack.pop_back();
                        continue;
                    }
                }
                pos = lexTagToken(pos);
            }
        }
    }

    // Digits separated by single underscores: (\d+_)*\d+
    std::size_t digitRun(std::size_t pos) const
    {
        std::size_t p = pos;
        if (p >= m_src.size() || !isDigit(m_src[p]))
            return 0;
        while (true) {
            while (p < m_src.size() && isDigit(m_src[p]))
                ++p;
            // An underscore is taken only with a digit behind it: "1_000" gives 5, while "1_" and
            // "1__0" give 1.
            if (p + 1 < m_src.size() && m_src[p] == '_' && isDigit(m_src[p + 1]))
                ++p;
            else
                break;
        }
        return p - pos;
    }

    std::size_t matchFloat(std::size_t pos) const
    {
        // A number right after a dot is a subscript, not a float, so "x.1.2" lexes as x, dot, 1,
        // dot, 2.
        if (pos > 0 && m_src[pos - 1] == '.')
            return 0;
        const std::size_t intLen = digitRun(pos);
        if (!intLen)
            return 0;
        const std::size_t afterInt = pos + intLen;
        auto exponentAt = [&](std::size_t p) -> std::size_t {
            if (p >= m_src.size() || (m_src[p] != 'e' && m_src[p] != 'E'))
                return 0;
            std::size_t q = p + 1;
            if (q < m_src.size() && (m_src[q] == '+' || m_src[q] == '-'))
                ++q;
            const std::size_t d = digitRun(q);
            return d ? q + d - p : 0;
        };
        std::size_t fracLen = 0;
        if (afterInt < m_src.size() && m_src[afterInt] == '.') {
            const std::size_t d = digitRun(afterInt + 1);
            if (d)
                fracLen = 1 + d;
        }
        // Traced for "1.5e3": intLen 1, fracLen 2 and exponent 2 give 5. "1e5" has no fraction and
        // takes the next branch with 1 + 2. "1." returns 0, leaving the integer 1 and a dot.
        if (fracLen) {
            if (const std::size_t e = exponentAt(afterInt + fracLen))
                return intLen + fracLen + e;
        }
        if (const std::size_t e = exponentAt(afterInt))
            return intLen + e;
        return fracLen ? intLen + fracLen : 0;
    }

    std::size_t matchInteger(std::size_t pos) const
    {
        // Measures a literal such as 0xFF, where OR with 0x20 folds the letter to lower case. At
        // least one valid digit is required: "0x" alone gives 0 here and falls through to the
        // decimal rule, which takes just the "0".
        auto prefixed = [&](char lower, auto isValid) -> std::size_t {
            if (!(m_src[pos] == '0' && pos + 1 < m_src.size() && (m_src[pos + 1] | 0x20) == lower))
                return 0;
            std::size_t p = pos + 2;
            std::size_t count = 0;
            while (true) {
                std::size_t q = p;
                if (q < m_src.size() && m_src[q] == '_')
                    ++q;
                if (q < m_src.size() && isValid(m_src[q])) {
                    p = q + 1;
                    ++count;
                } else {
                    break;
                }
            }
            return count ? p - pos : 0;
        };
        if (pos >= m_src.size() || !isDigit(m_src[pos]))
            return 0;
        if (auto n = prefixed('b', [](char c) { return c == '0' || c == '1'; }))
            return n;
        if (auto n = prefixed('o', [](char c) { return c >= '0' && c <= '7'; }))
            return n;
        if (auto n = prefixed('x', [](char c) { return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }))
            return n;
        const bool zero = m_src[pos] == '0';
        std::size_t p = pos + 1;
        while (true) {
            std::size_t q = p;
            if (q < m_src.size() && m_src[q] == '_')
                ++q;
            // A literal that starts with 0 continues with zeros only, so "00" is one integer but
            // "012" becomes the two tokens 0 and 12.
            if (q < m_src.size() && (zero ? m_src[q] == '0' : isDigit(m_src[q])))
                p = q + 1;
            else
                break;
        }
        return p - pos;
    }

    // Expects text measured by matchInteger(). On overflow it sets ok to false and returns 0.
    static std::int64_t parseIntLiteral(const std::string &text, bool &ok)
    {
        std::string digits;
        for (char c : text)
            if (c != '_')
                digits += c;
        int base = 10;
        std::size_t start = 0;
        if (digits.size() > 1 && digits[0] == '0' && !isDigit(digits[1])) {
            const char p = static_cast<char>(digits[1] | 0x20);
            base = p == 'b' ? 2 : p == 'o' ? 8 : 16;
            start = 2;
        }
        std::uint64_t v = 0;
        ok = true;
        for (std::size_t k = start; k < digits.size(); ++k) {
            const char c = static_cast<char>(digits[k] | 0x20);
            const int d = isDigit(digits[k]) ? digits[k] - '0' : c - 'a' + 10;
            // Tests before multiplying, so v cannot wrap. With 9223372036854775807 the last step
            // compares 922337203685477580 with (max - 7) / 10, which is equal, and passes; a final
            // 8 lowers the limit to 922337203685477579 and fails.
            if (v > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - d) / base) {
                ok = false;
                return 0;
            }
            v = v * base + d;
        }
        return static_cast<std::int64_t>(v);
    }

    // raw is the text between the quotes and pos is the opening quote, so an escape error in a
    // multi-line string reports the line where the string starts. Working on code points lets an
    // escape take a non-ASCII character whole.
    std::string decodeString(const std::string &raw, std::size_t pos)
    {
        std::string out;
        const std::u32string u = toU32(raw);
        auto hexValue = [&](std::size_t from, std::size_t count, std::uint32_t &v) {
            if (from + count > u.size())
                return false;
            v = 0;
            for (std::size_t k = from; k < from + count; ++k) {
                const char32_t c = u[k];
                int d = 0;
                if (c >= '0' && c <= '9')
                    d = static_cast<int>(c - '0');
                else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                    d = static_cast<int>((c | 0x20) - 'a' + 10);
                else
                    return false;
                v = v * 16 + d;
            }
            return true;
        };
        for (std::size_t k = 0; k < u.size(); ++k) {
            if (u[k] != '\\') {
                appendUtf8(out, u[k]);
                continue;
            }
            // In range because lexTagToken() closes a string only after consuming the character
            // behind each backslash, so raw cannot end in a lone one.
            const char32_t n = u[++k];
            std::uint32_t v = 0;
            char buf[16];
            // A backslash before é (0xE9) therefore yields the four characters \xe9, not the
            // letter.
            if (n >= 0x80) {
                // the reference escapes non-ASCII text before decoding escapes
                if (n < 0x100)
                    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(n));
                else if (n < 0x10000)
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(n));
                else
                    std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(n));
                out += buf;
                continue;
            }
            switch (n) {
            // A backslash at the end of a line joins the lines: both characters vanish.
            case '\n':
                break;
            case '\\':
                out += '\\';
                break;
            case '\'':
                out += '\'';
                break;
            case '"':
                out += '"';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case 'x':
                if (!hexValue(k + 1, 2, v))
                    fail("truncated \\xXX escape", pos);
                // The two digits name a code point, not a byte, so \xe9 is stored as the UTF-8
                // form of é.
                appendUtf8(out, v);
                k += 2;
                break;
            case 'u':
                if (!hexValue(k + 1, 4, v))
                    fail("truncated \\uXXXX escape", pos);
                appendUtf8(out, v);
                k += 4;
                break;
            case 'U':
                if (!hexValue(k + 1, 8, v))
                    fail("truncated \\UXXXXXXXX escape", pos);
                if (v > 0x10FFFF)
                    fail("illegal Unicode character", pos);
                appendUtf8(out, v);
                k += 8;
                break;
            case 'N':
                fail("named Unicode escapes are not supported", pos);
            default:
                // Takes up to three octal digits: \101 gives 65, the letter A. Any other unknown
                // escape keeps its backslash, so \d stays \d.
                if (n >= '0' && n <= '7') {
                    v = n - '0';
                    for (int d = 0; d < 2 && k + 1 < u.size() && u[k + 1] >= '0' && u[k + 1] <= '7'; ++d)
                        v = v * 8 + (u[++k] - '0');
                    appendUtf8(out, v);
                } else {
                    out += '\\';
                    appendUtf8(out, n);
                }
            }
        }
        return out;
    }

    // Consumes one token or one whitespace run at pos and returns the position after it. pos must
    // be inside the source. The order of attempts matters: floats before integers, or "1.5" would
    // split, and two-character operators before single ones.
    std::size_t lexTagToken(std::size_t pos)
    {
        if (const std::size_t n = spaceRun(pos)) {
            setLineStarting(pos + n);
            return pos + n;
        }
        if (const std::size_t n = matchFloat(pos)) {
            std::string text;
            for (char c : m_src.substr(pos, n))
                if (c != '_')
                    text += c;
            emit(Tok::Float, m_src.substr(pos, n), pos);
            m_tokens.back().floatValue = parseFloatLiteral(text);
            setLineStarting(pos + n);
            return pos + n;
        }
        if (const std::size_t n = matchInteger(pos)) {
            bool ok = true;
            const std::int64_t v = parseIntLiteral(m_src.substr(pos, n), ok);
            // an empty value marks a literal beyond 64 bits; it fails only when evaluated
            emit(Tok::Integer, ok ? m_src.substr(pos, n) : std::string(), pos);
            m_tokens.back().intValue = v;
            setLineStarting(pos + n);
            return pos + n;
        }
        {
            std::size_t p = pos;
            while (p < m_src.size()) {
                std::size_t next = p;
                if (!isNameChar(decodeUtf8(m_src, next)))
                    break;
                p = next;
            }
            if (p > pos) {
                std::string name = m_src.substr(pos, p - pos);
                // The run is gathered first and judged as a whole, so a bad name raises an error
                // instead of being cut into a valid part and a rest.
                if (!isPyIdentifier(name))
                    fail("Invalid character in identifier", pos);
                emit(Tok::Name, std::move(name), pos);
                setLineStarting(p);
                return p;
            }
        }
        const char c = m_src[pos];
        if (c == '\'' || c == '"') {
            // '([^'\\]*(?:\\.[^'\\]*)*)': a backslash takes the next code point with it
            std::size_t q = pos + 1;
            bool closed = false;
            while (q < m_src.size()) {
                if (m_src[q] == c) {
                    closed = true;
                    break;
                }
                // Steps onto the escaped character, which decodeUtf8() then skips, so an escaped
                // quote does not close the string.
                if (m_src[q] == '\\' && ++q >= m_src.size())
                    break;
                decodeUtf8(m_src, q);
            }
            // An unclosed string falls through to the end of the function, where its opening quote
            // is reported as an unexpected character.
            if (closed) {
                std::string value = decodeString(m_src.substr(pos + 1, q - pos - 1), pos);
                emit(Tok::String, std::move(value), pos);
                setLineStarting(q + 1);
                return q + 1;
            }
        }
        for (const char *op : {"//", "**", "==", "!=", ">=", "<="}) {
            if (at(pos, op)) {
                emit(Tok::Operator, op, pos);
                setLineStarting(pos + 2);
                return pos + 2;
            }
        }
        static const std::string singles = "+-/*%~[](){}><=.:|,;";
        if (singles.find(c) != std::string::npos) {
            if (c == '{' || c == '(' || c == '[') {
                // Pushes the closer that is owed, so checking a later bracket is a plain
                // comparison: "(]" fails with "unexpected ']', expected ')'".
                m_balance.push_back(c == '{' ? '}' : c == '(' ? ')' : ']');
            } else if (c == '}' || c == ')' || c == ']') {
                if (m_balance.empty())
                    fail(std::string("unexpected '") + c + "'", pos);
                const char expected = m_balance.back();
                m_balance.pop_back();
                if (expected != c)
                    fail(std::string("unexpected '") + c + "', expected '" + expected + "'", pos);
            }
            emit(Tok::Operator, std::string(1, c), pos);
            setLineStarting(pos + 1);
            return pos + 1;
        }
        // Reports a whole code point, and its offset in code points instead of bytes, so text with
        // non-ASCII characters before it still gives a usable position.
        std::size_t next = pos;
        decodeUtf8(m_src, next);
        fail("unexpected char " + pyStrRepr(m_src.substr(pos, next - pos)) + " at " +
                 std::to_string(codePointCount(m_src.substr(0, pos))),
             pos);
    }
};

// Turns "\r\n" and a lone "\r" into "\n", then drops one trailing newline: "a\n\n" becomes "a\n".
// Token lines and error offsets refer to this text.
std::string normalize(const std::string &source)
{
    std::string out;
    out.reserve(source.size());
    for (std::size_t k = 0; k < source.size(); ++k) {
        if (source[k] == '\r') {
            out += '\n';
            if (k + 1 < source.size() && source[k + 1] == '\n')
                ++k;
        } else {
            out += source[k];
        }
    }
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

}

// For Operator the result depends on t.value, which must be a key of operatorNames(); the other
// types map directly.
std::string tokenTypeName(const Token &t)
{
    switch (t.type) {
    case Tok::Data:
        return "data";
    case Tok::VariableBegin:
        return "variable_begin";
    case Tok::VariableEnd:
        return "variable_end";
    case Tok::BlockBegin:
        return "block_begin";
    case Tok::BlockEnd:
        return "block_end";
    case Tok::Name:
        return "name";
    case Tok::String:
        return "string";
    case Tok::Integer:
        return "integer";
    case Tok::Float:
        return "float";
    case Tok::Operator:
        return operatorNames().at(t.value);
    case Tok::Eof:
        return "eof";
    case Tok::Error:
        return "error";
    }
    return "eof";
}

// A name describes itself, so a message reads "got 'foo'" instead of "got 'name'"; an operator
// shows its symbol.
std::string Token::describe() const
{
    if (type == Tok::Name)
        return value;
    return describeType(typeName());
}

// "name:endfor" gives "endfor". For another type with a value, the value is dropped and the type
// alone is described.
std::string describeTokenExpr(const std::string &expr)
{
    const std::size_t colon = expr.find(':');
    if (colon != std::string::npos) {
        if (expr.compare(0, colon, "name") == 0)
            return expr.substr(colon + 1);
        return describeType(expr.substr(0, colon));
    }
    return describeType(expr);
}

std::vector<Token> tokenize(const std::string &source)
{
    return Lexer(normalize(source)).run();
}

}
