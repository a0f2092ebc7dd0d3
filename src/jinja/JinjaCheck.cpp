#include "jinja/JinjaParser.h"

#include <set>

namespace jinja {

namespace {

// Filters and tests the reference environment knows; those we lack fail when
// they run, as unsupported rather than unknown.
const std::set<std::string> kReferenceFilters = {
    "abs",       "attr",       "batch",       "capitalize", "center",  "count",
    "d",         "default",    "dictsort",    "e",          "escape",  "filesizeformat",
    "first",     "float",      "forceescape", "format",     "groupby", "indent",
    "int",       "join",       "last",        "length",     "list",    "lower",
    "items",     "map",        "min",         "max",        "pprint",  "random",
    "reject",    "rejectattr", "replace",     "reverse",    "round",   "safe",
    "select",    "selectattr", "slice",       "sort",       "string",  "striptags",
    "sum",       "title",      "trim",        "truncate",   "unique",  "upper",
    "urlencode", "urlize",     "wordcount",   "wordwrap",   "xmlattr", "tojson"};
const std::set<std::string> kReferenceTests = {
    "odd",     "even",   "divisibleby", "defined",  "undefined", "filter", "test",    "none",
    "boolean", "false",  "true",        "integer",  "float",     "lower",  "upper",   "string",
    "mapping", "number", "sequence",    "iterable", "callable",  "sameas", "escaped", "in",
    "==",      "eq",     "equalto",     "!=",       "ne",        ">",      "gt",      "greaterthan",
    "ge",      ">=",     "<",           "lt",       "lessthan",  "<=",     "le"};
// Every filter and test of the reference is implemented; the sets stay apart so
// that a name the reference adds is refused until it is.
const std::set<std::string> &kOurFilters = kReferenceFilters;
const std::set<std::string> &kOurTests = kReferenceTests;

// The reference compiler's checks, in its visiting order: unknown filters and
// tests fail outside if-statements and inline ifs, and only when run inside them.
class Checker {
public:
    // Soft means an unknown name is tolerated until it is evaluated. The flag applies to this list
    // only; nested statements choose their own value for their bodies.
    void stmts(const StmtList &body, bool soft)
    {
        for (const auto &s : body)
            stmt(*s, soft);
    }

private:
    void stmt(Stmt &s, bool soft)
    {
        switch (s.kind) {
        case Stmt::Kind::Output:
            for (const auto &n : s.nodes)
                expr(n.get(), soft);
            break;
        case Stmt::Kind::If:
            expr(s.test.get(), true);
            stmts(s.body, true);
            for (const auto &[t, b] : s.elifs) {
                expr(t.get(), true);
                stmts(b, true);
            }
            stmts(s.elseBody, true);
            break;
        case Stmt::Kind::For:
            expr(s.test.get(), false);
            if (storesLoop(s))
                throw TemplateError("Can't assign to special loop variable in for-loop target", m_loopLine, true);
            if (s.recursive)
                throw TemplateError("recursive loops are not supported", s.line, true);
            expr(s.iter.get(), soft);
            stmts(s.body, false);
            stmts(s.elseBody, false);
            break;
        case Stmt::Kind::Assign:
            expr(s.iter.get(), soft);
            break;
        case Stmt::Kind::AssignBlock:
            stmts(s.body, false);
            expr(s.filter.get(), false);
            break;
        case Stmt::Kind::FilterBlock:
            stmts(s.body, false);
            expr(s.filter.get(), false);
            break;
        case Stmt::Kind::With:
            for (const auto &v : s.values)
                expr(v.get(), soft);
            stmts(s.body, false);
            break;
        case Stmt::Kind::CallBlock:
            expr(s.iter.get(), soft);
            [[fallthrough]];
        case Stmt::Kind::Macro:
            for (const auto &v : s.values)
                expr(v.get(), false);
            stmts(s.body, false);
            findSpecialNames(s);
            break;
        }
    }

    // The special names a macro body uses without defining them first, in
    // the order the reference visits the tree.
    struct SpecialNames {
        std::set<std::string> names{"caller", "kwargs", "varargs"};
        std::set<std::string> undeclared;

