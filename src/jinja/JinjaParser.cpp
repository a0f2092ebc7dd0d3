#include "jinja/JinjaParser.h"

#include <algorithm>
#include <set>

namespace jinja {

namespace {

// Limits the height of the finished tree. The recursion limit in DepthGuard does not cover this: a
// chain like a + b + c is parsed in a loop, yet each operator adds a level to the tree.
constexpr int kMaxAstDepth = 400;

// Decides between two errors in parseStatement(): a listed tag without a branch there, such as
// "macro", is "not supported", while anything else is an unknown tag.
const std::set<std::string> kStatementKeywords = {"for",     "if",   "block",  "extends", "print", "macro",
                                                  "include", "from", "import", "set",     "with",  "autoescape"};
const std::set<std::string> kCompareOperators = {"eq", "ne", "lt", "lteq", "gt", "gteq"};

using EndTokens = std::vector<std::string>;

// Matches a type such as "comma", or a type and exact value such as "name:endfor". The plain type
// name is tried first, so "name" accepts any name token.
bool testToken(const Token &t, const std::string &expr)
{
    const std::string type = t.typeName();
    if (type == expr)
        return true;
    const std::size_t colon = expr.find(':');
    if (colon == std::string::npos)
        return false;
    return expr.compare(0, colon, type) == 0 && expr.compare(colon + 1, std::string::npos, t.value) == 0 &&
           expr.size() - colon - 1 == t.value.size();
}

bool testAny(const Token &t, const EndTokens &exprs)
{
    return std::any_of(exprs.begin(), exprs.end(), [&](const std::string &e) { return testToken(t, e); });
}

// Greatest depth among the direct children, 0 if there are none. The single links may be null, but
// elements of items and kwargs are dereferenced unchecked, so a node must not put nulls there.
int childDepth(const Expr &e)
{
    int d = 0;
    for (const Expr *c :
         {e.node.get(), e.arg.get(), e.test.get(), e.expr1.get(), e.expr2.get(), e.dynArgs.get(), e.dynKwargs.get()})
        if (c)
            d = std::max(d, c->depth);
    for (const auto &c : e.items)
        d = std::max(d, c->depth);
    for (const auto &kw : e.kwargs)
        d = std::max(d, kw.second->depth);
    return d;
}

class Parser {
public:
    explicit Parser(const std::string &source)
        : m_tokens(tokenize(source))
    {
        // tokenize() ends its list with Eof or Error, so front() exists. next() checks for an
        // Error when stepping onto it, which leaves the very first token to be checked here.
        if (m_tokens.front().type == Tok::Error)
            throw TemplateError(m_tokens.front().value, m_tokens.front().line, true);
    }

    Template parse()
    {
        Template t;
        t.body = subparse(nullptr);
        return t;
    }

private:
    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    // Names of the statements being parsed, outermost first; the last one is quoted in messages as
    // the innermost open block.
    std::vector<std::string> m_tagStack;
    // The end tags each open body is waiting for, innermost last. Used for error messages; the
    // real matching is done against the argument of subparse().
    std::vector<EndTokens> m_endTokenStack;
    int m_blockDepth = 0;
    int m_exprDepth = 0;

    // --- token stream ---
    const Token &current() const { return m_tokens[m_pos]; }

    // Returns the current token and steps on. Eof is not passed, so the cursor stays in range, and
    // stepping onto an Error token throws. The current token is therefore never an Error, and
    // callers need no test for it.
    Token next()
    {
        Token rv = m_tokens[m_pos];
        if (m_tokens[m_pos].type != Tok::Eof) {
            ++m_pos;
            if (m_tokens[m_pos].type == Tok::Error)
                throw TemplateError(m_tokens[m_pos].value, m_tokens[m_pos].line, true);
        }
        return rv;
    }

    // One token of lookahead without moving. The index is valid because a current token other than
    // Eof has at least the closing Eof or Error behind it.
    const Token &look() const
    {
        if (m_tokens[m_pos].type == Tok::Eof)
            return m_tokens[m_pos];
        const Token &t = m_tokens[m_pos + 1];
        if (t.type == Tok::Error)
            throw TemplateError(t.value, t.line, true);
        return t;
    }

    bool skipIf(const std::string &expr)
    {
        if (!testToken(current(), expr))
            return false;
        next();
        return true;
    }

    // Consumes a required token and returns it. Running out of input gets its own message, since
    // describing Eof as a wrong token would be less clear.
    Token expect(const std::string &expr)
    {
        if (!testToken(current(), expr)) {
            const std::string what = describeTokenExpr(expr);
            if (current().type == Tok::Eof)
                fail("unexpected end of template, expected " + pyStrRepr(what) + ".", current().line);
            fail("expected token " + pyStrRepr(what) + ", got " + pyStrRepr(current().describe()), current().line);
        }
        return next();
    }

    [[noreturn]] void fail(const std::string &msg, int line) const { throw TemplateError(msg, line, true); }
    [[noreturn]] void fail(const std::string &msg) const { fail(msg, current().line); }

