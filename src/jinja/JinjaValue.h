#pragma once

// Values of the template language with the semantics of the Python objects
// that the reference implementation works on (truthiness, printing,
// comparison, indexing), so that rendered text matches it byte for byte.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace jinja {

// A failure while parsing (syntax) or rendering a template.
struct TemplateError : std::runtime_error {
    TemplateError(std::string msg, int atLine, bool isSyntax)
        : std::runtime_error(msg)
        , message(std::move(msg))
        , line(atLine)
        , syntax(isSyntax)
    {}
    std::string message;
    int line = 0;
    bool syntax = false;
};

// A render-time failure whose line is filled in by the evaluator.
inline TemplateError runtimeError(std::string msg)
{
    return TemplateError(std::move(msg), 0, false);
}

struct Value;
using ValueList = std::vector<Value>;

// Python sequence flavours that print and compare differently.
// Iterator stands for the one-shot iterators some filters return (generators,
// reversed views); they iterate like lists but do not print.
enum class SeqKind : std::uint8_t { List, Tuple, DictKeys, DictValues, DictItems, Range, Iterator };

struct SeqData {
    SeqKind kind = SeqKind::List;
    ValueList items;
    std::string reprText; // "range(0, 3)" for Range, the Python type name for Iterator
    // An Iterator standing for a generator that fails after yielding `items`:
    // the reference runs generators only as they are consumed, so the failure
    // is raised where the whole sequence is used, not where it was made.
    std::string pendingError;
};

struct DictData {
    std::vector<std::pair<Value, Value>> items;
    const Value *find(const Value &key) const;
};

// Why a value is undefined; builds the message the reference raises when the
// value is used in a way that needs a real value.
struct UndefinedData {
    std::string hint;
    std::string name; // Python repr of the missing name/key when not a str
    bool nameIsStr = true;
    bool hasObj = false;
    std::string objType; // object_type_repr of the container it was looked up in
    std::string message() const;
};

struct LoopData {
    std::int64_t index0 = 0;
    std::int64_t length = 0;
    std::shared_ptr<const ValueList> items;
};

struct CallableData;
struct MacroData;
struct ObjectState;

struct Value {
    struct None {};
    using Data = std::variant<std::shared_ptr<const UndefinedData>, None, bool, std::int64_t, double, std::string,
                              std::shared_ptr<const SeqData>, std::shared_ptr<const DictData>,
                              std::shared_ptr<const LoopData>, std::shared_ptr<const CallableData>>;
    Data data;
    bool markup = false; // a str that is HTML already (the reference's Markup)

    Value(); // undefined
    static Value undefined(std::string name);
    static Value undefinedHint(std::string hint);
    static Value undefinedIn(const Value &obj, const Value &key);
    static Value none()
    {
        Value v;
        v.data = None{};
        return v;
    }
    static Value boolean(bool b)
    {
        Value v;
        v.data = b;
        return v;
    }
    static Value integer(std::int64_t i)
    {
        Value v;
        v.data = i;
        return v;
    }
    static Value real(double d)
    {
        Value v;
        v.data = d;
        return v;
    }
    static Value str(std::string s)
    {
        Value v;
        v.data = std::move(s);
        return v;
    }
    static Value safeStr(std::string s)
    {
        Value v = str(std::move(s));
        v.markup = true;
        return v;
    }
    static Value seq(ValueList items, SeqKind kind = SeqKind::List, std::string reprText = {});
    static Value failingGenerator(ValueList items, std::string error);
    static Value dict(std::vector<std::pair<Value, Value>> items);
    static Value loop(std::shared_ptr<const LoopData> l)
    {
        Value v;
        v.data = std::move(l);
        return v;
    }
    static Value method(const Value &self, std::string name);
    static Value builtin(std::string name);
    static Value macroValue(std::shared_ptr<const MacroData> m);
    static Value objectValue(std::shared_ptr<ObjectState> o);

    bool isUndefined() const { return data.index() == 0; }
    bool isNone() const { return std::holds_alternative<None>(data); }
    bool isBool() const { return std::holds_alternative<bool>(data); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(data); }
    bool isFloat() const { return std::holds_alternative<double>(data); }
    bool isNumber() const { return isBool() || isInt() || isFloat(); }
    bool isIntegral() const { return isBool() || isInt(); } // Python int including bool
    bool isStr() const { return std::holds_alternative<std::string>(data); }
    bool isMarkup() const { return markup && isStr(); }
    bool isSeq() const { return std::holds_alternative<std::shared_ptr<const SeqData>>(data); }
    bool isSeqOf(SeqKind k) const { return isSeq() && seqData().kind == k; }
    bool isDict() const { return std::holds_alternative<std::shared_ptr<const DictData>>(data); }
    bool isLoop() const { return std::holds_alternative<std::shared_ptr<const LoopData>>(data); }
    bool isCallable() const { return std::holds_alternative<std::shared_ptr<const CallableData>>(data); }

