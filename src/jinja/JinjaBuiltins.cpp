#include "jinja/JinjaBuiltins.h"

#include "jinja/JinjaCall.h"

#include "jinja/JinjaParser.h"
#include "jinja/JinjaText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace jinja {

namespace {

// Digits of `s` in `base` with single underscores between digits.
bool parseDigits(const std::string &s, std::size_t pos, int base, bool allowLeadingUnderscore, std::int64_t &out)
{
    // The value is built unsigned and kept within the int64 range by the check in the loop, so the
    // caller can apply the sign afterwards.
    std::uint64_t v = 0;
    bool any = false, lastUnderscore = false;
    for (std::size_t k = pos; k < s.size(); ++k) {
        const char c = s[k];
        if (c == '_') {
            // An underscore needs a digit before it, except straight after a prefix: 1_000 and
            // 0x_ff pass, while _1 and 1__0 do not.
            if (lastUnderscore || (!any && !allowLeadingUnderscore))
                return false;
            lastUnderscore = true;
            continue;
        }
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
            d = (c | 0x20) - 'a' + 10;
        if (d < 0 || d >= base)
            return false;
        // Tests v * base + d against the limit without computing it, as the product itself could
        // wrap. In base 10 with v = 922337203685477580, the digit 7 still fits and 8 throws.
        if (v > (static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) - d) / base)
            throw runtimeError("integer value too large");
        v = v * base + d;
        any = true;
        lastUnderscore = false;
    }
    if (!any || lastUnderscore)
        return false;
    out = static_cast<std::int64_t>(v);
    return true;
}

// int(text, base)
bool pyParseInt(const std::string &text, int base, std::int64_t &out)
{
    std::string s = pyStrip(text, nullptr, true, true);
    bool neg = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        neg = s[0] == '-';
        s.erase(0, 1);
    }
    if (base != 0 && (base < 2 || base > 36))
        throw runtimeError("int() base must be >= 2 and <= 36, or 0");
    std::size_t start = 0;
    bool prefixed = false;
    if (s.size() >= 2 && s[0] == '0') {
        const char p = static_cast<char>(s[1] | 0x20);
        const int pb = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
        // A prefix counts only where the base allows it. For 0b1 in base 16, pb is 2, so nothing
        // is skipped and the text is read as the hex digits 0, b and 1, giving 177.
        if (pb && (base == 0 || base == pb)) {
            base = pb;
            start = 2;
            prefixed = true;
        }
    }
    if (base == 0) {
        // without a prefix, base 0 takes decimal and forbids leading zeros
        base = 10;
        std::size_t k = 0;
        while (k < s.size() && (s[k] == '0' || s[k] == '_'))
            ++k;
        // Zeros alone are fine, zeros before something else are not: 00 gives 0, while 012 fails.
        if (k > 0 && k < s.size())
            return false;
    }
    std::int64_t v = 0;
    if (!parseDigits(s, start, base, prefixed, v))
        return false;
    out = neg ? -v : v;
    return true;
}

}