    // Builds the message for an unknown tag, or for a premature end when name is null. With "{%
    // for x in y %}{% if x %}{% endfor %}" the awaited tags are elif, else and endif, but endfor
    // is in the expected set through the outer loop, so the message suggests a nesting mistake and
    // names "if" as the innermost block.
    [[noreturn]] void failUtEof(const std::string *name, const std::vector<EndTokens> &stack, int line)
    {
        std::set<std::string> expected;
        for (const auto &exprs : stack)
            for (const auto &e : exprs)
                expected.insert(describeTokenExpr(e));
        std::string looking;
        if (!stack.empty())
            for (const auto &e : stack.back())
                looking += (looking.empty() ? "" : " or ") + pyStrRepr(describeTokenExpr(e));
        std::string message =
            name ? "Encountered unknown tag " + pyStrRepr(*name) + "." : "Unexpected end of template.";
        if (!looking.empty()) {
            if (name && expected.count(*name))
                message +=
                    " You probably made a nesting mistake. Jinja is expecting this tag, but currently looking for " +
                    looking + ".";
            else
                message += " Jinja was looking for the following tags: " + looking + ".";
        }
        if (!m_tagStack.empty())
            message += " The innermost block that needs to be closed is " + pyStrRepr(m_tagStack.back()) + ".";
        fail(message, line);
    }

    [[noreturn]] void failEof(const EndTokens &endTokens, int line)
    {
        // subparse() has already popped its entry when it returns at Eof, so the end tags are put
        // back on a copy for the message.
        auto stack = m_endTokenStack;
        stack.push_back(endTokens);
        failUtEof(nullptr, stack, line);
    }

    ExprPtr make(Expr::Kind k, int line) { return std::make_unique<Expr>(k, line); }

    // Call this once the children are attached: the depth is taken from them at this moment.
    // Leaves such as names and constants skip it and keep the depth Expr starts with.
    ExprPtr finish(ExprPtr e)
    {
        e->depth = childDepth(*e) + 1;
        if (e->depth > kMaxAstDepth)
            fail("expression nested too deeply", e->line);
        return e;
    }

    // --- statements ---
    StmtList subparse(const EndTokens *endTokens)
    {
        StmtList body;
        std::vector<ExprPtr> data;
        int dataLine = 0;
        if (endTokens)
            m_endTokenStack.push_back(*endTokens);
        // Wraps the collected text and expressions in one Output statement, so "a{{ b }}c" becomes
        // a single statement with three nodes. It has to run before a block tag is handled, or
        // output would land after the statement it precedes.
        auto flush = [&]() {
            if (data.empty())
                return;
            auto out = std::make_unique<Stmt>(Stmt::Kind::Output, dataLine);
            out->nodes = std::move(data);
            data.clear();
            body.push_back(std::move(out));
        };
        auto add = [&](ExprPtr e) {
            if (data.empty())
                dataLine = e->line;
            data.push_back(std::move(e));
        };
        while (current().type != Tok::Eof) {
            const Token &tok = current();
            if (tok.type == Tok::Data) {
                auto d = make(Expr::Kind::TemplateData, tok.line);
                d->value = Value::str(tok.value);
                add(std::move(d));
                next();
            } else if (tok.type == Tok::VariableBegin) {
                next();
                // The tuple form lets "{{ a, b }}" print a tuple. An empty "{{ }}" is rejected
                // inside parseTuple().
                add(parseTuple(false, true, nullptr, false));
                expect("variable_end");
            } else if (tok.type == Tok::BlockBegin) {
                flush();
                next();
                if (endTokens && testAny(current(), *endTokens)) {
                    m_endTokenStack.pop_back();
                    return body;
                }
                // The statement parser stops before the "%}" of its last tag, whether that is the
                // opening tag or an end tag, so this one expect covers both.
                body.push_back(parseStatement());
                expect("block_end");
            } else {
                fail("internal parsing error");
            }
        }
        flush();
        if (endTokens)
            m_endTokenStack.pop_back();
        return body;
    }

    StmtPtr parseStatement()
    {
        const Token token = current();
        if (token.type != Tok::Name)
            fail("tag name expected", token.line);
        if (++m_blockDepth > kMaxBlockDepth)
            fail("template nested too deeply", token.line);
        m_tagStack.push_back(token.value);
        StmtPtr rv;
        const std::string &tag = token.value;
        if (tag == "for")
            rv = parseFor();
        else if (tag == "if")
            rv = parseIf();
        else if (tag == "set")
            rv = parseSet();
        else if (tag == "print")
            rv = parsePrint();
        else if (tag == "with")
            rv = parseWith();
        else if (tag == "filter")
            rv = parseFilterBlock();
        else if (tag == "macro")
            rv = parseMacro();
        else if (tag == "call")
            rv = parseCallBlock();
        else if (kStatementKeywords.count(tag))
            fail("the tag " + pyStrRepr(tag) + " is not supported", token.line);
        else {
            m_tagStack.pop_back();
            failUtEof(&tag, m_endTokenStack, token.line);
        }
        m_tagStack.pop_back();
        --m_blockDepth;
        return rv;
    }

