#include "jinja/JinjaValue.h"

#include "jinja/JinjaCall.h"
#include "jinja/JinjaText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstdio>
#include <limits>

namespace jinja {

namespace {

// Counts the toStr calls for containers currently open on this thread. It is thread_local so that
// renderings on different threads do not use up each other's depth.
thread_local int g_reprDepth = 0;
constexpr int kMaxReprDepth = 200;

// Held while a sequence or dict is printed, since toStr and toRepr call each other for nested
// containers. Past the limit the template gets an error instead of the process running out of
// stack.
struct ReprGuard {
    ReprGuard()
    {
        if (++g_reprDepth > kMaxReprDepth) {
            // The destructor does not run when the constructor throws, so the increment has to be
            // undone here or the counter would stay one too high for the rest of the thread.
            --g_reprDepth;
            throw runtimeError("maximum recursion depth exceeded while getting the repr of an object");
        }
    }
    ~ReprGuard() { --g_reprDepth; }
};

TemplateError typeError(const std::string &msg)
{
    return runtimeError(msg);
}

// Supplies the object part of undefined messages, for example "dict object". None stands without
// the word "object".
std::string objectTypeRepr(const Value &v)
{
    if (v.isNone())
        return "None";
    if (v.isLoop())
        return "jinja2.runtime.LoopContext object";
    if (v.isUndefined())
        return "jinja2.runtime.Undefined object";
    return typeName(v) + " object";
}

// Decides whether a value may be a dict key. A tuple qualifies when its items do, so (1, [2]) is
// rejected because of the inner list; lists, dict views and iterators are rejected outright.
bool isHashable(const Value &v)
{
    if (v.isDict())
        return false;
    if (v.isSeq()) {
        const auto &s = v.seqData();
        if (s.kind == SeqKind::Tuple)
            return std::all_of(s.items.begin(), s.items.end(), isHashable);
        return s.kind == SeqKind::Range;
    }
    return true;
}

void checkSeqSize(std::size_t n)
{
    if (n > kMaxSeqItems)
        throw runtimeError("sequence too large");
}

void checkStrSize(std::size_t n)
{
    if (n > kMaxStringBytes)
        throw runtimeError("string too large");
}

// Two integers are compared exactly as 64-bit values, and a pair with a float goes through long
// double. The result is a partial ordering because NaN is unordered against everything, itself
// included.
std::partial_ordering numCompare(const Value &a, const Value &b)
{
    if (a.isIntegral() && b.isIntegral())
        return a.asInt() <=> b.asInt();
    const long double x = a.isFloat() ? a.asFloat() : static_cast<long double>(a.asInt());
    const long double y = b.isFloat() ? b.asFloat() : static_cast<long double>(b.asInt());
    return x <=> y;
}

// An unordered result matches none of the tests, so a comparison with NaN is false for the four
// operators. An op other than the first three is taken as ">=".
bool applyOrdering(const std::string &op, std::partial_ordering o)
{
    if (op == "<")
        return o == std::partial_ordering::less;
    if (op == "<=")
        return o == std::partial_ordering::less || o == std::partial_ordering::equivalent;
    if (op == ">")
        return o == std::partial_ordering::greater;
    return o == std::partial_ordering::greater || o == std::partial_ordering::equivalent;
}

// Equal sizes plus finding each entry of a in b amounts to set equality as long as the entries of
// a are distinct, which holds for dict keys. Order is ignored, and the cost grows with the product
// of the sizes.
bool setEquals(const ValueList &a, const ValueList &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &x : a) {
        bool found = false;
        for (const auto &y : b)
            if (pyEquals(x, y)) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

bool hasPyAttribute(const Value &obj, const std::string &name, Value &out);

// The overflow builtins return true when the exact result does not fit in 64 bits. Python's
// integers would grow at that point; here rendering fails with an error rather than going on with
// a wrapped number.
template<typename Op> std::int64_t checked(Op op, std::int64_t x, std::int64_t y)
{
    std::int64_t r = 0;
    if (op(x, y, &r))
        throw runtimeError("integer result too large");
    return r;
}

std::int64_t checkedAdd(std::int64_t x, std::int64_t y)
{
    return checked([](auto a, auto b, auto *r) { return __builtin_add_overflow(a, b, r); }, x, y);
}
std::int64_t checkedSub(std::int64_t x, std::int64_t y)
{
    return checked([](auto a, auto b, auto *r) { return __builtin_sub_overflow(a, b, r); }, x, y);
}
std::int64_t checkedMul(std::int64_t x, std::int64_t y)
{
    return checked([](auto a, auto b, auto *r) { return __builtin_mul_overflow(a, b, r); }, x, y);
}

std::int64_t negate(std::int64_t x)
{
    // The smallest 64-bit value has no positive counterpart, and negating it would be undefined
    // behaviour.
    if (x == std::numeric_limits<std::int64_t>::min())
        throw runtimeError("integer result too large");
    return -x;
}

// C++ division truncates toward zero while Python rounds down, so an inexact quotient of operands
// with different signs is lowered by one: -7 // 2 truncates to -3 and becomes -4. The divisor must
// not be zero; binaryOp checks that first.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Dividing the smallest 64-bit value by -1 overflows and can trap in the processor, so this
    // case goes through negate, which reports it as an error.
    if (b == -1)
        return negate(a);
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The result takes the sign of the divisor, which keeps it consistent with floorDiv: -7 % 2 gives
// -1 in C++ and 1 here, and 7 % -2 gives -1.
std::int64_t floorMod(std::int64_t a, std::int64_t b)
{
    // The remainder is zero for this divisor anyway, and computing it on the smallest 64-bit value
    // would be undefined.
    if (b == -1)
        return 0;
    std::int64_t m = a % b;
    if (m != 0 && ((m < 0) != (b < 0)))
        m += b;
    return m;
}

// CPython's float_divmod.
void floatDivmod(double vx, double wx, double &floordiv, double &mod)
{
    // For -7.0 and 2.0, fmod gives -1.0 and div is -3.0; the signs of remainder and divisor
    // differ, so mod becomes 1.0 and div -4.0. The divisor must be non-zero.
    mod = std::fmod(vx, wx);
    double div = (vx - mod) / wx;
    if (mod != 0.0) {
        if ((wx < 0) != (mod < 0)) {
            mod += wx;
            div -= 1.0;
        }
    } else {
        // A zero remainder takes the divisor's sign, so 4.0 % -2.0 is -0.0.
        mod = std::copysign(0.0, wx);
    }
    if (div != 0.0) {
        floordiv = std::floor(div);
        // div should be a whole number but may be slightly off after rounding. If floor dropped it
        // to the integer below, the gap is over one half and the quotient is moved back up.
        if (div - floordiv > 0.5)
            floordiv += 1.0;
    } else {
        floordiv = std::copysign(0.0, vx / wx);
    }
}

// The order of the checks follows Python: an exponent of zero gives 1.0 even for NaN, and 1.0 to
// the power of NaN is 1.0. Cases where Python would raise an error or return a complex number are
// turned into errors.
Value floatPow(double a, double b)
{
    if (b == 0.0)
        return Value::real(1.0);
    if (std::isnan(a))
        return Value::real(a);
    if (std::isnan(b))
        return Value::real(a == 1.0 ? 1.0 : b);
    if (a == 0.0 && b < 0.0)
        throw runtimeError("0.0 cannot be raised to a negative power");
    if (a < 0.0 && std::isfinite(b) && std::floor(b) != b)
        throw runtimeError("complex numbers are not supported");
    const double r = std::pow(a, b);
    // An infinite result from finite operands means overflow, which Python reports as an error; an
    // infinity already among the operands is passed on.
    if (std::isinf(r) && std::isfinite(a) && std::isfinite(b))
        throw runtimeError("(34, 'Numerical result out of range')");
    return Value::real(r);
}

Value repeat(const Value &v, std::int64_t n)
{
    if (v.isStr()) {
        if (n <= 0 || v.asStr().empty())
            return Value::str("");
        if (static_cast<std::uint64_t>(n) > kMaxStringBytes / v.asStr().size())
            throw runtimeError("string too large");
        std::string out;
        out.reserve(v.asStr().size() * n);
        for (std::int64_t k = 0; k < n; ++k)
            out += v.asStr();
        return Value::str(std::move(out));
    }
    const auto &s = v.seqData();
    if (n <= 0 || s.items.empty())
        return Value::seq({}, s.kind);
    if (static_cast<std::uint64_t>(n) > kMaxSeqItems / s.items.size())
        throw runtimeError("sequence too large");
    std::size_t bytes = 0;
    for (const auto &item : s.items)
        if (item.isStr())
            bytes += item.asStr().size();
    chargeCopies(bytes * static_cast<std::uint64_t>(n));
    ValueList out;
    for (std::int64_t k = 0; k < n; ++k)
        out.insert(out.end(), s.items.begin(), s.items.end());
    return Value::seq(std::move(out), s.kind);
}

bool isListOrTuple(const Value &v)
{
    return v.isSeqOf(SeqKind::List) || v.isSeqOf(SeqKind::Tuple);
}

}

// A default-constructed Value is undefined, without a name or hint, so the pointer inside is not
// null.
Value::Value()
    : data(std::make_shared<const UndefinedData>())
{}

Value Value::undefined(std::string name)
{
    auto d = std::make_shared<UndefinedData>();
    d->name = std::move(name);
    Value v;
    v.data = std::shared_ptr<const UndefinedData>(std::move(d));
    return v;
}

Value Value::undefinedHint(std::string hint)
{
    auto d = std::make_shared<UndefinedData>();
    d->hint = std::move(hint);
    Value v;
    v.data = std::shared_ptr<const UndefinedData>(std::move(d));
    return v;
}

// Records the type of the object as text instead of keeping the object itself. A string key is
// reported as an attribute and another key as an element, which nameIsStr tells message() later.
Value Value::undefinedIn(const Value &obj, const Value &key)
{
    auto d = std::make_shared<UndefinedData>();
    d->hasObj = true;
    d->objType = objectTypeRepr(obj);
    if (key.isStr()) {
        d->name = key.asStr();
    } else {
        d->nameIsStr = false;
        d->name = toRepr(key);
    }
    Value v;
    v.data = std::shared_ptr<const UndefinedData>(std::move(d));
    return v;
}

Value Value::seq(ValueList items, SeqKind kind, std::string reprText)
{
    checkSeqSize(items.size());
    std::size_t bytes = 0;
    for (const auto &item : items)
        if (item.isStr())
            bytes += item.asStr().size();
    chargeCopies(bytes);
    auto d = std::make_shared<SeqData>();
    d->kind = kind;
    d->items = std::move(items);
    d->reprText = std::move(reprText);
    Value v;
    v.data = std::shared_ptr<const SeqData>(std::move(d));
    return v;
}

Value Value::failingGenerator(ValueList items, std::string error)
{
    auto d = std::make_shared<SeqData>();
    d->kind = SeqKind::Iterator;
    d->items = std::move(items);
    d->reprText = "generator";
    d->pendingError = std::move(error);
    Value v;
    v.data = std::shared_ptr<const SeqData>(std::move(d));
    return v;
}

Value Value::dict(std::vector<std::pair<Value, Value>> items)
{
    std::size_t bytes = 0;
    for (const auto &[k, v] : items)
        bytes += (k.isStr() ? k.asStr().size() : 0) + (v.isStr() ? v.asStr().size() : 0);
    chargeCopies(bytes);
    auto d = std::make_shared<DictData>();
    d->items = std::move(items);
    Value v;
    v.data = std::shared_ptr<const DictData>(std::move(d));
    return v;
}

// Binds a method name to the object it was looked up on, without running anything. A builtin uses
// the same form with None as its object.
Value Value::method(const Value &self, std::string name)
{
    auto d = std::make_shared<CallableData>();
    d->self = self;
    d->name = std::move(name);
    Value v;
    v.data = std::shared_ptr<const CallableData>(std::move(d));
    return v;
}

Value Value::builtin(std::string name)
{
    return method(Value::none(), std::move(name));
}

Value Value::macroValue(std::shared_ptr<const MacroData> m)
{
    auto d = std::make_shared<CallableData>();
    d->self = Value::none();
    d->name = m->name;
    d->macro = std::move(m);
    Value v;
    v.data = std::shared_ptr<const CallableData>(std::move(d));
    return v;
}

Value Value::objectValue(std::shared_ptr<ObjectState> o)
{
    auto d = std::make_shared<CallableData>();
    d->self = Value::none();
    d->object = std::move(o);
    Value v;
    v.data = std::shared_ptr<const CallableData>(std::move(d));
    return v;
}

namespace {

const char *objectTypeName(const ObjectState &o)
{
    switch (o.kind) {
    case ObjectState::Kind::Namespace:
        return "Namespace";
    case ObjectState::Kind::Cycler:
        return "Cycler";
    case ObjectState::Kind::Joiner:
        return "Joiner";
    }
    return "object";
}

}

// A linear search with pyEquals, so numeric keys match across types: looking up 1.0 finds the key
// 1. The first match wins. The pointer refers into items and must not outlive this dict's data.
const Value *DictData::find(const Value &key) const
{
    for (const auto &[k, v] : items)
        if (pyEquals(k, key))
            return &v;
    return nullptr;
}

// A hint replaces the generated text. Otherwise the forms are "'x' is undefined", "list object has
// no element 5" and "'dict object' has no attribute 'x'".
std::string UndefinedData::message() const
{
    if (!hint.empty())
        return hint;
    if (!hasObj)
        return pyStrRepr(name) + " is undefined";
    if (!nameIsStr)
        return objType + " has no element " + name;
    return pyStrRepr(objType) + " has no attribute " + pyStrRepr(name);
}

std::string typeName(const Value &v)
{
    switch (v.data.index()) {
    case 0:
        return "Undefined";
    case 1:
        return "NoneType";
    case 2:
        return "bool";
    case 3:
        return "int";
    case 4:
        return "float";
    case 5:
        return v.markup ? "Markup" : "str";
    case 6:
        switch (v.seqData().kind) {
        case SeqKind::List:
            return "list";
        case SeqKind::Tuple:
            return "tuple";
        case SeqKind::DictKeys:
            return "dict_keys";
        case SeqKind::DictValues:
            return "dict_values";
        case SeqKind::DictItems:
            return "dict_items";
        case SeqKind::Range:
            return "range";
        case SeqKind::Iterator:
            return v.seqData().reprText;
        }
        return "list";
    case 7:
        return "dict";
    case 8:
        return "LoopContext";
    default:
        if (v.isMacro())
            return "Macro";
        if (const ObjectState *o = v.objectState())
            return objectTypeName(*o);
        return "builtin_function_or_method";
    }
}

// Does not return. Callers depend on that, as they go on to use the operand as a defined value
// right after the check.
void failUndefined(const Value &v)
{
    throw runtimeError(v.undefData().message());
}

// Undefined, None, zero, and empty strings and containers are false. An iterator is true even when
// it has no items left, because Python cannot see its length.
bool truthy(const Value &v)
{
    switch (v.data.index()) {
    case 0:
    case 1:
        return false;
    case 2:
        return v.asBool();
    case 3:
        return v.asInt() != 0;
    case 4:
        return v.asFloat() != 0.0;
    case 5:
        return !v.asStr().empty();
    case 6:
        return v.seqData().kind == SeqKind::Iterator || !v.seqData().items.empty();
    case 7:
        return !v.dictData().items.empty();
    default:
        return true;
    }
}

// Produces Python's repr of a float: to_chars finds the shortest digits that read back as the same
// number, and the code then places the decimal point by Python's rules.
std::string pyFloatRepr(double d)
{
    if (std::isnan(d))
        return "nan";
    if (std::isinf(d))
        return d > 0 ? "inf" : "-inf";
    if (d == 0.0)
        return std::signbit(d) ? "-0.0" : "0.0";
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const std::size_t ePos = sci.find('e');
    std::string mant = sci.substr(0, ePos);
    const int exp = std::stoi(sci.substr(ePos + 1));
    std::string sign;
    if (mant[0] == '-') {
        sign = "-";
        mant.erase(0, 1);
    }
    std::string digits;
    for (char c : mant)
        if (c != '.')
            digits += c;
    // decpt is the position of the decimal point relative to the digits: 123.5 arrives as
    // 1.235e+02, so digits is 1235 and decpt is 3.
    const int decpt = exp + 1;
    std::string out = sign;
    // Python switches to exponent form at these bounds: 0.0001 has decpt -3 and stays plain,
    // 0.00001 has -4 and prints as 1e-05, and 1e16 has 17 and prints as 1e+16.
    if (decpt <= -4 || decpt > 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += eb;
    } else if (decpt <= 0) {
        // 0.05 has the digit 5 and decpt -1, so one zero goes between the point and the digit.
        out += "0." + std::string(static_cast<std::size_t>(-decpt), '0') + digits;
    } else if (static_cast<std::size_t>(decpt) >= digits.size()) {
        // Whole numbers are padded with zeros and keep a ".0" so that they still read as floats:
        // 1500 has digits 15 and decpt 4 and gives 1500.0.
        out += digits + std::string(decpt - digits.size(), '0') + ".0";
    } else {
        out += digits.substr(0, decpt) + "." + digits.substr(decpt);
    }
    return out;
}

std::string pyStrRepr(const std::string &s)
{
    const bool hasSingle = s.find('\'') != std::string::npos;
    const bool hasDouble = s.find('"') != std::string::npos;
    // Python prefers single quotes and switches to double quotes when the text holds a single
    // quote but no double one. With both present, single quotes stay and the inner ones are
    // escaped.
    const char quote = (hasSingle && !hasDouble) ? '"' : '\'';
    std::string out(1, quote);
    for (std::size_t pos = 0; pos < s.size();) {
        const char32_t c = decodeUtf8(s, pos);
        char buf[16];
        if (c == static_cast<char32_t>(quote) || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (isPyPrintable(c)) {
            appendUtf8(out, c);
        } else {
            // The escape is the shortest form that holds the code point, so 0x7F becomes \x7f and
            // values from 0x10000 up take eight digits.
            if (c < 0x100)
                std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
            else if (c < 0x10000)
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            else
                std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
            out += buf;
        }
    }
    out += quote;
    return out;
}

std::string toStr(const Value &v)
{
    switch (v.data.index()) {
    case 0:
        return "";
    case 1:
        return "None";
    case 2:
        return v.asBool() ? "True" : "False";
    case 3:
        return std::to_string(v.asInt());
    case 4:
        return pyFloatRepr(v.asFloat());
    case 5:
        return v.asStr();
    case 6: {
        ReprGuard guard;
        const auto &s = v.seqData();
        if (s.kind == SeqKind::Range)
            return s.reprText;
        if (s.kind == SeqKind::Iterator)
            throw runtimeError("printing a " + s.reprText + " object is not supported");
        std::string inner;
        for (std::size_t k = 0; k < s.items.size(); ++k) {
            if (k)
                inner += ", ";
            inner += toRepr(s.items[k]);
            checkStrSize(inner.size());
        }
        switch (s.kind) {
        case SeqKind::Tuple:
            return "(" + inner + (s.items.size() == 1 ? ",)" : ")");
        case SeqKind::DictKeys:
            return "dict_keys([" + inner + "])";
        case SeqKind::DictValues:
            return "dict_values([" + inner + "])";
        case SeqKind::DictItems:
            return "dict_items([" + inner + "])";
        default:
            return "[" + inner + "]";
        }
    }
    case 7: {
        ReprGuard guard;
        std::string inner;
        bool first = true;
        for (const auto &[k, val] : v.dictData().items) {
            if (!first)
                inner += ", ";
            first = false;
            inner += toRepr(k) + ": " + toRepr(val);
            checkStrSize(inner.size());
        }
        return "{" + inner + "}";
    }
    case 8: {
        const auto &l = v.loopData();
        return "<LoopContext " + std::to_string(l.index0 + 1) + "/" + std::to_string(l.length) + ">";
    }
    default:
        if (v.isMacro()) {
            const MacroData &m = *v.callableData().macro;
            return m.anonymous ? "<Macro anonymous>" : "<Macro " + pyStrRepr(m.name) + ">";
        }
        if (const ObjectState *o = v.objectState()) {
            if (o->kind == ObjectState::Kind::Namespace) {
                ReprGuard guard;
                return "<Namespace " + toStr(Value::dict(o->attrs)) + ">";
            }
            // the reference prints the object's address
            throw runtimeError(std::string("printing a ") + objectTypeName(*o) + " object is not supported");
        }
        throw runtimeError("printing the function '" + v.callableData().name + "' is not supported");
    }
}

std::string toRepr(const Value &v)
{
    if (v.isMarkup())
        return "Markup(" + pyStrRepr(v.asStr()) + ")";
    if (v.isStr())
        return pyStrRepr(v.asStr());
    if (v.isUndefined())
        return "Undefined";
    return toStr(v);
}

// Equality does not throw for undefined operands: two undefined values are equal whatever their
// names, and an undefined one differs from everything else. Numbers compare by value across types
// before the type check, so 1 equals 1.0.
bool pyEquals(const Value &a, const Value &b)
{
    if (a.isUndefined() || b.isUndefined())
        return a.isUndefined() && b.isUndefined();
    if (a.isNumber() && b.isNumber())
        return numCompare(a, b) == std::partial_ordering::equivalent;
    if (a.data.index() != b.data.index())
        return false;
    switch (a.data.index()) {
    case 1:
        return true;
    case 5:
        return a.asStr() == b.asStr();
    case 6: {
        const auto &x = a.seqData();
        const auto &y = b.seqData();
        const bool xSet = x.kind == SeqKind::DictKeys || x.kind == SeqKind::DictItems;
        const bool ySet = y.kind == SeqKind::DictKeys || y.kind == SeqKind::DictItems;
        // Key and item views behave as sets, so order does not count and a keys view can equal an
        // items view with the same entries.
        if (xSet && ySet)
            return setEquals(x.items, y.items);
        // Different kinds are unequal, so [1] is not (1,). Value views and iterators have no
        // comparison by content in Python and are equal just to the very same object.
        if (x.kind != y.kind || x.kind == SeqKind::DictValues || x.kind == SeqKind::Iterator)
            return &x == &y;
        if (x.items.size() != y.items.size())
            return false;
        for (std::size_t k = 0; k < x.items.size(); ++k)
            if (!pyEquals(x.items[k], y.items[k]))
                return false;
        return true;
    }
    case 7: {
        const auto &x = a.dictData();
        const auto &y = b.dictData();
        if (x.items.size() != y.items.size())
            return false;
        // With equal sizes, finding each key of x in y with an equal value is enough. Insertion
        // order plays no part, as in Python.
        for (const auto &[k, val] : x.items) {
            const Value *other = y.find(k);
            if (!other || !pyEquals(val, *other))
                return false;
        }
        return true;
    }
    case 8:
        return &a.loopData() == &b.loopData();
    case 9:
        return &a.callableData() == &b.callableData();
    default:
        return false;
    }
}

// Unlike equality, ordering rejects undefined operands and operands of unrelated types with an
// error.
bool pyCompare(const std::string &op, const Value &a, const Value &b)
{
    if (a.isUndefined())
        failUndefined(a);
    if (b.isUndefined())
        failUndefined(b);
    if (a.isNumber() && b.isNumber())
        return applyOrdering(op, numCompare(a, b));
    // Bytes are compared as unsigned values, and for valid UTF-8 that gives the same order as
    // Python's comparison by code point.
    if (a.isStr() && b.isStr())
        return applyOrdering(op, a.asStr().compare(b.asStr()) <=> 0);
    if (a.isSeq() && b.isSeq() && a.seqData().kind == b.seqData().kind && isListOrTuple(a)) {
        const auto &x = a.seqData().items;
        const auto &y = b.seqData().items;
        std::size_t k = 0;
        // Skips the common prefix, so the first differing pair decides: [1, 2] < [1, 3] comes down
        // to 2 < 3. If one sequence is a prefix of the other, the shorter one is smaller.
        while (k < x.size() && k < y.size() && pyEquals(x[k], y[k]))
            ++k;
        if (k < x.size() && k < y.size())
            return pyCompare(op, x[k], y[k]);
        return applyOrdering(op, x.size() <=> y.size());
    }
    throw typeError("'" + op + "' not supported between instances of '" + typeName(a) + "' and '" + typeName(b) + "'");
}

bool pyContains(const Value &container, const Value &item)
{
    switch (container.data.index()) {
    case 0:
        return false;
    case 5:
        if (!item.isStr())
            throw typeError("'in <string>' requires string as left operand, not " + typeName(item));
        return container.asStr().find(item.asStr()) != std::string::npos;
    case 6:
        for (const auto &x : container.seqData().items)
            if (pyEquals(x, item))
                return true;
        if (!container.seqData().pendingError.empty())
            throw runtimeError(container.seqData().pendingError);
        return false;
    case 7:
        if (!isHashable(item))
            throw typeError("unhashable type: '" + typeName(item) + "'");
        return container.dictData().find(item) != nullptr;
    default:
        throw typeError("argument of type '" + typeName(container) + "' is not iterable");
    }
}

std::int64_t pyLen(const Value &v)
{
    switch (v.data.index()) {
    case 0:
        return 0;
    case 5:
        return static_cast<std::int64_t>(codePointCount(v.asStr()));
    case 6:
        if (v.seqData().kind == SeqKind::Iterator)
            break;
        return static_cast<std::int64_t>(v.seqData().items.size());
    case 7:
        return static_cast<std::int64_t>(v.dictData().items.size());
    case 8:
        return v.loopData().length;
    default:
        break;
    }
    throw typeError("object of type '" + typeName(v) + "' has no len()");
}
ValueList iterate(const Value &v)
{
    switch (v.data.index()) {
    case 0:
        return {};
    case 5: {
        ValueList out;
        const std::string &s = v.asStr();
        for (std::size_t pos = 0; pos < s.size();) {
            const std::size_t start = pos;
            decodeUtf8(s, pos);
            out.push_back(Value::str(s.substr(start, pos - start)));
        }
        return out;
    }
    case 6:
        if (!v.seqData().pendingError.empty())
            throw runtimeError(v.seqData().pendingError);
        return v.seqData().items;
    case 7: {
        ValueList out;
        for (const auto &kv : v.dictData().items)
            out.push_back(kv.first);
        return out;
    }
    default:
        throw typeError("'" + typeName(v) + "' object is not iterable");
    }
}

ValueList iterateSome(const Value &v, std::string &pendingError)
{
    if (v.isSeq() && !v.seqData().pendingError.empty()) {
        pendingError = v.seqData().pendingError;
        return v.seqData().items;
    }
    return iterate(v);
}

Value binaryOp(const std::string &op, const Value &a, const Value &b)
{
    if (a.isUndefined())
        failUndefined(a);
    if (op == "%" && a.isStr())
        return percentFormat(a.asStr(), b, a.markup); // str formats first, even an undefined argument
    if (op == "+" && (a.isMarkup() || b.isMarkup()) && a.isStr() && b.isStr()) {
        checkStrSize(a.asStr().size() + b.asStr().size());
        return Value::safeStr(escapeValue(a).asStr() + escapeValue(b).asStr());
    }
    if (b.isUndefined())
        failUndefined(b);
    if (a.isNumber() && b.isNumber()) {
        if (a.isIntegral() && b.isIntegral()) {
            const std::int64_t x = a.asInt(), y = b.asInt();
            if (op == "+")
                return Value::integer(checkedAdd(x, y));
            if (op == "-")
                return Value::integer(checkedSub(x, y));
            if (op == "*")
                return Value::integer(checkedMul(x, y));
            if (op == "/") {
                if (y == 0)
                    throw runtimeError("division by zero");
                return Value::real(static_cast<double>(x) / static_cast<double>(y));
            }
            if (op == "//" || op == "%") {
                if (y == 0)
                    throw runtimeError("integer division or modulo by zero");
                return Value::integer(op == "//" ? floorDiv(x, y) : floorMod(x, y));
            }
            if (op == "**") {
                if (y < 0) {
                    if (x == 0)
                        throw runtimeError("0.0 cannot be raised to a negative power");
                    return Value::real(std::pow(static_cast<double>(x), static_cast<double>(y)));
                }
                std::int64_t result = 1, base = x, e = y;
                while (e > 0) {
                    if (e & 1)
                        result = checkedMul(result, base);
                    e >>= 1;
                    if (e > 0)
                        base = checkedMul(base, base);
                }
                return Value::integer(result);
            }
        } else {
            const double x = a.asFloat(), y = b.asFloat();
            if (op == "+")
                return Value::real(x + y);
            if (op == "-")
                return Value::real(x - y);
            if (op == "*")
                return Value::real(x * y);
            if (op == "/") {
                if (y == 0.0)
                    throw runtimeError("float division by zero");
                return Value::real(x / y);
            }
            if (op == "//" || op == "%") {
                if (y == 0.0)
                    throw runtimeError(op == "//" ? "float floor division by zero" : "float modulo");
                double fd = 0, md = 0;
                floatDivmod(x, y, fd, md);
                return Value::real(op == "//" ? fd : md);
            }
            if (op == "**")
                return floatPow(x, y);
        }
    }
    if (op == "+") {
        if (a.isStr() && b.isStr()) {
            checkStrSize(a.asStr().size() + b.asStr().size());
            return Value::str(a.asStr() + b.asStr());
        }
        if (isListOrTuple(a) && b.isSeq() && a.seqData().kind == b.seqData().kind) {
            ValueList out = a.seqData().items;
            out.insert(out.end(), b.seqData().items.begin(), b.seqData().items.end());
            return Value::seq(std::move(out), a.seqData().kind);
        }
        if (a.isStr())
            throw typeError("can only concatenate str (not \"" + typeName(b) + "\") to str");
    }
    if (op == "*") {
        if ((a.isStr() || isListOrTuple(a)) && b.isIntegral()) {
            Value r = repeat(a, b.asInt());
            r.markup = a.markup;
            return r;
        }
        if ((b.isStr() || isListOrTuple(b)) && a.isIntegral()) {
            Value r = repeat(b, a.asInt());
            r.markup = b.markup;
            return r;
        }
    }
    throw typeError("unsupported operand type(s) for " + op + ": '" + typeName(a) + "' and '" + typeName(b) + "'");
}

// An op other than '+' means negation. Integers are negated through negate, which reports the one
// value that does not fit.
Value unaryOp(char op, const Value &a)
{
    if (a.isUndefined())
        failUndefined(a);
    if (a.isIntegral()) {
        if (op == '+')
            return Value::integer(a.asInt());
        return Value::integer(negate(a.asInt()));
    }
    if (a.isFloat())
        return Value::real(op == '+' ? a.asFloat() : -a.asFloat());
    throw typeError(std::string("bad operand type for unary ") + op + ": '" + typeName(a) + "'");
}

namespace {

const char *const kStrMethods[] = {
    "capitalize",   "casefold",   "center",    "count",       "encode",    "endswith",     "expandtabs",   "find",
    "format",       "format_map", "index",     "isalnum",     "isalpha",   "isascii",      "isdecimal",    "isdigit",
    "isidentifier", "islower",    "isnumeric", "isprintable", "isspace",   "istitle",      "isupper",      "join",
    "ljust",        "lower",      "lstrip",    "maketrans",   "partition", "removeprefix", "removesuffix", "replace",
    "rfind",        "rindex",     "rjust",     "rpartition",  "rsplit",    "rstrip",       "split",        "splitlines",
    "startswith",   "strip",      "swapcase",  "title",       "translate", "upper",        "zfill"};
const char *const kListMethods[] = {"append", "clear", "copy",   "count",   "extend", "index",
                                    "insert", "pop",   "remove", "reverse", "sort"};
// getAttr consults this list before the entries, so d.items is the method even when the dict has a
// key "items"; d["items"] reaches the entry.
const char *const kDictMethods[] = {"clear", "copy",    "fromkeys",   "get",    "items", "keys",
                                    "pop",   "popitem", "setdefault", "update", "values"};
const char *const kIntMethods[] = {"as_integer_ratio", "bit_count",  "bit_length",
                                   "conjugate",        "from_bytes", "to_bytes"};
const char *const kFloatMethods[] = {"as_integer_ratio", "conjugate", "fromhex", "hex", "is_integer"};

template<std::size_t N> bool among(const char *const (&names)[N], const std::string &name)
{
    return std::any_of(std::begin(names), std::end(names), [&](const char *n) { return name == n; });
}

bool callableAttribute(const Value &obj, const std::string &name, Value &out)
{
    if (obj.isMacro()) {
        const MacroData &m = *obj.callableData().macro;
        if (name == "name") {
            out = m.anonymous ? Value::none() : Value::str(m.name);
        } else if (name == "arguments") {
            ValueList args;
            for (const auto &a : m.arguments)
                args.push_back(Value::str(a));
            out = Value::seq(std::move(args), SeqKind::Tuple);
        } else if (name == "catch_kwargs" || name == "catch_varargs" || name == "caller") {
            out = Value::boolean(name == "caller" ? m.caller : name == "catch_kwargs" ? m.catchKwargs : m.catchVarargs);
        } else {
            return false;
        }
        return true;
    }
    const ObjectState *o = obj.objectState();
    if (!o)
        return false;
    switch (o->kind) {
    case ObjectState::Kind::Namespace:
        for (const auto &[k, v] : o->attrs)
            if (k.isStr() && k.asStr() == name) {
                out = v;
                return true;
            }
        return false;
    case ObjectState::Kind::Cycler:
        if (name == "items")
            out = Value::seq(o->items, SeqKind::Tuple);
        else if (name == "pos")
            out = Value::integer(static_cast<std::int64_t>(o->pos));
        else if (name == "current")
            out = o->items[o->pos];
        else if (name == "next" || name == "reset")
            out = Value::method(obj, name);
        else
            return false;
        return true;
    case ObjectState::Kind::Joiner:
        if (name == "sep")
            out = Value::str(o->sep);
        else if (name == "used")
            out = Value::boolean(o->used);
        else
            return false;
        return true;
    }
    return false;
}

bool hasPyAttribute(const Value &obj, const std::string &name, Value &out)
{
    if (name.size() > 4 && name.rfind("__", 0) == 0 && name.compare(name.size() - 2, 2, "__") == 0)
        throw runtimeError("access to the attribute '" + name + "' is not supported");
    switch (obj.data.index()) {
    case 2:
    case 3:
        if (name == "real" || name == "numerator") {
            out = Value::integer(obj.asInt());
            return true;
        }
        if (name == "imag") {
            out = Value::integer(0);
            return true;
        }
        if (name == "denominator") {
            out = Value::integer(1);
            return true;
        }
        if (among(kIntMethods, name)) {
            out = Value::method(obj, name);
            return true;
        }
        return false;
    case 4:
        if (name == "real" || name == "imag") {
            out = Value::real(name == "real" ? obj.asFloat() : 0.0);
            return true;
        }
        if (among(kFloatMethods, name)) {
            out = Value::method(obj, name);
            return true;
        }
        return false;
    case 5:
        if (among(kStrMethods, name)) {
            out = Value::method(obj, name);
            return true;
        }
        return false;
    case 6: {
        const auto kind = obj.seqData().kind;
        bool is = false;
        if (kind == SeqKind::List)
            is = among(kListMethods, name);
        else if (kind == SeqKind::Tuple || kind == SeqKind::Range)
            is = name == "count" || name == "index";
        else if (kind != SeqKind::Iterator)
            is = name == "mapping" || (kind != SeqKind::DictValues && name == "isdisjoint");
        if (kind == SeqKind::Tuple && obj.seqData().reprText == "_GroupTuple" &&
            (name == "grouper" || name == "list")) {
            out = obj.seqData().items[name == "grouper" ? 0 : 1];
            return true;
        }
        if (kind == SeqKind::Range && (name == "start" || name == "stop" || name == "step"))
            throw runtimeError("range attributes are not supported");
        if (is)
            out = Value::method(obj, name);
        return is;
    }
    case 7:
        if (among(kDictMethods, name)) {
            out = Value::method(obj, name);
            return true;
        }
        return false;
    case 8: {
        const auto &l = obj.loopData();
        if (name == "index")
            out = Value::integer(l.index0 + 1);
        else if (name == "index0")
            out = Value::integer(l.index0);
        else if (name == "revindex")
            out = Value::integer(l.length - l.index0);
        else if (name == "revindex0")
            out = Value::integer(l.length - l.index0 - 1);
        else if (name == "first")
            out = Value::boolean(l.index0 == 0);
        else if (name == "last")
            out = Value::boolean(l.index0 == l.length - 1);
        else if (name == "length")
            out = Value::integer(l.length);
        else if (name == "depth")
            out = Value::integer(1);
        else if (name == "depth0")
            out = Value::integer(0);
        else if (name == "previtem")
            out = l.index0 > 0 ? (*l.items)[l.index0 - 1] : Value::undefinedHint("there is no previous item");
        else if (name == "nextitem")
            out = l.index0 + 1 < l.length ? (*l.items)[l.index0 + 1] : Value::undefinedHint("there is no next item");
        else if (name == "cycle" || name == "changed")
            out = Value::method(obj, name);
        else
            return false;
        return true;
    }
    case 9:
        return callableAttribute(obj, name, out);
    default:
        return false;
    }
}

// Negative indexes count from the end: with size 3, -1 becomes 2, while -4 becomes -1 and is
// refused. idx may hold an unusable number when the result is false.
bool indexOf(const Value &key, std::int64_t size, std::int64_t &idx)
{
    if (!key.isIntegral())
        return false;
    idx = key.asInt();
    if (idx < 0)
        idx += size;
    return idx >= 0 && idx < size;
}

}

std::string htmlEscape(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&#34;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    checkStrSize(out.size());
    return out;
}

Value escapeValue(const Value &v)
{
    if (v.isMarkup())
        return v;
    return Value::safeStr(htmlEscape(toStr(v)));
}

Value pyAttr(const Value &obj, const std::string &name)
{
    Value out;
    if (!obj.isUndefined() && hasPyAttribute(obj, name, out))
        return out;
    return Value::undefinedIn(obj, Value::str(name));
}

// For the dot syntax, attributes come before dict entries, the reverse of getItem. A missing name
// gives an undefined value, but looking something up on an undefined one throws, so in a.b.c a
// missing b is reported when c is read.
Value getAttr(const Value &obj, const std::string &name)
{
    if (obj.isUndefined())
        failUndefined(obj);
    Value out;
    if (hasPyAttribute(obj, name, out))
        return out;
    if (obj.isDict())
        if (const Value *v = obj.dictData().find(Value::str(name)))
            return *v;
    return Value::undefinedIn(obj, Value::str(name));
}

Value getItem(const Value &obj, const Value &key)
{
    if (obj.isUndefined())
        failUndefined(obj);
    std::int64_t idx = 0;
    if (obj.isDict() && isHashable(key)) {
        if (const Value *v = obj.dictData().find(key))
            return *v;
    } else if (obj.isStr()) {
        const std::u32string u = toU32(obj.asStr());
        if (indexOf(key, static_cast<std::int64_t>(u.size()), idx)) {
            Value ch = Value::str(fromU32(u.substr(idx, 1)));
            ch.markup = obj.markup;
            return ch;
        }
    } else if (obj.isSeq() && (isListOrTuple(obj) || obj.isSeqOf(SeqKind::Range))) {
        const auto &items = obj.seqData().items;
        if (indexOf(key, static_cast<std::int64_t>(items.size()), idx))
            return items[idx];
    }
    if (key.isStr()) {
        Value out;
        if (hasPyAttribute(obj, key.asStr(), out))
            return out;
    }
    return Value::undefinedIn(obj, key);
}

Value slice(const Value &obj, const Value &start, const Value &stop, const Value &step)
{
    if (obj.isUndefined())
        failUndefined(obj);
    auto sliceRepr = [&]() {
        return Value::str("slice(" + toRepr(start) + ", " + toRepr(stop) + ", " + toRepr(step) + ")");
    };
    const bool sliceable = obj.isStr() || isListOrTuple(obj) || obj.isSeqOf(SeqKind::Range);
    auto validBound = [](const Value &v) { return v.isNone() || v.isIntegral(); };
    if (!sliceable || !validBound(start) || !validBound(stop) || !validBound(step)) {
        Value key = Value::undefinedIn(obj, Value::integer(0));
        auto d = std::make_shared<UndefinedData>(key.undefData());
        d->name = sliceRepr().asStr();
        d->nameIsStr = false;
        Value v;
        v.data = std::shared_ptr<const UndefinedData>(std::move(d));
        return v;
    }
    const std::int64_t st = step.isNone() ? 1 : step.asInt();
    if (st == 0)
        throw runtimeError("slice step cannot be zero");
    std::u32string u;
    if (obj.isStr())
        u = toU32(obj.asStr());
    const std::int64_t len =
        obj.isStr() ? static_cast<std::int64_t>(u.size()) : static_cast<std::int64_t>(obj.seqData().items.size());
    // CPython's PySlice_AdjustIndices
    auto adjust = [&](const Value &v, std::int64_t dflt) {
        if (v.isNone())
            return dflt;
        std::int64_t x = v.asInt();
        if (x < 0) {
            x += len;
            if (x < 0)
                x = st < 0 ? -1 : 0;
        } else if (x >= len) {
            x = st < 0 ? len - 1 : len;
        }
        return x;
    };
    const std::int64_t b = adjust(start, st < 0 ? len - 1 : 0);
    const std::int64_t e = adjust(stop, st < 0 ? -1 : len);
    std::vector<std::int64_t> picks;
    for (std::int64_t k = b; st > 0 ? k < e : k > e; k += st)
        picks.push_back(k);
    if (obj.isStr()) {
        std::u32string out;
        for (auto k : picks)
            out += u[k];
        Value r = Value::str(fromU32(out));
        r.markup = obj.markup;
        return r;
    }
    ValueList out;
    for (auto k : picks)
        out.push_back(obj.seqData().items[k]);
    if (obj.isSeqOf(SeqKind::Range)) {
        throw runtimeError("slicing a range is not supported");
    }
    return Value::seq(std::move(out), obj.seqData().kind);
}

}