// float(text)
bool pyParseFloat(const std::string &text, double &out)
{
    std::string s = pyStrip(text, nullptr, true, true);
    std::string sign;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        // The sign is kept apart because from_chars accepts no leading plus; it is applied to the
        // result at the end.
        sign = s[0] == '-' ? "-" : "";
        s.erase(0, 1);
    }
    const std::string lower = pyLower(s);
    if (lower == "inf" || lower == "infinity" || lower == "nan") {
        const double v =
            lower == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
        out = sign == "-" ? -v : v;
        return true;
    }
    // digits with single underscores, an optional fraction and exponent
    std::string clean;
    std::size_t k = 0;
    // Copies a run of digits to clean without its underscores, moves k past them and returns how
    // many there were. An underscore is skipped only between two digits, so 1_0 adds 10, while 1_
    // stops at the underscore and fails the later check for leftover text.
    auto digits = [&]() {
        std::size_t n = 0;
        while (k < s.size()) {
            if (s[k] >= '0' && s[k] <= '9') {
                clean += s[k++];
                ++n;
            } else if (s[k] == '_' && n > 0 && k + 1 < s.size() && s[k + 1] >= '0' && s[k + 1] <= '9') {
                ++k;
            } else {
                break;
            }
        }
        return n;
    };
    const std::size_t intDigits = digits();
    std::size_t fracDigits = 0;
    if (k < s.size() && s[k] == '.') {
        clean += s[k++];
        fracDigits = digits();
    }
    // One digit on either side of the point is enough: 5. and .5 pass, a lone point does not.
    if (intDigits + fracDigits == 0)
        return false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        clean += s[k++];
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            clean += s[k++];
        if (!digits())
            return false;
    }
    if (k != s.size())
        return false;
    double v = 0;
    const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), v);
    // from_chars leaves v alone on a range error, so the result follows the sign of the exponent:
    // 1e400 becomes infinity and 1e-400 becomes 0.0.
    if (res.ec == std::errc::result_out_of_range) {
        const std::size_t e = clean.find_first_of("eE");
        v = (e != std::string::npos && e + 1 < clean.size() && clean[e + 1] == '-')
                ? 0.0
                : std::numeric_limits<double>::infinity();
    }
    out = sign == "-" ? -v : v;
    return true;
}

namespace {

std::int64_t floatToInt(double d)
{
    if (std::isinf(d))
        throw runtimeError("cannot convert float infinity to integer");
    const double t = std::trunc(d);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well. The upper bound is exclusive, because 2^63 is one more than the largest
    // int64.
    if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18))
        throw runtimeError("integer value too large");
    return static_cast<std::int64_t>(t);
}

Value filterInt(const Value &value, const Slots &s)
{
    const Value dflt = orDefault(s[0], Value::integer(0));
    // An undefined value is an error even when a default was given; the default covers text and
    // types that cannot be converted.
    if (value.isUndefined())
        failUndefined(value);
    std::int64_t out = 0;
    if (value.isStr()) {
        const Value base = orDefault(s[1], Value::integer(10));
        // Integer parsing goes first, because a detour through double would lose digits beyond
        // 2^53 and ignore the base. Text it cannot read gets a second chance as a float: 3.9 gives
        // 3 and 1e3 gives 1000.
        if (base.isIntegral() && pyParseInt(value.asStr(), static_cast<int>(base.asInt()), out))
            return Value::integer(out);
        double d = 0;
        // NaN has no integer value and takes the default, while inf passes this test and makes
        // floatToInt() throw.
        if (pyParseFloat(value.asStr(), d) && !std::isnan(d))
            return Value::integer(floatToInt(d));
        return dflt;
    }
    if (value.isIntegral())
        return Value::integer(value.asInt());
    if (value.isFloat()) {
        if (std::isnan(value.asFloat()))
            return dflt;
        return Value::integer(floatToInt(value.asFloat()));
    }
    return dflt;
}

Value filterFloat(const Value &value, const Slots &s)
{
    const Value dflt = orDefault(s[0], Value::real(0.0));
    if (value.isUndefined())
        failUndefined(value);
    if (value.isNumber())
        return Value::real(value.asFloat());
    double d = 0;
    if (value.isStr() && pyParseFloat(value.asStr(), d))
        return Value::real(d);
    return dflt;
}

// Replaces matches from the left, up to count of them; a negative count sets no limit. The output
// size is tested inside the loops, so growth stops there soon after the limit is passed.
std::string pyReplace(const std::string &s, const std::string &old, const std::string &repl, std::int64_t count)
{
    std::string out;
    if (old.empty()) {
        // an empty pattern matches before every character and at the end
        std::size_t pos = 0;
        std::int64_t n = 0;
        while (true) {
            // The replacement goes in before the end test, which gives the one after the last
            // character: ab with - becomes -a-b-, and with a count of 2 it becomes -a-b.
            if (count < 0 || n < count) {
                out += repl;
                ++n;
            }
            if (pos >= s.size())
                break;
            const std::size_t start = pos;
            decodeUtf8(s, pos);
            out.append(s, start, pos - start);
            if (out.size() > kMaxStringBytes)
                throw runtimeError("string too large");
        }
        return out;
    }
    std::size_t pos = 0;
    std::int64_t n = 0;
    while (count < 0 || n < count) {
        const std::size_t hit = s.find(old, pos);
        if (hit == std::string::npos)
            break;
        out.append(s, pos, hit - pos);
        out += repl;
        // The search resumes behind the match and ignores inserted text, so matches do not
        // overlap: aaa with aa replaced by b becomes ba.
        pos = hit + old.size();
        ++n;
        if (out.size() > kMaxStringBytes)
            throw runtimeError("string too large");
    }
    out.append(s, pos, std::string::npos);
    return out;
}