    // Finishes the opening tag and parses the body up to one of endTokens. dropNeedle consumes the
    // end tag's name; otherwise the cursor stays on it so that the caller can see which tag
    // matched. A colon before "%}" is accepted and ignored.
    StmtList parseStatements(const EndTokens &endTokens, bool dropNeedle)
    {
        skipIf("colon");
        expect("block_end");
        StmtList result = subparse(&endTokens);
        if (current().type == Tok::Eof)
            failEof(endTokens, current().line);
        if (dropNeedle)
            next();
        return result;
    }

    // Handles both forms: "{% set x = 1 %}" and the block form closed by endset. The missing "="
    // selects the block form.
    StmtPtr parseSet()
    {
        const int line = next().line;
        ExprPtr target = parseAssignTarget(true, false, nullptr, true);
        if (skipIf("assign")) {
            auto node = std::make_unique<Stmt>(Stmt::Kind::Assign, line);
            node->target = std::move(target);
            node->iter = parseTuple(false, true, nullptr, false);
            return node;
        }
        auto node = std::make_unique<Stmt>(Stmt::Kind::AssignBlock, line);
        node->target = std::move(target);
        // Null when no pipe follows the target. In "{% set x | upper %}" the filter node has no
        // input node, since its input is the body.
        node->filter = parseFilter(nullptr, false);
        node->body = parseStatements({"name:endset"}, true);
        return node;
    }

    StmtPtr parseFor()
    {
        const int line = expect("name:for").line;
        auto node = std::make_unique<Stmt>(Stmt::Kind::For, line);
        const EndTokens inRule{"name:in"};
        // The target is built from primaries, so "in" is not swallowed as a comparison operator.
        node->target = parseAssignTarget(true, false, &inRule, false);
        expect("name:in");
        const EndTokens recursiveRule{"name:recursive"};
        // Conditional expressions are off here, which leaves the "if" in "for x in xs if x" to be
        // read as the loop's filter below.
        node->iter = parseTuple(false, false, &recursiveRule, false);
        if (skipIf("name:if"))
            node->test = parseExpression(true);
        node->recursive = skipIf("name:recursive");
        node->body = parseStatements({"name:endfor", "name:else"}, false);
        // The body stopped on endfor or else, and next() consumes that name. After else, a second
        // body runs up to endfor.
        if (next().value != "endfor")
            node->elseBody = parseStatements({"name:endfor"}, true);
        return node;
    }

    StmtPtr parseIf()
    {
        auto result = std::make_unique<Stmt>(Stmt::Kind::If, expect("name:if").line);
        ExprPtr test = parseTuple(false, false, nullptr, false);
        StmtList body = parseStatements({"name:elif", "name:else", "name:endif"}, false);
        result->test = std::move(test);
        result->body = std::move(body);
        // Each round starts on the tag name that ended the previous body. elif adds a test and
        // body pair and goes round again, else reads the last body up to endif, and endif just
        // leaves the loop.
        while (true) {
            const Token token = next();
            if (testToken(token, "name:elif")) {
                ExprPtr t = parseTuple(false, false, nullptr, false);
                StmtList b = parseStatements({"name:elif", "name:else", "name:endif"}, false);
                result->elifs.emplace_back(std::move(t), std::move(b));
                continue;
            }
            if (testToken(token, "name:else"))
                result->elseBody = parseStatements({"name:endif"}, true);
            break;
        }
        return result;
    }

    // nodes[i] is the target for values[i], so the two lists must grow together. "{% with %}"
    // without assignments is accepted.
    StmtPtr parseWith()
    {
        auto node = std::make_unique<Stmt>(Stmt::Kind::With, next().line);
        while (current().type != Tok::BlockEnd) {
            if (!node->nodes.empty())
                expect("comma");
            node->nodes.push_back(parseAssignTarget(true, false, nullptr, false));
            expect("assign");
            node->values.push_back(parseExpression(true));
        }
        node->body = parseStatements({"name:endwith"}, true);
        return node;
    }

    StmtPtr parseFilterBlock()
    {
        auto node = std::make_unique<Stmt>(Stmt::Kind::FilterBlock, next().line);
        // Starts inline because the first filter follows the tag name without a pipe, as in "{%
        // filter upper|trim %}". The innermost filter keeps a null input that stands for the body.
        node->filter = parseFilter(nullptr, true);
        node->body = parseStatements({"name:endfilter"}, true);
        return node;
    }

    void parseSignature(Stmt &node)
    {
        expect("lparen");
        while (current().typeName() != "rparen") {
            if (!node.nodes.empty())
                expect("comma");
            ExprPtr arg = parseAssignTarget(true, true, nullptr, false);
            if (skipIf("assign"))
                node.values.push_back(parseExpression(true));
            else if (!node.values.empty())
                fail("non-default argument follows default argument");
            node.nodes.push_back(std::move(arg));
        }
        expect("rparen");
    }

