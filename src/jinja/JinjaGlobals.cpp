// The globals of the environment (range, dict, lipsum, cycler, joiner,
// namespace) and the objects some of them make.

#include "jinja/JinjaCall.h"
#include "jinja/JinjaText.h"

#include <algorithm>

namespace jinja {

namespace {

Value rangeOf(const CallArgs &args)
{
    if (!args.kw.empty())
        throw runtimeError("range() takes no keyword arguments");
    if (args.pos.empty() || args.pos.size() > 3)
        throw runtimeError("range expected at most 3 arguments, got " + std::to_string(args.pos.size()));
    std::int64_t start = 0, stop = 0, step = 1;
    if (args.pos.size() == 1) {
        stop = requireIndex(args.pos[0]);
    } else {
        start = requireIndex(args.pos[0]);
        stop = requireIndex(args.pos[1]);
        if (args.pos.size() == 3)
            step = requireIndex(args.pos[2]);
    }
    if (step == 0)
        throw runtimeError("range() arg 3 must not be zero");
    // count first so that a huge range fails before anything is built
    const long double span = static_cast<long double>(stop) - static_cast<long double>(start);
    const long double count = span / step;
    if (count > static_cast<long double>(kMaxSeqItems))
        throw runtimeError("range too large");
    ValueList items;
    for (std::int64_t v = start; step > 0 ? v < stop : v > stop; v += step)
        items.push_back(Value::integer(v));
    std::string repr = "range(" + std::to_string(start) + ", " + std::to_string(stop);
    if (step != 1)
        repr += ", " + std::to_string(step);
    return Value::seq(std::move(items), SeqKind::Range, repr + ")");
}

// dict(mapping or pairs, **kwargs)
Value makeDict(const CallArgs &args)
{
    if (args.pos.size() > 1)
        throw runtimeError("dict expected at most 1 argument, got " + std::to_string(args.pos.size()));
    std::vector<std::pair<Value, Value>> items;
    auto put = [&](Value k, Value v) {
        if (!k.isStr() && !k.isNumber() && !k.isNone() && !k.isSeqOf(SeqKind::Tuple))
            throw runtimeError("unhashable type: '" + typeName(k) + "'");
        for (auto &kv : items)
            if (pyEquals(kv.first, k)) {
                kv.second = std::move(v);
                return;
            }
        items.emplace_back(std::move(k), std::move(v));
    };
    if (!args.pos.empty()) {
        const Value &src = args.pos[0];
        if (src.isDict()) {
            items = src.dictData().items;
        } else {
            const ValueList pairs = iterate(src);
            for (std::size_t k = 0; k < pairs.size(); ++k) {
                if (!pairs[k].isStr() && !pairs[k].isSeq() && !pairs[k].isDict())
                    throw runtimeError("cannot convert dictionary update sequence element #" + std::to_string(k) +
                                       " to a sequence");
                const ValueList kv = iterate(pairs[k]);
                if (kv.size() != 2)
                    throw runtimeError("dictionary update sequence element #" + std::to_string(k) + " has length " +
                                       std::to_string(kv.size()) + "; 2 is required");
                put(kv[0], kv[1]);
            }
        }
    }
    for (const auto &[k, v] : args.kw)
        put(Value::str(k), v);
    return Value::dict(std::move(items));
}

const char *const kLoremWords[] = {
    "a",          "ac",          "accumsan",     "ad",           "adipiscing",  "aenean",
    "aliquam",    "aliquet",     "amet",         "ante",         "aptent",      "arcu",
    "at",         "auctor",      "augue",        "bibendum",     "blandit",     "class",
    "commodo",    "condimentum", "congue",       "consectetuer", "consequat",   "conubia",
    "convallis",  "cras",        "cubilia",      "cum",          "curabitur",   "curae",
    "cursus",     "dapibus",     "diam",         "dictum",       "dictumst",    "dignissim",
    "dis",        "dolor",       "donec",        "dui",          "duis",        "egestas",
    "eget",       "eleifend",    "elementum",    "elit",         "enim",        "erat",
    "eros",       "est",         "et",           "etiam",        "eu",          "euismod",
    "facilisi",   "facilisis",   "fames",        "faucibus",     "felis",       "fermentum",
    "feugiat",    "fringilla",   "fusce",        "gravida",      "habitant",    "habitasse",
    "hac",        "hendrerit",   "hymenaeos",    "iaculis",      "id",          "imperdiet",
    "in",         "inceptos",    "integer",      "interdum",     "ipsum",       "justo",
    "lacinia",    "lacus",       "laoreet",      "lectus",       "leo",         "libero",
    "ligula",     "litora",      "lobortis",     "lorem",        "luctus",      "maecenas",
    "magna",      "magnis",      "malesuada",    "massa",        "mattis",      "mauris",
    "metus",      "mi",          "molestie",     "mollis",       "montes",      "morbi",
    "mus",        "nam",         "nascetur",     "natoque",      "nec",         "neque",
    "netus",      "nibh",        "nisi",         "nisl",         "non",         "nonummy",
    "nostra",     "nulla",       "nullam",       "nunc",         "odio",        "orci",
    "ornare",     "parturient",  "pede",         "pellentesque", "penatibus",   "per",
    "pharetra",   "phasellus",   "placerat",     "platea",       "porta",       "porttitor",
    "posuere",    "potenti",     "praesent",     "pretium",      "primis",      "proin",
    "pulvinar",   "purus",       "quam",         "quis",         "quisque",     "rhoncus",
    "ridiculus",  "risus",       "rutrum",       "sagittis",     "sapien",      "scelerisque",
    "sed",        "sem",         "semper",       "senectus",     "sit",         "sociis",
    "sociosqu",   "sodales",     "sollicitudin", "suscipit",     "suspendisse", "taciti",
    "tellus",     "tempor",      "tempus",       "tincidunt",    "torquent",    "tortor",
    "tristique",  "turpis",      "ullamcorper",  "ultrices",     "ultricies",   "urna",
    "ut",         "varius",      "vehicula",     "vel",          "velit",       "venenatis",
    "vestibulum", "vitae",       "vivamus",      "viverra",      "volutpat",    "vulputate"};

// random.randrange(lo, hi) from this render's random sequence (see nextRandom()).
std::int64_t randomBetween(std::int64_t lo, std::int64_t hi)
{
    if (hi <= lo)
        throw runtimeError("empty range for randrange() (" + std::to_string(lo) + ", " + std::to_string(hi) + ", " +
                           std::to_string(hi - lo) + ")");
    return lo + static_cast<std::int64_t>(nextRandom() % static_cast<std::uint64_t>(hi - lo));
}

// generate_lorem_ipsum(): the reference's algorithm over this render's random sequence.
Value lipsum(const Slots &s)
{
    const std::int64_t n = requireIndex(orDefault(s[0], Value::integer(5)));
    const bool html = truthy(orDefault(s[1], Value::boolean(true)));
    const std::int64_t lo = requireIndex(orDefault(s[2], Value::integer(20)));
    const std::int64_t hi = requireIndex(orDefault(s[3], Value::integer(100)));
    std::vector<std::string> paragraphs;
    std::size_t total = 0;
    for (std::int64_t k = 0; k < n; ++k) {
        bool nextCapitalized = true;
        std::int64_t lastComma = 0, lastFullstop = 0;
        const char *last = nullptr;
        std::string p;
        const std::int64_t words = randomBetween(lo, hi);
        for (std::int64_t idx = 0; idx < words; ++idx) {
            chargeWork(1);
            const char *word = nullptr;
            do
                word = kLoremWords[nextRandom() % std::size(kLoremWords)];
            while (word == last);
            last = word;
            std::string w = word;
            if (nextCapitalized) {
                w = pyCapitalize(w);
                nextCapitalized = false;
            }
            if (idx - randomBetween(3, 8) > lastComma) {
                lastComma = idx;
                lastFullstop += 2;
                w += ",";
            }
            if (idx - randomBetween(10, 20) > lastFullstop) {
                lastComma = lastFullstop = idx;
                w += ".";
                nextCapitalized = true;
            }
            if (!p.empty())
                p += ' ';
            p += w;
            if (total + p.size() > kMaxStringBytes)
                throw runtimeError("string too large");
        }
        if (!p.empty() && p.back() == ',')
            p.back() = '.';
        else if (p.empty() || p.back() != '.')
            p += '.';
        total += p.size() + 9;
        paragraphs.push_back(std::move(p));
    }
    std::string out;
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        if (k)
            out += html ? "\n" : "\n\n";
        out += html ? "<p>" + htmlEscape(paragraphs[k]) + "</p>" : paragraphs[k];
    }
    return html ? Value::safeStr(std::move(out)) : Value::str(std::move(out));
}

}