        void name(const std::string &n, bool load)
        {
            if (!names.count(n))
                return;
            if (load)
                undeclared.insert(n);
            else
                names.erase(n);
        }
        void target(const Expr *e)
        {
            if (!e)
                return;
            if (e->kind == Expr::Kind::Name || e->kind == Expr::Kind::NSRef) {
                name(e->name, e->kind == Expr::Kind::NSRef);
                return;
            }
            for (const auto &c : e->items)
                target(c.get());
        }
        void expr(const Expr *e)
        {
            if (!e)
                return;
            if (e->kind == Expr::Kind::Name)
                name(e->name, true);
            for (const Expr *c : {e->node.get(), e->arg.get(), e->test.get(), e->expr1.get(), e->expr2.get()})
                expr(c);
            for (const auto &c : e->items)
                expr(c.get());
            for (const auto &kw : e->kwargs)
                expr(kw.second.get());
            expr(e->dynArgs.get());
            expr(e->dynKwargs.get());
        }
        void stmts(const StmtList &list)
        {
            for (const auto &c : list)
                stmt(*c);
        }
        void stmt(const Stmt &s)
        {
            switch (s.kind) {
            case Stmt::Kind::For:
                target(s.target.get());
                expr(s.iter.get());
                stmts(s.body);
                stmts(s.elseBody);
                expr(s.test.get());
                return;
            case Stmt::Kind::Assign:
                target(s.target.get());
                expr(s.iter.get());
                return;
            case Stmt::Kind::AssignBlock:
                target(s.target.get());
                expr(s.filter.get());
                stmts(s.body);
                return;
            case Stmt::Kind::FilterBlock:
                stmts(s.body);
                expr(s.filter.get());
                return;
            case Stmt::Kind::With:
                for (const auto &t : s.nodes)
                    target(t.get());
                for (const auto &v : s.values)
                    expr(v.get());
                stmts(s.body);
                return;
            case Stmt::Kind::Macro:
            case Stmt::Kind::CallBlock:
                expr(s.iter.get());
                for (const auto &p : s.nodes)
                    target(p.get());
                for (const auto &v : s.values)
                    expr(v.get());
                stmts(s.body);
                return;
            case Stmt::Kind::Output:
                for (const auto &n : s.nodes)
                    expr(n.get());
                return;
            case Stmt::Kind::If:
                expr(s.test.get());
                stmts(s.body);
                for (const auto &[t, b] : s.elifs) {
                    expr(t.get());
                    stmts(b);
                }
                stmts(s.elseBody);
                return;
            }
        }
    };

    static void findSpecialNames(Stmt &s)
    {
        SpecialNames found;
        found.stmts(s.body);
        const auto &u = found.undeclared;
        bool explicitKwargs = false, explicitVarargs = false;
        for (std::size_t k = 0; k < s.nodes.size(); ++k) {
            const std::string &n = s.nodes[k]->name;
            if (n == "caller") {
                const bool hasDefault = k + s.values.size() >= s.nodes.size();
                if (u.count("caller") && !hasDefault)
                    throw TemplateError("When defining macros or call blocks the special \"caller\" argument must be "
                                        "omitted or be given a default.",
                                        s.line, true);
            }
            explicitKwargs = explicitKwargs || n == "kwargs";
            explicitVarargs = explicitVarargs || n == "varargs";
        }
        s.usesCaller = u.count("caller") > 0;
        s.usesKwargs = u.count("kwargs") > 0 && !explicitKwargs;
        s.usesVarargs = u.count("varargs") > 0 && !explicitVarargs;
    }