    StmtPtr parseMacro()
    {
        auto node = std::make_unique<Stmt>(Stmt::Kind::Macro, next().line);
        node->name = parseAssignTarget(true, true, nullptr, false)->name;
        parseSignature(*node);
        node->body = parseStatements({"name:endmacro"}, true);
        return node;
    }

    StmtPtr parseCallBlock()
    {
        auto node = std::make_unique<Stmt>(Stmt::Kind::CallBlock, next().line);
        if (current().typeName() == "lparen")
            parseSignature(*node);
        ExprPtr call = parseExpression(true);
        if (call->kind != Expr::Kind::Call)
            fail("expected call", node->line);
        node->iter = std::move(call);
        node->body = parseStatements({"name:endcall"}, true);
        return node;
    }

    // Produces the same Output kind as "{{ }}", but commas separate the expressions to print
    // instead of forming a tuple. An empty print tag gives an Output without nodes.
    StmtPtr parsePrint()
    {
        auto node = std::make_unique<Stmt>(Stmt::Kind::Output, next().line);
        while (current().type != Tok::BlockEnd) {
            if (!node->nodes.empty())
                expect("comma");
            node->nodes.push_back(parseExpression(true));
        }
        return node;
    }

    ExprPtr parseAssignTarget(bool withTuple, bool nameOnly, const EndTokens *extraEndRules, bool withNamespace)
    {
        ExprPtr target;
        // The lookahead separates "ns.attr" from a plain name before anything is consumed. The
        // check comes first because parsePrimary() would stop at the dot and leave it unread.
        if (withNamespace && look().typeName() == "dot") {
            const Token token = expect("name");
            next();
            const Token attr = expect("name");
            target = make(Expr::Kind::NSRef, token.line);
            target->name = token.value;
            target->value = Value::str(attr.value);
        } else if (nameOnly) {
            const Token token = expect("name");
            target = make(Expr::Kind::Name, token.line);
            target->name = token.value;
        } else {
            target = withTuple ? parseTuple(true, true, extraEndRules, false) : parsePrimary();
        }
        // The target is parsed as an ordinary expression and judged afterwards, so "{% set 1 = 2
        // %}" fails with "can't assign to 'const'".
        if (!target->canAssign())
            fail("can't assign to " + pyStrRepr(target->typeName()), target->line);
        return target;
    }

    // --- expressions ---
    struct DepthGuard {
        Parser &p;
        explicit DepthGuard(Parser &parser)
            : p(parser)
        {
            if (++p.m_exprDepth > kMaxExprDepth)
                p.fail("expression nested too deeply");
        }
        ~DepthGuard() { --p.m_exprDepth; }
    };

    ExprPtr parseExpression(bool withCondexpr) { return withCondexpr ? parseCondexpr() : parseOr(); }

    // For "a if b else c" the node has test b, expr1 a and expr2 c; without else, expr2 is null.
    // The else part recurses, so chains nest to the right, while a further "if" wraps the result
    // so far as its expr1.
    ExprPtr parseCondexpr()
    {
        DepthGuard guard(*this);
        int line = current().line;
        ExprPtr expr1 = parseOr();
        while (skipIf("name:if")) {
            ExprPtr expr2 = parseOr();
            ExprPtr expr3;
            if (skipIf("name:else"))
                expr3 = parseCondexpr();
            auto node = make(Expr::Kind::CondExpr, line);
            node->test = std::move(expr2);
            node->expr1 = std::move(expr1);
            node->expr2 = std::move(expr3);
            expr1 = finish(std::move(node));
            line = current().line;
        }
        return expr1;
    }

    // Shared by or, and and the arithmetic operators. op holds the operator text for BinOp and
    // stays empty for the other two.
    ExprPtr binary(Expr::Kind k, ExprPtr left, ExprPtr right, int line, std::string op = {})
    {
        auto node = make(k, line);
        node->node = std::move(left);
        node->arg = std::move(right);
        node->name = std::move(op);
        return finish(std::move(node));
    }

    // Loops instead of recursing, which makes the operator left-associative: "a or b or c" becomes
    // Or(Or(a, b), c). The line is reread after each node, so later nodes in a long chain carry
    // later lines.
    ExprPtr parseOr()
    {
        int line = current().line;
        ExprPtr left = parseAnd();
        while (skipIf("name:or")) {
            ExprPtr right = parseAnd();
            left = binary(Expr::Kind::Or, std::move(left), std::move(right), line);
            line = current().line;
        }
        return left;
    }

    ExprPtr parseAnd()
    {
        int line = current().line;
        ExprPtr left = parseNot();
        while (skipIf("name:and")) {
            ExprPtr right = parseNot();
            left = binary(Expr::Kind::And, std::move(left), std::move(right), line);
            line = current().line;
        }
        return left;
    }

