// Filters over sequences: sorting, picking, grouping, mapping and cutting.

#include "jinja/JinjaCall.h"
#include "jinja/JinjaParser.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace jinja {

namespace {

Value generator(ValueList items)
{
    return Value::seq(std::move(items), SeqKind::Iterator, "generator");
}

// The body of a filter that the reference writes as a generator: what it
// yields before failing is kept, and the failure waits for whoever consumes it.
template<typename Body> Value lazily(Body body)
{
    ValueList out;
    try {
        body(out);
    } catch (const TemplateError &e) {
        return Value::failingGenerator(std::move(out), e.message);
    }
    return generator(std::move(out));
}

// The items of `value` for a generator body; a failure of `value` itself comes after them.
struct Source {
    std::string pending; // before items, which are read first
    ValueList items;
    explicit Source(const Value &value)
        : items(iterateSome(value, pending))
    {}
    void finish() const
    {
        if (!pending.empty())
            throw runtimeError(pending);
    }
};

void chargeSort(std::size_t n)
{
    std::uint64_t log = 1;
    while ((std::size_t{1} << log) < n)
        ++log;
    chargeWork(n * log);
}

// sorted(items, key=..., reverse=...): stable, comparing keys with < only.
ValueList sortedByKeys(ValueList items, const ValueList &keys, bool reverse)
{
    chargeSort(items.size());
    std::vector<std::size_t> order(items.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return reverse ? pyCompare("<", keys[b], keys[a]) : pyCompare("<", keys[a], keys[b]);
    });
    ValueList out;
    out.reserve(items.size());
    for (const std::size_t k : order)
        out.push_back(items[k]);
    return out;
}

bool hashable(const Value &v)
{
    if (v.isDict() || v.isSeqOf(SeqKind::List) || v.isSeqOf(SeqKind::DictKeys) || v.isSeqOf(SeqKind::DictItems))
        return false;
    if (v.isSeqOf(SeqKind::Tuple))
        return std::all_of(v.seqData().items.begin(), v.seqData().items.end(), hashable);
    return true;
}

