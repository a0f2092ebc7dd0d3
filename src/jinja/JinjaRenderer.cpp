#include "jinja/JinjaRenderer.h"

#include "jinja/JinjaBuiltins.h"
#include "jinja/JinjaCall.h"
#include "jinja/JinjaParser.h"

#include <limits>
#include <optional>

namespace jinja {

namespace {

constexpr int kMaxContextDepth = 200;
// Macros calling macros: the reference stops at Python's recursion limit, a few hundred calls deep.
constexpr int kMaxMacroDepth = 100;
// Statements and expressions being evaluated inside one another, macro calls
// included: each level takes stack, and macros multiply the parser's limits.
constexpr int kMaxNesting = 1000;

Value fromJson(const nlohmann::ordered_json &j, int depth)
{
    // Top-level context values start at depth 1, so a value at depth 200 still converts and one at
    // 201 throws. This bounds the recursion on deeply nested input.
    if (depth > kMaxContextDepth)
        throw runtimeError("context nested too deeply");
    switch (j.type()) {
    case nlohmann::json::value_t::null:
        return Value::none();
    case nlohmann::json::value_t::boolean:
        return Value::boolean(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return Value::integer(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = j.get<std::uint64_t>();
        // Integers are signed 64-bit here. 9223372036854775807 stays an integer, while
        // 9223372036854775808 becomes a real and loses exactness instead of wrapping to a negative
        // number.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return Value::real(static_cast<double>(u));
        return Value::integer(static_cast<std::int64_t>(u));
    }
    case nlohmann::json::value_t::number_float:
        return Value::real(j.get<double>());
    case nlohmann::json::value_t::string:
        return Value::str(j.get<std::string>());
    case nlohmann::json::value_t::array: {
        ValueList items;
        items.reserve(j.size());
        for (const auto &e : j)
            items.push_back(fromJson(e, depth + 1));
        return Value::seq(std::move(items));
    }
    case nlohmann::json::value_t::object: {
        std::vector<std::pair<Value, Value>> items;
        items.reserve(j.size());
        for (const auto &[k, v] : j.items())
            items.emplace_back(Value::str(k), fromJson(v, depth + 1));
        return Value::dict(std::move(items));
    }
    default:
        throw runtimeError("unsupported value in the context");
    }
}

// Scopes hold a handful of names, so a flat list beats a hash map.
struct Scope {
    std::vector<std::pair<std::string, Value>> vars;

    const Value *find(const std::string &name) const
    {
        for (const auto &[k, v] : vars)
            if (k == name)
                return &v;
        return nullptr;
    }
    // Overwrites an existing entry in place, so a name occurs at most once and find can stop at
    // the first match. Appending may move the entries, so a pointer from find must not be kept
    // across a call.
    void set(const std::string &name, Value v)
    {
        for (auto &kv : vars)
            if (kv.first == name) {
                kv.second = std::move(v);
                return;
            }
        vars.emplace_back(name, std::move(v));
    }
};

class Renderer {
public:
    explicit Renderer(const nlohmann::ordered_json &context)
    {
        // A null context counts as an empty one. Arrays, strings and numbers are refused because
        // they have no names to look up.
        if (!context.is_object() && !context.is_null())
            throw runtimeError("the context must be an object");
        if (context.is_object())
            for (const auto &[k, v] : context.items())
                m_context.set(k, fromJson(v, 1));
        m_scopes.emplace_back();
    }

    std::string run(const Template &t)
    {
        const WorkScope work(m_steps);
        std::string out;
        render(t.body, out);
        return out;
    }

    int line() const { return m_line; }

private:
    Scope m_context;
    std::vector<Scope> m_scopes;
    std::uint64_t m_steps = 0;
    int m_line = 1;
    int m_macroDepth = 0;
    int m_nesting = 0;

    struct NestingGuard {
        int &depth;
        explicit NestingGuard(int &d)
            : depth(d)
        {
            if (++depth > kMaxNesting) {
                --depth;
                throw runtimeError("template nested too deeply while rendering");
            }
        }
        ~NestingGuard() { --depth; }
        NestingGuard(const NestingGuard &) = delete;
        NestingGuard &operator=(const NestingGuard &) = delete;
    };
    // Bytes in all output buffers being filled at once (the page, set and
    // filter blocks, macro calls), so nesting cannot multiply the output limit.
    std::size_t m_liveBytes = 0;

    // Counts units of work, not time: one per statement, expression and loop item, plus extra for
    // long strings. The total is kept for the whole rendering, so nested loops cannot multiply
    // past the limit.
    void charge(std::uint64_t n)
    {
        m_steps += n;
        if (m_steps > kMaxSteps)
            throw runtimeError("template takes too long to render");
    }

    void append(std::string &out, const std::string &text)
    {
        if (out.size() + text.size() > kMaxOutputBytes || m_liveBytes + text.size() > kMaxOutputBytes)
            throw runtimeError("rendered text too large");
        out += text;
        m_liveBytes += text.size();
        charge(text.size() / 256);
    }

    // Renders a body into text of its own, which the caller then places.
    std::string capture(const StmtList &body)
    {
        std::string captured;
        render(body, captured);
        m_liveBytes -= captured.size();
        return captured;
    }

    // Pops the scope on every way out, including early returns and exceptions, so the stack stays
    // balanced.
    struct ScopeGuard {
        std::vector<Scope> &scopes;
        explicit ScopeGuard(std::vector<Scope> &s)
            : scopes(s)
        {
            scopes.emplace_back();
        }
        ~ScopeGuard() { scopes.pop_back(); }
    };

    // Searches from the innermost scope outwards, then the context, then the globals, so the
    // nearest definition wins. An unknown name is no error here but yields an undefined value that
    // remembers the name. The result is a copy, since later assignments may move the stored
    // values.
    Value lookup(const std::string &name)
    {
        for (auto it = m_scopes.rbegin(); it != m_scopes.rend(); ++it)
            if (const Value *found = it->find(name))
                return *found;
        if (const Value *found = m_context.find(name))
            return *found;
        Value global;
        if (lookupGlobal(name, global))
            return global;
        return Value::undefined(name);
    }

    void assign(const Expr &target, const Value &value)
    {
        if (target.kind == Expr::Kind::Name) {
            m_scopes.back().set(target.name, value);
            return;
        }
        if (target.kind == Expr::Kind::NSRef) {
            const Value ns = lookup(target.name);
            ObjectState *o = ns.objectState();
            if (!o || o->kind != ObjectState::Kind::Namespace)
                throw runtimeError("cannot assign attribute on non-namespace object");
            const Value key = target.value;
            for (auto &kv : o->attrs)
                if (pyEquals(kv.first, key)) {
                    kv.second = value;
                    return;
                }
            o->attrs.emplace_back(key, value);
            return;
        }
        if (!value.isUndefined() && !value.isStr() && !value.isSeq() && !value.isDict())
            throw runtimeError("cannot unpack non-iterable " + typeName(value) + " object");
        const ValueList items = iterate(value);
        const std::size_t want = target.items.size();
        if (items.size() < want)
            throw runtimeError("not enough values to unpack (expected " + std::to_string(want) + ", got " +
                               std::to_string(items.size()) + ")");
        if (items.size() > want)
            throw runtimeError("too many values to unpack (expected " + std::to_string(want) + ")");
        for (std::size_t k = 0; k < want; ++k)
            assign(*target.items[k], items[k]);
    }

    void render(const StmtList &body, std::string &out)
    {
        for (const auto &s : body)
            renderStmt(*s, out);
    }

    void renderStmt(const Stmt &s, std::string &out)
    {
        const NestingGuard nesting(m_nesting);
        m_line = s.line;
        charge(1);
        switch (s.kind) {
        case Stmt::Kind::Output:
            for (const auto &n : s.nodes) {
                if (n->kind == Expr::Kind::TemplateData) {
                    append(out, n->value.asStr());
                } else {
                    const Value v = eval(*n);
                    m_line = n->line;
                    append(out, toStr(v));
                }
            }
            break;
        case Stmt::Kind::If:
            if (truthy(eval(*s.test))) {
                render(s.body, out);
                break;
            }
            for (const auto &[test, body] : s.elifs) {
                if (truthy(eval(*test))) {
                    render(body, out);
                    return;
                }
            }
            render(s.elseBody, out);
            break;
        case Stmt::Kind::For:
            renderFor(s, out);
            break;
        case Stmt::Kind::Assign:
            assign(*s.target, eval(*s.iter));
            break;
        case Stmt::Kind::AssignBlock: {
            std::string captured;
            {
                ScopeGuard scope(m_scopes);
                captured = capture(s.body);
            }
            Value v = Value::str(std::move(captured));
            if (s.filter)
                v = applyFilterChain(*s.filter, v);
            assign(*s.target, v);
            break;
        }
        case Stmt::Kind::FilterBlock: {
            ScopeGuard scope(m_scopes);
            std::string captured = capture(s.body);
            append(out, toStr(applyFilterChain(*s.filter, Value::str(std::move(captured)))));
            break;
        }
        case Stmt::Kind::Macro:
            m_scopes.back().set(s.name, defineMacro(s, false));
            break;
        case Stmt::Kind::CallBlock: {
            const Expr &call = *s.iter;
            const Value callee = eval(*call.node);
            CallArgs args = evalArgs(call);
            args.kw.emplace_back("caller", defineMacro(s, true));
            m_line = call.line;
            append(out, toStr(callAny(callee, std::move(args))));
            break;
        }
        case Stmt::Kind::With: {
            ValueList values;
            for (const auto &v : s.values)
                values.push_back(eval(*v));
            ScopeGuard scope(m_scopes);
            for (std::size_t k = 0; k < values.size(); ++k)
                assign(*s.nodes[k], values[k]);
            render(s.body, out);
            break;
        }
        }
    }

    void renderFor(const Stmt &s, std::string &out)
    {
        const Value iterable = eval(*s.iter);
        ValueList items = iterate(iterable);
        // The condition is applied to the whole list before the first pass, so loop data counts
        // only the kept items: 5 items of which 2 pass give a length of 2. The loop variable of
        // this loop is not yet set while the condition runs.
        if (s.test) {
            ValueList kept;
            for (auto &item : items) {
                charge(1);
                ScopeGuard scope(m_scopes);
                assign(*s.target, item);
                if (truthy(eval(*s.test)))
                    kept.push_back(std::move(item));
            }
            items = std::move(kept);
        }
        // The else body runs for an empty list and also when the condition removed every item.
        if (items.empty()) {
            ScopeGuard scope(m_scopes);
            render(s.elseBody, out);
            return;
        }
        // Every pass hands this same list to its loop data, which avoids a copy per item and keeps
        // the list alive as long as any loop value refers to it.
        const auto shared = std::make_shared<const ValueList>(std::move(items));
        const auto length = static_cast<std::int64_t>(shared->size());
        for (std::int64_t k = 0; k < length; ++k) {
            charge(1);
            // Each pass starts with a fresh scope, so a name set in one pass is gone in the next.
            ScopeGuard scope(m_scopes);
            auto loop = std::make_shared<LoopData>();
            loop->index0 = k;
            loop->length = length;
            loop->items = shared;
            m_scopes.back().set("loop", Value::loop(std::move(loop)));
            assign(*s.target, (*shared)[k]);
            render(s.body, out);
        }
    }

    Value defineMacro(const Stmt &s, bool anonymous)
    {
        auto m = std::make_shared<MacroData>();
        m->node = &s;
        m->name = s.name;
        m->anonymous = anonymous;
        for (const auto &p : s.nodes)
            m->arguments.push_back(p->name);
        m->catchKwargs = s.usesKwargs;
        m->catchVarargs = s.usesVarargs;
        m->caller = s.usesCaller;
        // the names of the blocks around the definition, as they are now
        Scope closure;
        for (std::size_t k = 1; k < m_scopes.size(); ++k)
            for (const auto &[name, v] : m_scopes[k].vars)
                closure.set(name, v);
        m->closure = std::move(closure.vars);
        return Value::macroValue(std::move(m));
    }

    Value callAny(const Value &callee, CallArgs args)
    {
        if (callee.isMacro())
            return callMacro(*callee.callableData().macro, std::move(args));
        return callValue(callee, args);
    }

    // Binds arguments the way the reference's Macro.__call__ does, then renders the body.
    Value callMacro(const MacroData &m, CallArgs args)
    {
        const std::string who = "macro " + (m.anonymous ? std::string("None") : pyStrRepr(m.name));
        auto takeKeyword = [&](const std::string &name) -> std::optional<Value> {
            for (auto it = args.kw.begin(); it != args.kw.end(); ++it)
                if (it->first == name) {
                    Value v = std::move(it->second);
                    args.kw.erase(it);
                    return v;
                }
            return std::nullopt;
        };
        const std::size_t count = m.arguments.size();
        std::vector<std::optional<Value>> bound;
        for (std::size_t k = 0; k < std::min(count, args.pos.size()); ++k)
            bound.emplace_back(args.pos[k]);
        bool foundCaller = false;
        if (bound.size() != count) {
            for (std::size_t k = bound.size(); k < count; ++k) {
                bound.push_back(takeKeyword(m.arguments[k]));
                foundCaller = foundCaller || m.arguments[k] == "caller";
            }
        } else {
            foundCaller = std::find(m.arguments.begin(), m.arguments.end(), "caller") != m.arguments.end();
        }
        Scope params;
        if (m.caller && !foundCaller) {
            std::optional<Value> caller = takeKeyword("caller");
            params.set("caller", caller && !caller->isNone() ? *caller : Value::undefinedHint("No caller defined"));
        }
        if (m.catchKwargs) {
            std::vector<std::pair<Value, Value>> kwargs;
            for (auto &[k, v] : args.kw)
                kwargs.emplace_back(Value::str(k), std::move(v));
            params.set("kwargs", Value::dict(std::move(kwargs)));
        } else if (!args.kw.empty()) {
            if (std::any_of(args.kw.begin(), args.kw.end(), [](const auto &kv) { return kv.first == "caller"; }))
                throw runtimeError(who + " was invoked with two values for the special caller argument. This is "
                                         "most likely a bug.");
            throw runtimeError(who + " takes no keyword argument " + pyStrRepr(args.kw.front().first));
        }
        if (m.catchVarargs) {
            ValueList rest;
            for (std::size_t k = count; k < args.pos.size(); ++k)
                rest.push_back(args.pos[k]);
            params.set("varargs", Value::seq(std::move(rest), SeqKind::Tuple));
        } else if (args.pos.size() > count) {
            throw runtimeError(who + " takes not more than " + std::to_string(count) + " argument(s)");
        }
        if (++m_macroDepth > kMaxMacroDepth) {
            --m_macroDepth;
            throw runtimeError("maximum recursion depth exceeded in macro calls");
        }
        struct Frame {
            Renderer &r;
            std::vector<Scope> outer;
            explicit Frame(Renderer &renderer)
                : r(renderer)
                , outer(std::make_move_iterator(r.m_scopes.begin() + 1), std::make_move_iterator(r.m_scopes.end()))
            {
                r.m_scopes.resize(1);
            }
            ~Frame()
            {
                r.m_scopes.resize(1);
                for (auto &s : outer)
                    r.m_scopes.push_back(std::move(s));
                --r.m_macroDepth;
            }
        } frame(*this);
        const Stmt &node = *m.node;
        m_scopes.push_back(Scope{m.closure});
        m_scopes.push_back(std::move(params));
        for (std::size_t k = 0; k < count; ++k)
            if (bound[k])
                m_scopes.back().set(m.arguments[k], *bound[k]);
        const std::size_t firstDefault = count - node.values.size();
        for (std::size_t k = 0; k < count; ++k) {
            if (bound[k])
                continue;
            Value v = k >= firstDefault
                          ? eval(*node.values[k - firstDefault])
                          : Value::undefinedHint("parameter " + pyStrRepr(m.arguments[k]) + " was not provided");
            m_scopes.back().set(m.arguments[k], std::move(v));
        }
        return Value::str(capture(node.body));
    }

    // Evaluates in a fixed order: positional, keyword, then the unpacked * and ** arguments. f(1,
    // a=2, *[3]) gives the positions 1 and 3 and the keyword a. Repeated keywords are not merged
    // here; both entries are passed on.
    CallArgs evalArgs(const Expr &e)
    {
        CallArgs args;
        for (const auto &a : e.items)
            args.pos.push_back(eval(*a));
        for (const auto &[k, v] : e.kwargs)
            args.kw.emplace_back(k, eval(*v));
        if (e.dynArgs) {
            const Value extra = eval(*e.dynArgs);
            for (auto &v : iterate(extra))
                args.pos.push_back(std::move(v));
        }
        if (e.dynKwargs) {
            const Value extra = eval(*e.dynKwargs);
            if (!extra.isDict())
                throw runtimeError("argument after ** must be a mapping, not " + typeName(extra));
            for (const auto &[k, v] : extra.dictData().items) {
                if (!k.isStr())
                    throw runtimeError("keywords must be strings");
                args.kw.emplace_back(k.asStr(), v);
            }
        }
        return args;
    }

    Value applyFilter(const Expr &f, const Value &value)
    {
        // Arguments are evaluated before the name is checked, so an error inside an argument is
        // reported first. The line is then set back to the filter's own.
        const CallArgs args = evalArgs(f);
        m_line = f.line;
        // An unknown filter marked this way fails only when it is reached, so it does no harm in a
        // branch that is not taken.
        if (f.missingAtRuntime)
            throw runtimeError("No filter named " + pyStrRepr(f.name) + " found.");
        if (!isSupportedFilter(f.name))
            throw runtimeError("the filter " + pyStrRepr(f.name) + " is not supported");
        return callFilter(f.name, value, args);
    }

    // A node-less filter chain as used by filter blocks and set blocks.
    Value applyFilterChain(const Expr &f, const Value &value)
    {
        // The recursion goes to the innermost filter first. For upper|trim the outer node is trim,
        // so upper gets the block text and trim gets its result.
        const Value input = f.node ? applyFilterChain(*f.node, value) : value;
        return applyFilter(f, input);
    }

    Value eval(const Expr &e)
    {
        const NestingGuard nesting(m_nesting);
        charge(1);
        m_line = e.line;
        Value v = evalInner(e);
        if (v.isStr())
            charge(v.asStr().size() / 256);
        return v;
    }

    Value evalInner(const Expr &e)
    {
        switch (e.kind) {
        case Expr::Kind::TemplateData:
            return e.value;
        case Expr::Kind::Const:
            if (e.missingAtRuntime)
                throw runtimeError("integer literal too large");
            return e.value;
        case Expr::Kind::NSRef:
            throw runtimeError("cannot assign attribute on non-namespace object");
        case Expr::Kind::Name:
            return lookup(e.name);
        case Expr::Kind::Getattr:
            return getAttr(eval(*e.node), e.name);
        case Expr::Kind::Getitem: {
            const Value obj = eval(*e.node);
            if (e.arg->kind == Expr::Kind::Slice) {
                const Expr &sl = *e.arg;
                const Value start = sl.test ? eval(*sl.test) : Value::none();
                const Value stop = sl.expr1 ? eval(*sl.expr1) : Value::none();
                const Value step = sl.expr2 ? eval(*sl.expr2) : Value::none();
                return slice(obj, start, stop, step);
            }
            return getItem(obj, eval(*e.arg));
        }
        case Expr::Kind::Slice:
            throw runtimeError("slice outside of a subscript");
        case Expr::Kind::Tuple:
        case Expr::Kind::List: {
            ValueList items;
            for (const auto &c : e.items)
                items.push_back(eval(*c));
            return Value::seq(std::move(items), e.kind == Expr::Kind::Tuple ? SeqKind::Tuple : SeqKind::List);
        }
        case Expr::Kind::Dict: {
            std::vector<std::pair<Value, Value>> items;
            for (std::size_t k = 0; k + 1 < e.items.size(); k += 2) {
                Value key = eval(*e.items[k]);
                Value val = eval(*e.items[k + 1]);
                if (key.isDict() || key.isSeqOf(SeqKind::List))
                    throw runtimeError("unhashable type: '" + typeName(key) + "'");
                bool replaced = false;
                for (auto &kv : items)
                    if (pyEquals(kv.first, key)) {
                        kv.second = val;
                        replaced = true;
                    }
                if (!replaced)
                    items.emplace_back(std::move(key), std::move(val));
            }
            return Value::dict(std::move(items));
        }
        case Expr::Kind::CondExpr:
            if (truthy(eval(*e.test)))
                return eval(*e.expr1);
            if (e.expr2)
                return eval(*e.expr2);
            return Value::undefinedHint("the inline if-expression on line " + std::to_string(e.line) +
                                        " evaluated to false and no else section was defined.");
        case Expr::Kind::Or: {
            Value left = eval(*e.node);
            return truthy(left) ? left : eval(*e.arg);
        }
        case Expr::Kind::And: {
            Value left = eval(*e.node);
            return truthy(left) ? eval(*e.arg) : left;
        }
        case Expr::Kind::Not:
            return Value::boolean(!truthy(eval(*e.node)));
        case Expr::Kind::Compare: {
            Value left = eval(*e.node);
            for (std::size_t k = 0; k < e.ops.size(); ++k) {
                Value right = eval(*e.items[k]);
                const std::string &op = e.ops[k];
                bool r = false;
                if (op == "eq")
                    r = pyEquals(left, right);
                else if (op == "ne")
                    r = !pyEquals(left, right);
                else if (op == "in")
                    r = pyContains(right, left);
                else if (op == "notin")
                    r = !pyContains(right, left);
                else
                    r = pyCompare(op == "lt" ? "<" : op == "lteq" ? "<=" : op == "gt" ? ">" : ">=", left, right);
                if (!r)
                    return Value::boolean(false);
                left = std::move(right);
            }
            return Value::boolean(true);
        }
        case Expr::Kind::BinOp: {
            const Value left = eval(*e.node);
            const Value right = eval(*e.arg);
            return binaryOp(e.name, left, right);
        }
        case Expr::Kind::Unary:
            return unaryOp(e.name[0], eval(*e.node));
        case Expr::Kind::Concat: {
            std::string out;
            for (const auto &c : e.items) {
                out += toStr(eval(*c));
                if (out.size() > kMaxStringBytes)
                    throw runtimeError("string too large");
            }
            return Value::str(std::move(out));
        }
        case Expr::Kind::Filter:
            return applyFilter(e, e.node ? eval(*e.node) : Value());
        case Expr::Kind::Test: {
            const Value value = eval(*e.node);
            const CallArgs args = evalArgs(e);
            m_line = e.line;
            if (e.missingAtRuntime)
                throw runtimeError("No test named " + pyStrRepr(e.name) + " found.");
            if (!isSupportedTest(e.name))
                throw runtimeError("the test " + pyStrRepr(e.name) + " is not supported");
            return Value::boolean(callTest(e.name, value, args));
        }
        case Expr::Kind::Call: {
            const Value callee = eval(*e.node);
            CallArgs args = evalArgs(e);
            m_line = e.line;
            return callAny(callee, std::move(args));
        }
        }
        return Value();
    }
};

}

}

// Reports failures through the result instead of throwing: on a template error or any standard
// exception, ok is not set and partial text is dropped.
JinjaResult renderJinja(const std::string &templ, const nlohmann::ordered_json &context)
{
    JinjaResult result;
    std::optional<jinja::Renderer> renderer;
    try {
        const jinja::Template t = jinja::parseTemplate(templ);
        renderer.emplace(context);
        result.text = renderer->run(t);
        result.ok = true;
    } catch (const jinja::TemplateError &e) {
        result.syntaxError = e.syntax;
        // The line carried by the error wins; otherwise the line the renderer visited last is
        // used.
        result.errorLine = e.line > 0 ? e.line : (renderer ? renderer->line() : 1);
        result.error = "line " + std::to_string(result.errorLine) + ": " + e.message;
        result.text.clear();
    } catch (const std::exception &e) {
        // nothing may escape into the screens that show descriptions
        result.errorLine = renderer ? renderer->line() : 1;
        result.error = "line " + std::to_string(result.errorLine) + ": " + e.what();
        result.text.clear();
    }
    return result;
}