    // Sits above the comparisons, so "not a == b" negates the whole comparison. Repeated "not"
    // recurses and is counted by the guard.
    ExprPtr parseNot()
    {
        if (testToken(current(), "name:not")) {
            DepthGuard guard(*this);
            const int line = next().line;
            auto node = make(Expr::Kind::Not, line);
            node->node = parseNot();
            return finish(std::move(node));
        }
        return parseCompare();
    }

    // Collects a chain into one node: "a < b < c" keeps a in node, the ops lt and lt, and the
    // operands b and c, with ops[i] belonging to items[i]. Operators are stored by type name, not
    // by symbol.
    ExprPtr parseCompare()
    {
        int line = current().line;
        ExprPtr expr = parseMath1();
        std::vector<std::string> ops;
        std::vector<ExprPtr> operands;
        while (true) {
            const std::string type = current().typeName();
            if (kCompareOperators.count(type)) {
                next();
                ops.push_back(type);
                operands.push_back(parseMath1());
            } else if (skipIf("name:in")) {
                ops.push_back("in");
                // "not" continues the comparison only if "in" follows directly, so both tokens are
                // checked before either is consumed.
                operands.push_back(parseMath1());
            } else if (testToken(current(), "name:not") && testToken(look(), "name:in")) {
                next();
                next();
                ops.push_back("notin");
                operands.push_back(parseMath1());
            } else {
                break;
            }
            // The Compare node thus gets the line of the token that follows its last operand.
            line = current().line;
        }
        if (ops.empty())
            return expr;
        auto node = make(Expr::Kind::Compare, line);
        node->node = std::move(expr);
        node->ops = std::move(ops);
        node->items = std::move(operands);
        return finish(std::move(node));
    }

    // Addition and subtraction bind more loosely than "~" here, so "a + b ~ c" groups as a + (b ~
    // c).
    ExprPtr parseMath1()
    {
        int line = current().line;
        ExprPtr left = parseConcat();
        while (current().typeName() == "add" || current().typeName() == "sub") {
            const std::string op = next().value;
            ExprPtr right = parseConcat();
            left = binary(Expr::Kind::BinOp, std::move(left), std::move(right), line, op);
            line = current().line;
        }
        return left;
    }

    // Gathers a run of "~" into one flat node: "a ~ b ~ c" gives three items, not two nested
    // nodes. A single operand is passed through without a wrapper.
    ExprPtr parseConcat()
    {
        const int line = current().line;
        std::vector<ExprPtr> args;
        args.push_back(parseMath2());
        while (current().typeName() == "tilde") {
            next();
            args.push_back(parseMath2());
        }
        if (args.size() == 1)
            return std::move(args.front());
        auto node = make(Expr::Kind::Concat, line);
        node->items = std::move(args);
        return finish(std::move(node));
    }

    ExprPtr parseMath2()
    {
        int line = current().line;
        ExprPtr left = parsePow();
        while (true) {
            const std::string type = current().typeName();
            if (type != "mul" && type != "div" && type != "floordiv" && type != "mod")
                break;
            const std::string op = next().value;
            ExprPtr right = parsePow();
            left = binary(Expr::Kind::BinOp, std::move(left), std::move(right), line, op);
            line = current().line;
        }
        return left;
    }

    // Left-associative, so "2 ** 3 ** 2" groups as (2 ** 3) ** 2, which is 64 and not 512. The
    // sign binds tighter than the power: "-2 ** 2" is (-2) ** 2.
    ExprPtr parsePow()
    {
        int line = current().line;
        ExprPtr left = parseUnary(true);
        while (current().typeName() == "pow") {
            next();
            ExprPtr right = parseUnary(true);
            left = binary(Expr::Kind::BinOp, std::move(left), std::move(right), line, "**");
            line = current().line;
        }
        return left;
    }

    ExprPtr parseUnary(bool withFilter)
    {
        DepthGuard guard(*this);
        const std::string type = current().typeName();
        const int line = current().line;
        ExprPtr node;
        if (type == "sub" || type == "add") {
            next();
            node = make(Expr::Kind::Unary, line);
            node->name = type == "sub" ? "-" : "+";
            // The operand is parsed without filters, which are applied further down to the signed
            // result: "-x|abs" is (-x)|abs. Attributes and calls do belong to the operand, so
            // "-x.y" is -(x.y).
            node->node = parseUnary(false);
            node = finish(std::move(node));
        } else {
            node = parsePrimary();
        }
        node = parsePostfix(std::move(node));
        if (withFilter)
            node = parseFilterExpr(std::move(node));
        return node;
    }