bool lookupGlobal(const std::string &name, Value &out)
{
    static const char *const kGlobals[] = {"range", "dict", "lipsum", "cycler", "joiner", "namespace"};
    if (std::none_of(std::begin(kGlobals), std::end(kGlobals), [&](const char *g) { return name == g; }))
        return false;
    out = Value::builtin(name);
    return true;
}

Value callGlobal(const std::string &name, const CallArgs &args)
{
    if (name == "range")
        return rangeOf(args);
    if (name == "dict")
        return makeDict(args);
    if (name == "lipsum")
        return lipsum(bind("generate_lorem_ipsum", args, {"n", "html", "min", "max"}));
    auto o = std::make_shared<ObjectState>();
    if (name == "namespace") {
        o->kind = ObjectState::Kind::Namespace;
        o->attrs = makeDict(args).dictData().items;
    } else if (name == "cycler") {
        if (!args.kw.empty())
            throw runtimeError("Cycler.__init__() got an unexpected keyword argument " + pyStrRepr(args.kw[0].first));
        if (args.pos.empty())
            throw runtimeError("at least one item has to be provided");
        o->kind = ObjectState::Kind::Cycler;
        o->items = args.pos;
    } else if (name == "joiner") {
        const Slots s = bind("Joiner.__init__", args, {"sep"});
        o->kind = ObjectState::Kind::Joiner;
        o->sep = toStr(orDefault(s[0], Value::str(", ")));
    } else {
        throw runtimeError("calling the global " + pyStrRepr(name) + " is not supported");
    }
    return Value::objectValue(std::move(o));
}

Value callObject(const Value &object, const CallArgs &args)
{
    ObjectState &o = *object.objectState();
    if (o.kind != ObjectState::Kind::Joiner)
        throw runtimeError("'" + typeName(object) + "' object is not callable");
    bind("Joiner.__call__", args, {});
    if (!o.used) {
        o.used = true;
        return Value::str("");
    }
    return Value::str(o.sep);
}

Value callObjectMethod(const Value &self, const std::string &name, const CallArgs &args)
{
    ObjectState &o = *self.objectState();
    bind("Cycler." + name, args, {});
    if (name == "reset") {
        o.pos = 0;
        return Value::none();
    }
    Value current = o.items[o.pos];
    o.pos = (o.pos + 1) % o.items.size();
    return current;
}

bool isCallableValue(const Value &v)
{
    const ObjectState *o = v.objectState();
    return v.isCallable() && (!o || o->kind == ObjectState::Kind::Joiner);
}

}