Value joinStrings(const ValueList &items, const std::string &sep)
{
    std::string out;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k)
            out += sep;
        out += toStr(items[k]);
        if (out.size() > kMaxStringBytes)
            throw runtimeError("string too large");
    }
    return Value::str(std::move(out));
}

Value reversed(const Value &value)
{
    if (value.isStr()) {
        std::u32string u = toU32(value.asStr());
        Value r = Value::str(fromU32(std::u32string(u.rbegin(), u.rend())));
        r.markup = value.markup;
        return r;
    }
    if (!value.isUndefined() && !value.isSeq() && !value.isDict())
        throw runtimeError("argument must be iterable");
    ValueList items = iterate(value);
    std::reverse(items.begin(), items.end());
    // a generator cannot be reversed: the reference makes a list of it and reverses that
    if (value.isSeqOf(SeqKind::Iterator))
        return Value::seq(std::move(items));
    return Value::seq(std::move(items), SeqKind::Iterator,
                      value.isSeqOf(SeqKind::List) ? "list_reverseiterator" : "reversed");
}

}

Value callFilter(const std::string &name, const Value &value, const CallArgs &args)
{
    if (name == "length" || name == "count") {
        if (!args.kw.empty())
            throw runtimeError("len() takes no keyword arguments");
        bind("len", args, {});
        return Value::integer(pyLen(value));
    }
    if (name == "join") {
        const Slots s = bind("join", args, {"d", "attribute"});
        ValueList items = iterate(value);
        if (s[1] && !s[1]->isNone())
            for (auto &item : items)
                item = attrGet(item, *s[1]);
        return joinStrings(items, toStr(orDefault(s[0], Value::str(""))));
    }
    if (name == "lower" || name == "upper" || name == "capitalize" || name == "title" || name == "string") {
        bind(name, args, {});
        const std::string text = toStr(value);
        // Markup stays Markup through its own str methods
        auto same = [&](std::string t) {
            Value v = Value::str(std::move(t));
            v.markup = value.isMarkup();
            return v;
        };
        if (name == "lower")
            return same(pyLower(text));
        if (name == "upper")
            return same(pyUpper(text));
        if (name == "capitalize")
            return same(pyCapitalize(text));
        if (name == "title")
            return Value::str(pyTitleFilter(text));
        return value.isStr() ? value : Value::str(text);
    }
    if (name == "trim") {
        const Slots s = bind("trim", args, {"chars"});
        const Value chars = orDefault(s[0], Value::none());
        if (!chars.isNone() && !chars.isStr())
            throw runtimeError("strip arg must be None or str");
        const std::string set = chars.isStr() && value.isMarkup() ? htmlEscape(chars.asStr()) : std::string();
        Value out = Value::str(
            pyStrip(toStr(value), chars.isStr() ? (value.isMarkup() ? &set : &chars.asStr()) : nullptr, true, true));
        out.markup = value.isMarkup();
        return out;
    }
    if (name == "default" || name == "d") {
        const Slots s = bind("default", args, {"default_value", "boolean"});
        const bool boolean = truthy(orDefault(s[1], Value::boolean(false)));
        if (value.isUndefined() || (boolean && !truthy(value)))
            return orDefault(s[0], Value::str(""));
        return value;
    }
    if (name == "first") {
        bind("first", args, {});
        std::string pending;
        const ValueList items = iterateSome(value, pending);
        if (items.empty() && !pending.empty())
            throw runtimeError(pending);
        return items.empty() ? Value::undefinedHint("No first item, sequence was empty.") : items.front();
    }
    if (name == "last") {
        bind("last", args, {});
        if (!value.isUndefined() && !value.isStr() && !value.isDict() &&
            !(value.isSeq() && value.seqData().kind != SeqKind::Iterator))
            throw runtimeError("'" + typeName(value) + "' object is not reversible");
        const ValueList items = iterate(value);
        return items.empty() ? Value::undefinedHint("No last item, sequence was empty.") : items.back();
    }
    if (name == "replace") {
        const Slots s = bind("replace", args, {"old", "new", "count"}, 2);
        const Value count = orDefault(s[2], Value::none());
        const std::int64_t n = count.isNone() ? -1 : requireIndex(count);
        return Value::str(pyReplace(toStr(value), toStr(*s[0]), toStr(*s[1]), n));
    }
    if (name == "list") {
        bind("list", args, {});
        return Value::seq(iterate(value));
    }
    if (name == "reverse") {
        bind("reverse", args, {});
        return reversed(value);
    }
    if (name == "items") {
        bind("items", args, {});
        if (value.isUndefined())
            return Value::seq({}, SeqKind::Iterator, "generator");
        if (!value.isDict())
            return Value::failingGenerator({}, "Can only get item pairs from a mapping.");
        ValueList pairs;
        for (const auto &[k, v] : value.dictData().items)
            pairs.push_back(Value::seq({k, v}, SeqKind::Tuple));
        return Value::seq(std::move(pairs), SeqKind::Iterator, "generator");
    }
    if (name == "abs") {
        bind("abs", args, {});
        if (value.isIntegral())
            return unaryOp(value.asInt() < 0 ? '-' : '+', Value::integer(value.asInt()));
        if (value.isFloat())
            return Value::real(std::fabs(value.asFloat()));
        throw runtimeError("bad operand type for abs(): '" + typeName(value) + "'");
    }
    if (name == "int")
        return filterInt(value, bind("int", args, {"default", "base"}));
    if (name == "float")
        return filterFloat(value, bind("float", args, {"default"}));
    Value out;
    if (callTextFilter(name, value, args, out) || callSeqFilter(name, value, args, out))
        return out;
    throw runtimeError("the filter " + pyStrRepr(name) + " is not supported");
}