    ExprPtr parsePrimary()
    {
        DepthGuard guard(*this);
        const Token token = current();
        ExprPtr node;
        if (token.type == Tok::Name) {
            // Both spellings become constants here, which also keeps them from being assignment
            // targets.
            if (token.value == "true" || token.value == "false" || token.value == "True" || token.value == "False") {
                node = make(Expr::Kind::Const, token.line);
                node->value = Value::boolean(token.value == "true" || token.value == "True");
            } else if (token.value == "none" || token.value == "None") {
                node = make(Expr::Kind::Const, token.line);
                node->value = Value::none();
            } else {
                node = make(Expr::Kind::Name, token.line);
                node->name = token.value;
            }
            next();
        } else if (token.type == Tok::String) {
            next();
            std::string buf = token.value;
            // Adjacent string literals are joined, so 'a' 'b' is the single constant "ab".
            while (current().type == Tok::String) {
                buf += current().value;
                next();
            }
            node = make(Expr::Kind::Const, token.line);
            node->value = Value::str(std::move(buf));
        } else if (token.type == Tok::Integer || token.type == Tok::Float) {
            next();
            node = make(Expr::Kind::Const, token.line);
            node->value = token.type == Tok::Integer ? Value::integer(token.intValue) : Value::real(token.floatValue);
            // An empty value on an Integer token is the lexer's mark for a literal that does not
            // fit. The node is still built, with the flag set, so that the problem does not stop
            // parsing.
            node->missingAtRuntime = token.type == Tok::Integer && token.value.empty();
        } else if (token.typeName() == "lparen") {
            next();
            // Explicit parentheses allow the empty tuple "()". "(a)" gives just a, and "(a,)" a
            // tuple of one.
            node = parseTuple(false, true, nullptr, true);
            expect("rparen");
        } else if (token.typeName() == "lbracket") {
            node = parseList();
        } else if (token.typeName() == "lbrace") {
            node = parseDict();
        } else {
            fail("unexpected " + pyStrRepr(token.describe()), token.line);
        }
        return node;
    }

    // The reference hands its extra end rules to test_any() as one tuple, so
    // they never match; `for in x` therefore takes `in` as the target name.
    bool isTupleEnd(const EndTokens *) const
    {
        const Tok t = current().type;
        return t == Tok::VariableEnd || t == Tok::BlockEnd || current().typeName() == "rparen";
    }

    // Reads one expression, or a tuple once a comma is seen. simplified restricts the elements to
    // primaries, as needed for assignment targets. The result is never null: finding nothing is an
    // error unless explicitParentheses allows an empty tuple.
    ExprPtr parseTuple(bool simplified, bool withCondexpr, const EndTokens *extraEndRules, bool explicitParentheses)
    {
        int line = current().line;
        std::vector<ExprPtr> args;
        bool isTuple = false;
        while (true) {
            if (!args.empty())
                expect("comma");
            if (isTupleEnd(extraEndRules))
                break;
            args.push_back(simplified ? parsePrimary() : parseExpression(withCondexpr));
            // The comma is noted here but consumed at the top of the next round. For "(a,)" that
            // round takes the comma, sees the closing parenthesis and stops with one element and
            // isTuple set.
            if (current().typeName() == "comma")
                isTuple = true;
            else
                break;
            line = current().line;
        }
        if (!isTuple) {
            if (!args.empty())
                return std::move(args.front());
            if (!explicitParentheses)
                fail("Expected an expression, got " + pyStrRepr(current().describe()));
        }
        auto node = make(Expr::Kind::Tuple, line);
        node->items = std::move(args);
        return finish(std::move(node));
    }

    ExprPtr parseList()
    {
        const Token token = expect("lbracket");
        auto node = make(Expr::Kind::List, token.line);
        while (current().typeName() != "rbracket") {
            if (!node->items.empty())
                expect("comma");
            // Second test for the bracket, after the comma, which is what permits the trailing
            // comma in "[1, 2,]".
            if (current().typeName() == "rbracket")
                break;
            node->items.push_back(parseExpression(true));
        }
        expect("rbracket");
        return finish(std::move(node));
    }

    // Keys and values alternate in items: {'a': 1, 'b': 2} is stored as 'a', 1, 'b', 2, so the
    // count is even and a pair starts at each even index.
    ExprPtr parseDict()
    {
        const Token token = expect("lbrace");
        auto node = make(Expr::Kind::Dict, token.line);
        while (current().typeName() != "rbrace") {
            if (!node->items.empty())
                expect("comma");
            if (current().typeName() == "rbrace")
                break;
            node->items.push_back(parseExpression(true));
            expect("colon");
            node->items.push_back(parseExpression(true));
        }
        expect("rbrace");
        return finish(std::move(node));
    }

    // Each round wraps the node so far, so in "a.b[0](x)" the call is the outermost node and a the
    // innermost.
    ExprPtr parsePostfix(ExprPtr node)
    {
        while (true) {
            const std::string type = current().typeName();
            if (type == "dot" || type == "lbracket")
                node = parseSubscript(std::move(node));
            else if (type == "lparen")
                node = parseCall(std::move(node));
            else
                break;
        }
        return node;
    }

