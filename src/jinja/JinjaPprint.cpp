// The pprint filter: Python's pprint.pformat() with its defaults (width 80,
// indent 1, dicts sorted), for the values templates hold.

#include "jinja/JinjaCall.h"
#include "jinja/JinjaText.h"

#include <algorithm>

namespace jinja {

namespace {

constexpr std::int64_t kWidth = 80;
constexpr int kMaxDepth = 200;

bool isPlainSeq(const Value &v)
{
    return (v.isSeqOf(SeqKind::List) || v.isSeqOf(SeqKind::Tuple)) && v.seqData().reprText.empty();
}

std::int64_t width(const std::string &s)
{
    return static_cast<std::int64_t>(codePointCount(s));
}

class Printer {
public:
    std::string out;

    void format(const Value &v, std::int64_t indent, std::int64_t allowance, int level)
    {
        const std::string rep = safeRepr(v, 0);
        if (width(rep) > kWidth - indent - allowance) {
            if (level + 1 > kMaxDepth)
                throw runtimeError("maximum recursion depth exceeded while pretty-printing");
            if (v.isDict())
                return dict(v, indent, allowance, level + 1);
            if (isPlainSeq(v))
                return seq(v, indent, allowance, level + 1);
            if (v.isStr() && !v.isMarkup())
                return str(v.asStr(), indent, allowance, level + 1);
        }
        add(rep);
    }

private:
    void add(const std::string &s)
    {
        out += s;
        if (out.size() > kMaxStringBytes)
            throw runtimeError("string too large");
    }

    // pprint's _safe_key(): values that do not compare are ordered by their type's name.
    static bool safeLess(const Value &a, const Value &b)
    {
        try {
            return pyCompare("<", a, b);
        } catch (const TemplateError &) {
            return "<class '" + typeName(a) + "'>" < "<class '" + typeName(b) + "'>";
        }
    }

    static std::vector<std::pair<Value, Value>> sortedItems(const Value &d)
    {
        auto items = d.dictData().items;
        chargeWork(items.size());
        std::stable_sort(items.begin(), items.end(),
                         [](const auto &a, const auto &b) { return safeLess(a.first, b.first); });
        return items;
    }

    std::string safeRepr(const Value &v, int depth)
    {
        if (depth > kMaxDepth)
            throw runtimeError("maximum recursion depth exceeded while pretty-printing");
        std::string rep;
        if (v.isDict()) {
            rep = "{";
            bool first = true;
            for (const auto &[k, val] : sortedItems(v)) {
                if (!first)
                    rep += ", ";
                first = false;
                rep += safeRepr(k, depth + 1) + ": " + safeRepr(val, depth + 1);
                if (rep.size() > kMaxStringBytes)
                    throw runtimeError("string too large");
            }
            rep += "}";
        } else if (isPlainSeq(v)) {
            const auto &items = v.seqData().items;
            const bool list = v.isSeqOf(SeqKind::List);
            rep = list ? "[" : "(";
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (k)
                    rep += ", ";
                rep += safeRepr(items[k], depth + 1);
                if (rep.size() > kMaxStringBytes)
                    throw runtimeError("string too large");
            }
            rep += list ? "]" : items.size() == 1 ? ",)" : ")";
        } else {
            rep = toRepr(v);
        }
        chargeWork(1 + rep.size() / 64);
        return rep;
    }

    void dict(const Value &v, std::int64_t indent, std::int64_t allowance, int level)
    {
        add("{");
        const auto items = sortedItems(v);
        indent += 1;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const bool last = k + 1 == items.size();
            const std::string rep = safeRepr(items[k].first, 0);
            add(rep + ": ");
            format(items[k].second, indent + width(rep) + 2, last ? allowance + 1 : 1, level);
            if (!last)
                add(",\n" + std::string(static_cast<std::size_t>(indent), ' '));
        }
        add("}");
    }

    void seq(const Value &v, std::int64_t indent, std::int64_t allowance, int level)
    {
        const auto &items = v.seqData().items;
        const bool list = v.isSeqOf(SeqKind::List);
        const std::string end = list ? "]" : items.size() == 1 ? ",)" : ")";
        add(list ? "[" : "(");
        allowance += static_cast<std::int64_t>(end.size());
        indent += 1;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const bool last = k + 1 == items.size();
            if (k)
                add(",\n" + std::string(static_cast<std::size_t>(indent), ' '));
            format(items[k], indent, last ? allowance : 1, level);
        }
        add(end);
    }

    void str(const std::string &s, std::int64_t indent, std::int64_t allowance, int level)
    {
        if (s.empty()) {
            add(pyStrRepr(s));
            return;
        }
        std::vector<std::string> chunks;
        const auto lines = pySplitLines(toU32(s), true);
        if (level == 1) {
            indent += 1;
            allowance += 1;
        }
        const std::int64_t maxWidth = kWidth - indent;
        std::int64_t maxWidth1 = maxWidth;
        std::string rep;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            chargeWork(1 + lines[i].size() / 64);
            rep = pyStrRepr(fromU32(lines[i]));
            const bool lastLine = i + 1 == lines.size();
            if (lastLine)
                maxWidth1 -= allowance;
            if (width(rep) <= maxWidth1) {
                chunks.push_back(rep);
                continue;
            }
            // alternating runs of non-space then space: re.findall(r'\S*\s*', line)
            std::vector<std::u32string> parts;
            const std::u32string &line = lines[i];
            for (std::size_t k = 0; k < line.size();) {
                const std::size_t b = k;
                while (k < line.size() && !isPySpace(line[k]))
                    ++k;
                while (k < line.size() && isPySpace(line[k]))
                    ++k;
                parts.push_back(line.substr(b, k - b));
            }
            std::int64_t maxWidth2 = maxWidth;
            std::u32string current;
            for (std::size_t j = 0; j < parts.size(); ++j) {
                const std::u32string candidate = current + parts[j];
                if (j + 1 == parts.size() && lastLine)
                    maxWidth2 -= allowance;
                if (width(pyStrRepr(fromU32(candidate))) > maxWidth2) {
                    if (!current.empty())
                        chunks.push_back(pyStrRepr(fromU32(current)));
                    current = parts[j];
                } else {
                    current = candidate;
                }
            }
            if (!current.empty())
                chunks.push_back(pyStrRepr(fromU32(current)));
        }
        if (chunks.size() == 1) {
            add(rep);
            return;
        }
        if (level == 1)
            add("(");
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (i > 0)
                add("\n" + std::string(static_cast<std::size_t>(indent), ' '));
            add(chunks[i]);
        }
        if (level == 1)
            add(")");
    }
};

}

Value pprintValue(const Value &v)
{
    Printer p;
    p.format(v, 0, 0, 0);
    return Value::str(std::move(p.out));
}

}