namespace {

// `is`: the same object. Containers and callables are told apart by their
// storage; None, booleans and equal numbers or strings of one type count as
// the same object, as the reference's interned constants and small ints do.
bool sameAs(const Value &a, const Value &b)
{
    if (a.data.index() != b.data.index())
        return false;
    if (a.isSeq())
        return &a.seqData() == &b.seqData();
    if (a.isDict())
        return &a.dictData() == &b.dictData();
    if (a.isLoop())
        return &a.loopData() == &b.loopData();
    if (a.isCallable())
        return &a.callableData() == &b.callableData();
    if (a.isUndefined())
        return &a.undefData() == &b.undefData();
    return a.markup == b.markup && pyEquals(a, b);
}

}

bool callTest(const std::string &name, const Value &value, const CallArgs &args)
{
    auto one = [&]() { return *bind(name, args, {"other"}, 1)[0]; };
    auto none = [&]() { bind(name, args, {}); };
    if (name == "defined")
        return none(), !value.isUndefined();
    if (name == "undefined")
        return none(), value.isUndefined();
    if (name == "none")
        return none(), value.isNone();
    if (name == "boolean")
        return none(), value.isBool();
    if (name == "false")
        return none(), value.isBool() && !value.asBool();
    if (name == "true")
        return none(), value.isBool() && value.asBool();
    if (name == "integer")
        return none(), value.isInt();
    if (name == "float")
        return none(), value.isFloat();
    if (name == "number")
        return none(), value.isNumber();
    if (name == "string")
        return none(), value.isStr();
    if (name == "mapping")
        return none(), value.isDict();
    if (name == "callable")
        return none(), isCallableValue(value) || value.isUndefined() || value.isLoop();
    if (name == "escaped")
        return none(), value.isMarkup();
    if (name == "sameas")
        return sameAs(value, one());
    if (name == "iterable")
        return none(), value.isUndefined() || value.isStr() || value.isSeq() || value.isDict() || value.isLoop();
    if (name == "sequence")
        return none(),
               value.isUndefined() || value.isStr() || value.isDict() ||
                   (value.isSeq() && (value.seqData().kind == SeqKind::List || value.seqData().kind == SeqKind::Tuple ||
                                      value.seqData().kind == SeqKind::Range));
    if (name == "lower")
        return none(), pyIsLower(toStr(value));
    if (name == "upper")
        return none(), pyIsUpper(toStr(value));
    if (name == "even" || name == "odd") {
        none();
        return pyEquals(binaryOp("%", value, Value::integer(2)), Value::integer(name == "even" ? 0 : 1));
    }
    if (name == "divisibleby")
        return pyEquals(binaryOp("%", value, *bind(name, args, {"num"}, 1)[0]), Value::integer(0));
    if (name == "in")
        return pyContains(*bind(name, args, {"seq"}, 1)[0], value);
    if (name == "eq" || name == "equalto" || name == "==")
        return pyEquals(value, one());
    if (name == "ne" || name == "!=")
        return !pyEquals(value, one());
    if (name == "lt" || name == "lessthan" || name == "<")
        return pyCompare("<", value, one());
    if (name == "le" || name == "<=")
        return pyCompare("<=", value, one());
    if (name == "gt" || name == "greaterthan" || name == ">")
        return pyCompare(">", value, one());
    if (name == "ge" || name == ">=")
        return pyCompare(">=", value, one());
    if (name == "filter" || name == "test") {
        none();
        if (!value.isStr())
            return false;
        return name == "filter" ? isReferenceFilter(value.asStr()) : isReferenceTest(value.asStr());
    }
    throw runtimeError("the test " + pyStrRepr(name) + " is not supported");
}