    // Applies filters, tests and calls from left to right. It runs after parsePostfix(), so
    // "x.y|f" filters the attribute and not x.
    ExprPtr parseFilterExpr(ExprPtr node)
    {
        while (true) {
            const std::string type = current().typeName();
            if (type == "pipe")
                node = parseFilter(std::move(node), false);
            else if (type == "name" && current().value == "is")
                node = parseTest(std::move(node));
            else if (type == "lparen")
                node = parseCall(std::move(node));
            else
                break;
        }
        return node;
    }

    ExprPtr parseSubscript(ExprPtr node)
    {
        const Token token = next();
        if (token.typeName() == "dot") {
            const Token attr = current();
            next();
            if (attr.type == Tok::Name) {
                auto n = make(Expr::Kind::Getattr, token.line);
                n->node = std::move(node);
                n->name = attr.value;
                return finish(std::move(n));
            }
            // "x.0" is an item lookup with an integer key. Longer forms like "x.0.1" work because
            // the lexer refuses to read a float right after a dot.
            if (attr.type != Tok::Integer)
                fail("expected name or number", attr.line);
            auto key = make(Expr::Kind::Const, attr.line);
            key->value = Value::integer(attr.intValue);
            key->missingAtRuntime = attr.value.empty();
            auto n = make(Expr::Kind::Getitem, token.line);
            n->node = std::move(node);
            n->arg = std::move(key);
            return finish(std::move(n));
        }
        if (token.typeName() == "lbracket") {
            std::vector<ExprPtr> args;
            while (current().typeName() != "rbracket") {
                if (!args.empty())
                    expect("comma");
                args.push_back(parseSubscribed());
            }
            expect("rbracket");
            auto n = make(Expr::Kind::Getitem, token.line);
            n->node = std::move(node);
            // One subscript is used as it is. Several, as in "x[1, 2]", are packed into a tuple
            // key, and an empty "x[]" gets an empty tuple.
            if (args.size() == 1) {
                n->arg = std::move(args.front());
            } else {
                auto tuple = make(Expr::Kind::Tuple, token.line);
                tuple->items = std::move(args);
                n->arg = finish(std::move(tuple));
            }
            return finish(std::move(n));
        }
        fail("expected subscript expression", token.line);
    }

    // Parses one subscript, which is a plain expression or a slice. Each path through the slice
    // part pushes exactly three entries: start, stop and step. For "::2" they are null, null and
    // 2; for "1:" they are 1, null and null.
    ExprPtr parseSubscribed()
    {
        const int line = current().line;
        std::vector<ExprPtr> args;
        if (current().typeName() == "colon") {
            next();
            args.push_back(nullptr);
        } else {
            ExprPtr node = parseExpression(true);
            if (current().typeName() != "colon")
                return node;
            next();
            args.push_back(std::move(node));
        }
        const std::string type = current().typeName();
        if (type == "colon")
            args.push_back(nullptr);
        else if (type != "rbracket" && type != "comma")
            args.push_back(parseExpression(true));
        else
            args.push_back(nullptr);
        if (current().typeName() == "colon") {
            next();
            const std::string t2 = current().typeName();
            if (t2 != "rbracket" && t2 != "comma")
                args.push_back(parseExpression(true));
            else
                args.push_back(nullptr);
        } else {
            args.push_back(nullptr);
        }
        // The parts go into test, expr1 and expr2, where childDepth() accepts null for an omitted
        // bound; items could not hold one.
        auto n = make(Expr::Kind::Slice, line);
        n->test = std::move(args[0]);
        n->expr1 = std::move(args[1]);
        n->expr2 = std::move(args[2]);
        return finish(std::move(n));
    }

    // Fills the argument fields of a Call, Filter or Test node. Positional arguments come first;
    // "*" may appear once and not after "**"; keywords may follow "*" but not "**", which may also
    // appear once. A violation is reported at the line of the opening parenthesis.
    void parseCallArgs(Expr &target)
    {
        const Token token = expect("lparen");
        bool requireComma = false;
        auto ensure = [&](bool ok) {
            if (!ok)
                fail("invalid syntax for function call expression", token.line);
        };
        while (current().typeName() != "rparen") {
            if (requireComma) {
                // A comma may be followed directly by the closing parenthesis, so "f(a,)" is
                // accepted.
                expect("comma");
                if (current().typeName() == "rparen")
                    break;
            }
            const std::string type = current().typeName();
            if (type == "mul") {
                ensure(!target.dynArgs && !target.dynKwargs);
                next();
                target.dynArgs = parseExpression(true);
            } else if (type == "pow") {
                ensure(!target.dynKwargs);
                next();
                target.dynKwargs = parseExpression(true);
            } else if (current().type == Tok::Name && look().typeName() == "assign") {
                ensure(!target.dynKwargs);
                const std::string key = current().value;
                next();
                next();
                target.kwargs.emplace_back(key, parseExpression(true));
            } else {
                ensure(!target.dynArgs && !target.dynKwargs && target.kwargs.empty());
                target.items.push_back(parseExpression(true));
            }
            requireComma = true;
        }
        expect("rparen");
    }