// A hash that agrees with pyEquals() on hashable values (1 == 1.0 == True).
std::size_t hashOf(const Value &v)
{
    if (v.isNumber()) {
        if (v.isIntegral())
            return std::hash<std::int64_t>()(v.asInt());
        const double d = v.asFloat();
        if (d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return std::hash<std::int64_t>()(static_cast<std::int64_t>(d));
        return std::hash<double>()(d);
    }
    if (v.isStr())
        return std::hash<std::string>()(v.asStr());
    if (v.isSeq()) {
        std::size_t h = 0x345678;
        for (const auto &item : v.seqData().items)
            h = h * 1000003u ^ hashOf(item);
        return h;
    }
    return v.data.index();
}

Value filterSort(const Value &value, const Slots &s)
{
    const bool reverse = truthy(orDefault(s[0], Value::boolean(false)));
    const bool caseSensitive = truthy(orDefault(s[1], Value::boolean(false)));
    const Value attribute = orDefault(s[2], Value::none());
    ValueList parts;
    if (attribute.isStr()) {
        std::size_t start = 0;
        const std::string &a = attribute.asStr();
        while (true) {
            const std::size_t comma = a.find(',', start);
            parts.push_back(Value::str(a.substr(start, comma == std::string::npos ? comma : comma - start)));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    } else {
        parts.push_back(attribute);
    }
    const ValueList items = iterate(value);
    ValueList keys;
    keys.reserve(items.size());
    for (const auto &item : items) {
        ValueList key;
        for (const auto &part : parts) {
            const Value v = attrGet(item, part);
            key.push_back(caseSensitive ? v : ignoreCase(v));
        }
        keys.push_back(Value::seq(std::move(key)));
    }
    return Value::seq(sortedByKeys(items, keys, reverse));
}

Value filterUnique(const Value &value, const Slots &s)
{
    const bool caseSensitive = truthy(orDefault(s[0], Value::boolean(false)));
    const Value attribute = orDefault(s[1], Value::none());
    return lazily([&](ValueList &out) {
        const Source source(value);
        std::unordered_multimap<std::size_t, Value> seen;
        for (const auto &item : source.items) {
            chargeWork(1);
            Value key = attrGet(item, attribute);
            if (!caseSensitive)
                key = ignoreCase(key);
            if (!hashable(key))
                throw runtimeError("unhashable type: '" + typeName(key) + "'");
            const std::size_t h = hashOf(key);
            const auto range = seen.equal_range(h);
            if (std::any_of(range.first, range.second, [&](const auto &kv) { return pyEquals(kv.second, key); }))
                continue;
            seen.emplace(h, std::move(key));
            out.push_back(item);
        }
        source.finish();
    });
}

Value filterMinMax(const Value &value, const Slots &s, bool isMax)
{
    const bool caseSensitive = truthy(orDefault(s[0], Value::boolean(false)));
    const Value attribute = orDefault(s[1], Value::none());
    const ValueList items = iterate(value);
    if (items.empty())
        return Value::undefinedHint("No aggregated item, sequence was empty.");
    auto keyOf = [&](const Value &item) {
        const Value v = attrGet(item, attribute);
        return caseSensitive ? v : ignoreCase(v);
    };
    std::size_t best = 0;
    Value bestKey = keyOf(items[0]);
    for (std::size_t k = 1; k < items.size(); ++k) {
        Value key = keyOf(items[k]);
        if (pyCompare(isMax ? ">" : "<", key, bestKey)) {
            best = k;
            bestKey = std::move(key);
        }
    }
    return items[best];
}

Value filterSum(const Value &value, const Slots &s)
{
    const Value attribute = orDefault(s[0], Value::none());
    Value total = orDefault(s[1], Value::integer(0));
    if (total.isStr())
        throw runtimeError("sum() can't sum strings [use ''.join(seq) instead]");
    for (const auto &item : iterate(value)) {
        chargeWork(1);
        total = binaryOp("+", total, attrGet(item, attribute));
    }
    return total;
}

const Value *keyword(const CallArgs &args, const char *name)
{
    for (const auto &[k, v] : args.kw)
        if (k == name)
            return &v;
    return nullptr;
}

std::string nameRepr(const Value &name)
{
    return name.isStr() ? pyStrRepr(name.asStr()) : toRepr(name);
}

Value applyNamedFilter(const Value &name, const Value &item, const CallArgs &rest)
{
    if (!name.isStr() || !isReferenceFilter(name.asStr()))
        throw runtimeError("No filter named " + nameRepr(name) + ".");
    return callFilter(name.asStr(), item, rest);
}

bool applyNamedTest(const Value &name, const Value &item, const CallArgs &rest)
{
    if (!name.isStr() || !isReferenceTest(name.asStr()))
        throw runtimeError("No test named " + nameRepr(name) + ".");
    return callTest(name.asStr(), item, rest);
}

Value filterMap(const Value &value, const CallArgs &args)
{
    return lazily([&](ValueList &out) {
        if (!truthy(value))
            return;
        const Value *attribute = args.pos.empty() ? keyword(args, "attribute") : nullptr;
        if (attribute) {
            for (const auto &[k, v] : args.kw)
                if (k != "attribute" && k != "default")
                    throw runtimeError("Unexpected keyword argument " + pyStrRepr(k));
        } else if (args.pos.empty()) {
            throw runtimeError("map requires a filter argument");
        }
        const Value *dflt = keyword(args, "default");
        const CallArgs rest =
            attribute ? CallArgs{} : CallArgs{ValueList(args.pos.begin() + 1, args.pos.end()), args.kw};
        const Source source(value);
        for (const auto &item : source.items) {
            chargeWork(1);
            out.push_back(attribute ? attrGet(item, *attribute, dflt ? *dflt : Value::none())
                                    : applyNamedFilter(args.pos[0], item, rest));
        }
        source.finish();
    });
}

Value filterSelect(const Value &value, const CallArgs &args, bool keep, bool byAttribute)
{
    return lazily([&](ValueList &out) {
        if (!truthy(value))
            return;
        std::size_t off = 0;
        Value attribute = Value::none();
        if (byAttribute) {
            if (args.pos.empty())
                throw runtimeError("Missing parameter for attribute name");
            attribute = args.pos[0];
            off = 1;
        }
        const bool hasTest = args.pos.size() > off;
        CallArgs rest;
        if (hasTest)
            rest =
                CallArgs{ValueList(args.pos.begin() + static_cast<std::ptrdiff_t>(off) + 1, args.pos.end()), args.kw};
        const Source source(value);
        for (const auto &item : source.items) {
            chargeWork(1);
            const Value subject = byAttribute ? attrGet(item, attribute) : item;
            const bool pass = hasTest ? applyNamedTest(args.pos[off], subject, rest) : truthy(subject);
            if (pass == keep)
                out.push_back(item);
        }
        source.finish();
    });
}

Value filterGroupby(const Value &value, const Slots &s)
{
    const Value &attribute = *s[0];
    const Value dflt = orDefault(s[1], Value::none());
    const bool caseSensitive = truthy(orDefault(s[2], Value::boolean(false)));
    const ValueList items = iterate(value);
    ValueList keys;
    for (const auto &item : items) {
        const Value v = attrGet(item, attribute, dflt);
        keys.push_back(caseSensitive ? v : ignoreCase(v));
    }
    const ValueList sorted = sortedByKeys(items, keys, false);
    ValueList groups;
    ValueList members;
    Value current;
    bool open = false;
    auto close = [&]() {
        const Value shown = caseSensitive ? current : attrGet(members.front(), attribute, dflt);
        groups.push_back(Value::seq({shown, Value::seq(std::move(members))}, SeqKind::Tuple, "_GroupTuple"));
        members.clear();
    };
    for (const auto &item : sorted) {
        Value v = attrGet(item, attribute, dflt);
        if (!caseSensitive)
            v = ignoreCase(v);
        if (open && !pyEquals(current, v))
            close();
        if (members.empty())
            current = v;
        open = true;
        members.push_back(item);
    }
    if (open)
        close();
    return Value::seq(std::move(groups));
}

Value filterDictsort(const Value &value, const Slots &s)
{
    const bool caseSensitive = truthy(orDefault(s[0], Value::boolean(false)));
    const Value by = orDefault(s[1], Value::str("key"));
    const bool reverse = truthy(orDefault(s[2], Value::boolean(false)));
    std::size_t pos = 0;
    if (by.isStr() && by.asStr() == "value")
        pos = 1;
    else if (!by.isStr() || by.asStr() != "key")
        throw runtimeError("You can only sort by either \"key\" or \"value\"");
    if (value.isUndefined())
        failUndefined(value);
    if (!value.isDict())
        throw runtimeError("'" + typeName(value) + "' object has no attribute 'items'");
    ValueList items;
    ValueList keys;
    for (const auto &[k, v] : value.dictData().items) {
        items.push_back(Value::seq({k, v}, SeqKind::Tuple));
        const Value &key = pos == 0 ? k : v;
        keys.push_back(caseSensitive ? key : ignoreCase(key));
    }
    return Value::seq(sortedByKeys(std::move(items), keys, reverse));
}

void checkItems(std::uint64_t n)
{
    if (n > kMaxSeqItems)
        throw runtimeError("sequence too large");
}

Value filterBatch(const Value &value, const Slots &s)
{
    const Value &linecount = *s[0];
    const Value fill = orDefault(s[1], Value::none());
    return lazily([&](ValueList &out) {
        const Source source(value);
        ValueList tmp;
        for (const auto &item : source.items) {
            chargeWork(1);
            if (pyEquals(Value::integer(static_cast<std::int64_t>(tmp.size())), linecount)) {
                out.push_back(Value::seq(std::move(tmp)));
                tmp.clear();
            }
            tmp.push_back(item);
        }
        source.finish();
        if (!tmp.empty()) {
            if (!fill.isNone() && pyCompare("<", Value::integer(static_cast<std::int64_t>(tmp.size())), linecount)) {
                if (!linecount.isIntegral())
                    throw runtimeError("can't multiply sequence by non-int of type '" + typeName(linecount) + "'");
                const std::uint64_t missing = static_cast<std::uint64_t>(linecount.asInt()) - tmp.size();
                checkItems(missing);
                chargeWork(missing);
                chargeCopies(missing * (fill.isStr() ? fill.asStr().size() : 0));
                tmp.insert(tmp.end(), missing, fill);
            }
            out.push_back(Value::seq(std::move(tmp)));
        }
    });
}

Value filterSlice(const Value &value, const Slots &s)
{
    const Value slicesArg = *s[0];
    const Value fill = orDefault(s[1], Value::none());
    return lazily([&](ValueList &out) {
        const ValueList seq = iterate(value);
        const std::int64_t slices = requireIndex(slicesArg);
        const auto length = static_cast<std::int64_t>(seq.size());
        if (slices == 0)
            throw runtimeError("integer division or modulo by zero");
        if (slices < 0)
            return;
        checkItems(static_cast<std::uint64_t>(slices));
        chargeWork(static_cast<std::uint64_t>(slices) + seq.size());
        chargeCopies(static_cast<std::uint64_t>(slices) * (fill.isStr() ? fill.asStr().size() : 0));
        const std::int64_t perSlice = length / slices;
        const std::int64_t withExtra = length % slices;
        std::int64_t offset = 0;
        for (std::int64_t k = 0; k < slices; ++k) {
            const std::int64_t start = offset + k * perSlice;
            if (k < withExtra)
                ++offset;
            const std::int64_t end = offset + (k + 1) * perSlice;
            ValueList part(seq.begin() + start, seq.begin() + end);
            if (!fill.isNone() && k >= withExtra)
                part.push_back(fill);
            out.push_back(Value::seq(std::move(part)));
        }
    });
}

Value filterRandom(const Value &value)
{
    if (value.isUndefined())
        return Value::undefinedHint("No random item, sequence was empty.");
    if (!value.isStr() && !value.isSeqOf(SeqKind::List) && !value.isSeqOf(SeqKind::Tuple) &&
        !value.isSeqOf(SeqKind::Range))
        throw runtimeError("a random item of a " + typeName(value) + " is not supported");
    const ValueList items = iterate(value);
    if (items.empty())
        return Value::undefinedHint("No random item, sequence was empty.");
    return items[nextRandom() % items.size()];
}

}

bool callSeqFilter(const std::string &name, const Value &value, const CallArgs &args, Value &out)
{
    if (name == "sort")
        out = filterSort(value, bind("do_sort", args, {"reverse", "case_sensitive", "attribute"}));
    else if (name == "unique")
        out = filterUnique(value, bind("do_unique", args, {"case_sensitive", "attribute"}));
    else if (name == "min" || name == "max")
        out = filterMinMax(value, bind("do_" + name, args, {"case_sensitive", "attribute"}), name == "max");
    else if (name == "sum")
        out = filterSum(value, bind("sync_do_sum", args, {"attribute", "start"}));
    else if (name == "map")
        out = filterMap(value, args);
    else if (name == "select" || name == "reject")
        out = filterSelect(value, args, name == "select", false);
    else if (name == "selectattr" || name == "rejectattr")
        out = filterSelect(value, args, name == "selectattr", true);
    else if (name == "groupby")
        out = filterGroupby(value, bind("sync_do_groupby", args, {"attribute", "default", "case_sensitive"}, 1));
    else if (name == "dictsort")
        out = filterDictsort(value, bind("do_dictsort", args, {"case_sensitive", "by", "reverse"}));
    else if (name == "batch")
        out = filterBatch(value, bind("do_batch", args, {"linecount", "fill_with"}, 1));
    else if (name == "slice")
        out = filterSlice(value, bind("sync_do_slice", args, {"slices", "fill_with"}, 1));
    else if (name == "random")
        out = (bind("do_random", args, {}), filterRandom(value));
    else if (name == "attr") {
        const Slots s = bind("do_attr", args, {"name"}, 1);
        if (value.isUndefined())
            failUndefined(value);
        out = pyAttr(value, toStr(*s[0]));
    } else
        return false;
    return true;
}

}
