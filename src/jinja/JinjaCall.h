#pragma once

// What the built-in filters, tests and globals share: Python's argument
// binding, attribute paths, and the render's budget of work.

#include "jinja/JinjaBuiltins.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jinja {

using Slots = std::vector<std::optional<Value>>;

// Binds positional and keyword arguments to named parameters the way a
// Python call does; the first `required` parameters must be given.
Slots bind(const std::string &what, const CallArgs &a, const std::vector<const char *> &params,
           std::size_t required = 0);

inline Value orDefault(const std::optional<Value> &v, Value dflt)
{
    return v ? *v : std::move(dflt);
}

std::int64_t requireIndex(const Value &v);

// float(text)
bool pyParseFloat(const std::string &text, double &out);

// make_attrgetter(): dotted parts, digit-only parts taken as indexes; a
// non-none `dflt` replaces undefined results.
Value attrGet(Value item, const Value &attribute, const Value &dflt = Value::none());

// The filters' ignore_case(): strings lower-cased, other values as they are.
Value ignoreCase(const Value &v);

// The filters of JinjaTextFilters.cpp and JinjaSeqFilters.cpp; false when `name` is not theirs.
bool callTextFilter(const std::string &name, const Value &value, const CallArgs &args, Value &out);
bool callSeqFilter(const std::string &name, const Value &value, const CallArgs &args, Value &out);

// pprint.pformat() (JinjaPprint.cpp).
Value pprintValue(const Value &v);

// The globals and the objects they make (JinjaGlobals.cpp).
Value callGlobal(const std::string &name, const CallArgs &args);
Value callObject(const Value &object, const CallArgs &args);
Value callObjectMethod(const Value &self, const std::string &name, const CallArgs &args);
// callable(): functions, macros and joiners, not namespaces or cyclers.
bool isCallableValue(const Value &v);

// Charges work done in proportion to a built-in's input to the render's step
// limit; fails like a template that takes too long.
void chargeWork(std::uint64_t steps);

// A number for the built-ins that pick at random. The reference draws from an
// unseeded generator, so its picks differ from one render to the next; here
// each render starts the same fixed sequence, so that a description shows
// the same text on the card and on the detail screen, and again when redrawn.
std::uint64_t nextRandom();

// Texts are copied into the lists and dicts that hold them: their bytes count
// as work, charged before a large copy is made, so that repeating a long text
// cannot fill the memory.
inline void chargeCopies(std::uint64_t bytes)
{
    chargeWork(bytes / 64);
}

// Installs a render's step counter for chargeWork() and its random sequence on this thread.
class WorkScope {
public:
    explicit WorkScope(std::uint64_t &steps);
    ~WorkScope();
    WorkScope(const WorkScope &) = delete;
    WorkScope &operator=(const WorkScope &) = delete;

private:
    std::uint64_t *m_previousSteps;
    std::uint64_t m_previousRandom;
};

}