    ExprPtr parseCall(ExprPtr node)
    {
        auto call = make(Expr::Kind::Call, current().line);
        call->node = std::move(node);
        parseCallArgs(*call);
        return finish(std::move(call));
    }

    // Parses a chain of filters: "x|a|b" becomes Filter b around Filter a around x. startInline
    // lets the first one come without a pipe. Without any filter the input node is returned
    // unchanged, null included, and parseSet() relies on that.
    ExprPtr parseFilter(ExprPtr node, bool startInline)
    {
        while (current().typeName() == "pipe" || startInline) {
            if (!startInline)
                next();
            const Token token = expect("name");
            std::string name = token.value;
            while (current().typeName() == "dot") {
                next();
                // Dotted filter names are joined back into one string, so they need no node of
                // their own.
                name += "." + expect("name").value;
            }
            auto f = make(Expr::Kind::Filter, token.line);
            f->node = std::move(node);
            f->name = name;
            if (current().typeName() == "lparen")
                parseCallArgs(*f);
            node = finish(std::move(f));
            startInline = false;
        }
        return node;
    }

    // Entered with the cursor on "is". The argument may be in parentheses or follow bare, as in "x
    // is divisibleby 3"; both end up in items.
    ExprPtr parseTest(ExprPtr node)
    {
        const Token token = next();
        bool negated = false;
        if (testToken(current(), "name:not")) {
            next();
            negated = true;
        }
        std::string name = expect("name").value;
        while (current().typeName() == "dot") {
            next();
            name += "." + expect("name").value;
        }
        auto t = make(Expr::Kind::Test, token.line);
        t->node = std::move(node);
        t->name = name;
        const std::string type = current().typeName();
        if (type == "lparen") {
            // A bare argument starts if the next token can begin a value. The names else, or and
            // and are left out because they continue the surrounding expression, as in "x is
            // defined and y".
            parseCallArgs(*t);
        } else if ((type == "name" || type == "string" || type == "integer" || type == "float" || type == "lbracket" ||
                    type == "lbrace") &&
                   !testAny(current(), {"name:else", "name:or", "name:and"})) {
            if (testToken(current(), "name:is"))
                fail("You cannot chain multiple tests with is");
            // Only a primary with its postfixes is taken, so "x is divisibleby 3 + 1" groups as (x
            // is divisibleby 3) + 1.
            ExprPtr argNode = parsePrimary();
            t->items.push_back(parsePostfix(std::move(argNode)));
        }
        ExprPtr result = finish(std::move(t));
        // "is not" has no node kind of its own; "x is not defined" becomes Not around the Test.
        if (negated) {
            auto n = make(Expr::Kind::Not, token.line);
            n->node = std::move(result);
            result = finish(std::move(n));
        }
        return result;
    }
};

}

// Used in the "can't assign to" message. For BinOp and Unary the name depends on the stored
// operator text, and a BinOp with none of the listed symbols is a power.
std::string Expr::typeName() const
{
    switch (kind) {
    case Kind::TemplateData:
        return "templatedata";
    case Kind::Const:
        return "const";
    case Kind::Name:
        return "name";
    case Kind::NSRef:
        return "nsref";
    case Kind::Getattr:
        return "getattr";
    case Kind::Getitem:
        return "getitem";
    case Kind::Slice:
        return "slice";
    case Kind::Tuple:
        return "tuple";
    case Kind::List:
        return "list";
    case Kind::Dict:
        return "dict";
    case Kind::CondExpr:
        return "condexpr";
    case Kind::Or:
        return "or";
    case Kind::And:
        return "and";
    case Kind::Not:
        return "not";
    case Kind::Compare:
        return "compare";
    case Kind::BinOp:
        if (name == "+")
            return "add";
        if (name == "-")
            return "sub";
        if (name == "*")
            return "mul";
        if (name == "/")
            return "div";
        if (name == "//")
            return "floordiv";
        if (name == "%")
            return "mod";
        return "pow";
    case Kind::Unary:
        return name == "-" ? "neg" : "pos";
    case Kind::Concat:
        return "concat";
    case Kind::Filter:
        return "filter";
    case Kind::Test:
        return "test";
    case Kind::Call:
        return "call";
    }
    return "expr";
}

// A tuple qualifies if each element does, checked recursively, so "a, (b, c)" is a valid target.
// An empty tuple passes too, since all_of is true for an empty range.
bool Expr::canAssign() const
{
    if (kind == Kind::Name || kind == Kind::NSRef)
        return true;
    if (kind == Kind::Tuple)
        return std::all_of(items.begin(), items.end(), [](const ExprPtr &e) { return e->canAssign(); });
    return false;
}

// checkTemplate() runs on the finished tree, so syntax errors are raised before anything it may
// report.
Template parseTemplate(const std::string &source)
{
    Template t = Parser(source).parse();
    checkTemplate(t);
    return t;
}

}