namespace {

Value strMethod(const std::string &s, const std::string &name, const CallArgs &args)
{
    if (name == "lower" || name == "upper" || name == "capitalize" || name == "title") {
        bind(name, args, {});
        if (name == "lower")
            return Value::str(pyLower(s));
        if (name == "upper")
            return Value::str(pyUpper(s));
        if (name == "capitalize")
            return Value::str(pyCapitalize(s));
        // The method uses pyStrTitle() and the title filter pyTitleFilter(), so the two must not
        // be merged without comparing their results.
        return Value::str(pyStrTitle(s));
    }
    if (name == "strip" || name == "lstrip" || name == "rstrip") {
        const Value chars = orDefault(bind(name, args, {"chars"})[0], Value::none());
        if (!chars.isNone() && !chars.isStr())
            throw runtimeError(name + " arg must be None or str");
        // Each flag excludes the opposite method: lstrip gives true for the left side and false
        // for the right, and strip gives true for both.
        return Value::str(pyStrip(s, chars.isStr() ? &chars.asStr() : nullptr, name != "rstrip", name != "lstrip"));
    }
    if (name == "startswith" || name == "endswith") {
        const Value what = *bind(name, args, {"prefix"}, 1)[0];
        ValueList options;
        if (what.isStr())
            options.push_back(what);
        else if (what.isSeqOf(SeqKind::Tuple))
            options = what.seqData().items;
        else
            throw runtimeError(name + " first arg must be str or a tuple of str, not " + typeName(what));
        // Stops at the first match, so a wrong type later in the tuple goes unnoticed; an empty
        // tuple gives false.
        for (const auto &o : options) {
            if (!o.isStr())
                throw runtimeError("tuple for " + name + " must only contain str, not " + typeName(o));
            const std::string &p = o.asStr();
            // The length test comes first because s.size() - p.size() is unsigned and would wrap
            // for a longer p.
            if (p.size() <= s.size() && (name == "startswith" ? s.compare(0, p.size(), p) == 0
                                                              : s.compare(s.size() - p.size(), p.size(), p) == 0))
                return Value::boolean(true);
        }
        return Value::boolean(false);
    }
    if (name == "replace") {
        const Slots sl = bind(name, args, {"old", "new", "count"}, 2);
        // Other types are refused here, whereas the replace filter turns them into text. A count
        // of None is refused too, though the filter accepts it.
        if (!sl[0]->isStr() || !sl[1]->isStr())
            throw runtimeError("replace arguments must be str");
        return Value::str(pyReplace(s, sl[0]->asStr(), sl[1]->asStr(), sl[2] ? requireIndex(*sl[2]) : -1));
    }
    if (name == "split") {
        const Slots sl = bind(name, args, {"sep", "maxsplit"});
        const Value sep = orDefault(sl[0], Value::none());
        std::int64_t maxsplit = sl[1] ? requireIndex(*sl[1]) : -1;
        ValueList parts;
        if (sep.isNone()) {
            // Without a separator, runs of whitespace divide the text and leave no empty parts, so
            // blank text gives an empty list. The text is decoded because isPySpace() looks at
            // code points, not bytes.
            const std::u32string u = toU32(s);
            std::size_t k = 0;
            while (true) {
                while (k < u.size() && isPySpace(u[k]))
                    ++k;
                if (k >= u.size())
                    break;
                if (maxsplit == 0) {
                    std::size_t e = u.size();
                    while (e > k && isPySpace(u[e - 1]))
                        --e;
                    parts.push_back(Value::str(fromU32(u.substr(k, e - k))));
                    break;
                }
                std::size_t e = k;
                while (e < u.size() && !isPySpace(u[e]))
                    ++e;
                parts.push_back(Value::str(fromU32(u.substr(k, e - k))));
                if (maxsplit > 0)
                    --maxsplit;
                k = e;
            }
        } else {
            if (!sep.isStr())
                throw runtimeError("must be str or None, not " + typeName(sep));
            // find() with an empty text would hit at pos each time without moving on, so the loop
            // would not end when there is no limit.
            if (sep.asStr().empty())
                throw runtimeError("empty separator");
            std::size_t pos = 0;
            while (maxsplit != 0) {
                const std::size_t hit = s.find(sep.asStr(), pos);
                if (hit == std::string::npos)
                    break;
                parts.push_back(Value::str(s.substr(pos, hit - pos)));
                pos = hit + sep.asStr().size();
                if (maxsplit > 0)
                    --maxsplit;
            }
            // The rest is added even when empty: splitting 'a,' at the comma gives a and an empty
            // part, and an empty text gives one empty part.
            parts.push_back(Value::str(s.substr(pos)));
        }
        return Value::seq(std::move(parts));
    }
    if (name == "count" || name == "find") {
        const Value sub = *bind(name, args, {"sub"}, 1)[0];
        if (!sub.isStr())
            throw runtimeError("must be str, not " + typeName(sub));
        const std::string &p = sub.asStr();
        if (name == "find") {
            // find() counts bytes, but the result counts characters: in 'héllo' the first l is at
            // byte 3 after two characters, so the answer is 2.
            const std::size_t hit = s.find(p);
            return Value::integer(
                hit == std::string::npos ? -1 : static_cast<std::int64_t>(codePointCount(s.substr(0, hit))));
        }
        // An empty pattern fits before each character and at the end, so abc gives 4; the loop
        // below would not advance on it.
        if (p.empty())
            return Value::integer(static_cast<std::int64_t>(codePointCount(s)) + 1);
        std::int64_t n = 0;
        for (std::size_t pos = s.find(p); pos != std::string::npos; pos = s.find(p, pos + p.size()))
            ++n;
        return Value::integer(n);
    }
    if (name == "join") {
        const ValueList items = iterate(*bind(name, args, {"iterable"}, 1)[0]);
        // Checks the items first, because joinStrings() would turn other types into text instead
        // of refusing them.
        for (std::size_t k = 0; k < items.size(); ++k)
            if (!items[k].isStr())
                throw runtimeError("sequence item " + std::to_string(k) + ": expected str instance, " +
                                   typeName(items[k]) + " found");
        return joinStrings(items, s);
    }
    throw runtimeError("calling the method str." + name + "() is not supported");
}

// Markup's str methods: the text ones return Markup, with their text
// arguments escaped first; split() gives Markup parts and join() escapes.
Value markupMethod(const std::string &s, const std::string &name, const CallArgs &args)
{
    static const char *const kWrapped[] = {"lower", "upper",  "capitalize", "title",
                                           "strip", "lstrip", "rstrip",     "replace"};
    const bool wrapped =
        std::any_of(std::begin(kWrapped), std::end(kWrapped), [&](const char *n) { return name == n; });
    if (name == "join") {
        ValueList items = iterate(*bind(name, args, {"iterable"}, 1)[0]);
        for (auto &item : items)
            if (item.isStr())
                item = escapeValue(item);
        return Value::safeStr(strMethod(s, name, CallArgs{{Value::seq(std::move(items))}, {}}).asStr());
    }
    if (!wrapped) {
        Value out = strMethod(s, name, args);
        if (name == "split" && out.isSeq()) {
            ValueList parts = out.seqData().items;
            for (auto &p : parts)
                p.markup = true;
            return Value::seq(std::move(parts));
        }
        return out;
    }
    CallArgs escaped = args;
    for (auto &v : escaped.pos)
        if (v.isStr())
            v = escapeValue(v);
    for (auto &kv : escaped.kw)
        if (kv.second.isStr())
            kv.second = escapeValue(kv.second);
    return Value::safeStr(strMethod(s, name, escaped).asStr());
}

}