    const UndefinedData &undefData() const { return *std::get<0>(data); }
    bool asBool() const { return std::get<bool>(data); }
    std::int64_t asInt() const { return isBool() ? (asBool() ? 1 : 0) : std::get<std::int64_t>(data); }
    double asFloat() const { return isFloat() ? std::get<double>(data) : static_cast<double>(asInt()); }
    const std::string &asStr() const { return std::get<std::string>(data); }
    const SeqData &seqData() const { return *std::get<std::shared_ptr<const SeqData>>(data); }
    const DictData &dictData() const { return *std::get<std::shared_ptr<const DictData>>(data); }
    const LoopData &loopData() const { return *std::get<std::shared_ptr<const LoopData>>(data); }
    const CallableData &callableData() const { return *std::get<std::shared_ptr<const CallableData>>(data); }
    bool isMacro() const;
    ObjectState *objectState() const;
};

struct Stmt;

// A macro or the caller of a call block, with the names it sees from where it was defined.
struct MacroData {
    const Stmt *node = nullptr;
    std::string name;
    bool anonymous = false; // a call block's caller
    std::vector<std::string> arguments;
    bool catchKwargs = false, catchVarargs = false, caller = false;
    std::vector<std::pair<std::string, Value>> closure;
};

// The objects the globals namespace(), cycler() and joiner() make; they change as they are used.
struct ObjectState {
    enum class Kind { Namespace, Cycler, Joiner };
    Kind kind = Kind::Namespace;
    std::vector<std::pair<Value, Value>> attrs; // Namespace
    ValueList items;                            // Cycler
    std::size_t pos = 0;
    std::string sep; // Joiner
    bool used = false;
};

struct CallableData {
    Value self; // bound object; None for globals such as range
    std::string name;
    std::shared_ptr<const MacroData> macro;
    std::shared_ptr<ObjectState> object;
};

inline bool Value::isMacro() const
{
    return isCallable() && callableData().macro;
}
inline ObjectState *Value::objectState() const
{
    return isCallable() ? callableData().object.get() : nullptr;
}

// Python type(x).__name__
std::string typeName(const Value &v);

// Raises the UndefinedError of an undefined value.
[[noreturn]] void failUndefined(const Value &v);

bool truthy(const Value &v);
std::string toStr(const Value &v);  // str(v)
std::string toRepr(const Value &v); // repr(v)
std::string pyStrRepr(const std::string &s);
std::string pyFloatRepr(double d);

bool pyEquals(const Value &a, const Value &b);
// op is one of "<", "<=", ">", ">="
bool pyCompare(const std::string &op, const Value &a, const Value &b);
bool pyContains(const Value &container, const Value &item);
std::int64_t pyLen(const Value &v);
ValueList iterate(const Value &v);
// The items a generator yields before it fails, and its failure; other values as iterate().
ValueList iterateSome(const Value &v, std::string &pendingError);

Value binaryOp(const std::string &op, const Value &a, const Value &b);
Value unaryOp(char op, const Value &a);
// str % arg (printf-style formatting); a Markup format escapes what it inserts.
Value percentFormat(const std::string &fmt, const Value &arg, bool escapeArgs = false);

// markupsafe's escape() of text, and of any value (Markup stays as it is).
std::string htmlEscape(const std::string &s);
Value escapeValue(const Value &v);

// The Python attribute of a value (no item fallback), else undefined.
Value pyAttr(const Value &obj, const std::string &name);

// Attribute and item lookup as the template environment does it: the Python
// attribute first for `a.b`, the item first for `a[b]`, else undefined.
Value getAttr(const Value &obj, const std::string &name);
Value getItem(const Value &obj, const Value &key);
Value slice(const Value &obj, const Value &start, const Value &stop, const Value &step);

// Limits shared by the evaluator and value operations.
constexpr std::size_t kMaxStringBytes = 1u << 20;
constexpr std::size_t kMaxSeqItems = 100000;

}