    // Tests a node's own name before its operands, so the outer of two unknown filters is the one
    // reported. Null children are accepted, which lets callers pass optional parts unchecked.
    void expr(Expr *e, bool soft)
    {
        if (!e)
            return;
        if (e->kind == Expr::Kind::Filter || e->kind == Expr::Kind::Test) {
            const bool isFilter = e->kind == Expr::Kind::Filter;
            const auto &reference = isFilter ? kReferenceFilters : kReferenceTests;
            const char *what = isFilter ? "filter" : "test";
            if (!reference.count(e->name)) {
                if (!soft)
                    throw TemplateError(std::string("No ") + what + " named " + pyStrRepr(e->name) + ".", e->line,
                                        true);
                // Written into the tree itself, so the mark outlives this checker.
                e->missingAtRuntime = true;
            }
            // a known filter or test this renderer lacks fails when it runs
        }
        if (e->kind == Expr::Kind::CondExpr)
            soft = true;
        // The true branch is visited before the condition here, unlike the general order below,
        // and the early return stops the children from being visited twice.
        if (e->kind == Expr::Kind::CondExpr) {
            expr(e->expr1.get(), soft);
            expr(e->test.get(), soft);
            expr(e->expr2.get(), soft);
            return;
        }
        expr(e->node.get(), soft);
        expr(e->arg.get(), soft);
        expr(e->test.get(), soft);
        expr(e->expr1.get(), soft);
        expr(e->expr2.get(), soft);
        for (const auto &c : e->items)
            expr(c.get(), soft);
        for (const auto &kw : e->kwargs)
            expr(kw.second.get(), soft);
        expr(e->dynArgs.get(), soft);
        expr(e->dynKwargs.get(), soft);
    }

    // Set by targetStoresLoop when it returns true; it has no meaning before that.
    int m_loopLine = 0;

    // Every store to `loop` anywhere inside the for statement, in the order the
    // reference walks the tree (With targets are parameters, not stores).
    bool storesLoop(const Stmt &s)
    {
        if (targetStoresLoop(s.target.get()))
            return true;
        return listStoresLoop(s.body) || listStoresLoop(s.elseBody);
    }

    bool listStoresLoop(const StmtList &list)
    {
        for (const auto &c : list)
            if (anyStoreLoop(*c))
                return true;
        return false;
    }

    // Descends through items, so a tuple target such as a, loop is caught as well. Stops at the
    // first match, which fixes the line that gets reported.
    bool targetStoresLoop(const Expr *target)
    {
        if (!target)
            return false;
        if (target->kind == Expr::Kind::Name && target->name == "loop") {
            m_loopLine = target->line;
            return true;
        }
        for (const auto &c : target->items)
            if (targetStoresLoop(c.get()))
                return true;
        return false;
    }

    // Nested for targets count as stores too, so an inner loop over a variable named loop makes
    // the outer for fail.
    bool anyStoreLoop(const Stmt &s)
    {
        if (s.kind == Stmt::Kind::For || s.kind == Stmt::Kind::Assign || s.kind == Stmt::Kind::AssignBlock)
            if (targetStoresLoop(s.target.get()))
                return true;
        if (listStoresLoop(s.body))
            return true;
        for (const auto &e : s.elifs)
            if (listStoresLoop(e.second))
                return true;
        return listStoresLoop(s.elseBody);
    }
};

// The reference compiles templates to Python, whose compiler refuses more than
// 20 nested loop bodies; the else part of a loop is outside its body.
void checkStaticBlocks(const StmtList &body, int loopDepth)
{
    for (const auto &s : body) {
        if (s->kind == Stmt::Kind::Macro || s->kind == Stmt::Kind::CallBlock) {
            // a macro body is a function of its own
            checkStaticBlocks(s->body, 0);
        } else if (s->kind == Stmt::Kind::For) {
            if (loopDepth + 1 > 20)
                throw TemplateError("too many statically nested blocks", s->line, true);
            checkStaticBlocks(s->body, loopDepth + 1);
        } else {
            checkStaticBlocks(s->body, loopDepth);
            for (const auto &e : s->elifs)
                checkStaticBlocks(e.second, loopDepth);
        }
        checkStaticBlocks(s->elseBody, loopDepth);
    }
}

}

// Starts strict at top level. Nesting is checked last, so a template with both an unknown filter
// and too many loops reports the filter.
void checkTemplate(Template &t)
{
    Checker().stmts(t.body, false);
    checkStaticBlocks(t.body, 0);
}

// Exact, case-sensitive lookup. True means implemented here, which is narrower than
// isReferenceFilter.
bool isSupportedFilter(const std::string &name)
{
    return kOurFilters.count(name) > 0;
}
bool isSupportedTest(const std::string &name)
{
    return kOurTests.count(name) > 0;
}
bool isReferenceFilter(const std::string &name)
{
    return kReferenceFilters.count(name) > 0;
}
// True also for tests that are known but not implemented, such as sameas, so it does not tell
// whether a test can run.
bool isReferenceTest(const std::string &name)
{
    return kReferenceTests.count(name) > 0;
}

}