Value callValue(const Value &callee, const CallArgs &args)
{
    if (callee.isUndefined())
        failUndefined(callee);
    if (!callee.isCallable() || !isCallableValue(callee))
        throw runtimeError("'" + typeName(callee) + "' object is not callable");
    const auto &fn = callee.callableData();
    const Value &self = fn.self;
    if (callee.objectState())
        return callObject(callee, args);
    if (self.objectState())
        return callObjectMethod(self, fn.name, args);
    if (self.isNone())
        return callGlobal(fn.name, args);
    if (self.isMarkup())
        return markupMethod(self.asStr(), fn.name, args);
    if (self.isStr())
        return strMethod(self.asStr(), fn.name, args);
    if (self.isDict()) {
        const auto &d = self.dictData();
        if (fn.name == "items" || fn.name == "keys" || fn.name == "values") {
            bind(fn.name, args, {});
            ValueList out;
            for (const auto &[k, v] : d.items)
                out.push_back(fn.name == "keys" ? k : fn.name == "values" ? v : Value::seq({k, v}, SeqKind::Tuple));
            return Value::seq(std::move(out), fn.name == "keys"     ? SeqKind::DictKeys
                                              : fn.name == "values" ? SeqKind::DictValues
                                                                    : SeqKind::DictItems);
        }
        if (fn.name == "get") {
            const Slots s = bind("get", args, {"key", "default"}, 1);
            if (s[0]->isDict() || s[0]->isSeqOf(SeqKind::List))
                throw runtimeError("unhashable type: '" + typeName(*s[0]) + "'");
            const Value *v = d.find(*s[0]);
            return v ? *v : orDefault(s[1], Value::none());
        }
    }
    if (self.isSeq() && (fn.name == "count" || fn.name == "index")) {
        const Value x = *bind(fn.name, args, {"value"}, 1)[0];
        const auto &items = self.seqData().items;
        std::int64_t n = 0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (pyEquals(items[k], x)) {
                if (fn.name == "index")
                    return Value::integer(static_cast<std::int64_t>(k));
                ++n;
            }
        }
        if (fn.name == "index")
            throw runtimeError(toRepr(x) + " is not in " + typeName(self));
        return Value::integer(n);
    }
    if (self.isLoop() && fn.name == "cycle") {
        if (!args.kw.empty())
            throw runtimeError("cycle() takes no keyword arguments");
        if (args.pos.empty())
            throw runtimeError("no items for cycling given");
        return args.pos[static_cast<std::size_t>(self.loopData().index0) % args.pos.size()];
    }
    throw runtimeError("calling the method " + typeName(self) + "." + fn.name + "() is not supported");
}

}
