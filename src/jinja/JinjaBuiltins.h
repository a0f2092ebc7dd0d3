#pragma once

// Filters, tests and callable methods/globals of the template language.

#include "jinja/JinjaValue.h"

#include <string>
#include <utility>
#include <vector>

namespace jinja {

struct CallArgs {
    ValueList pos;
    std::vector<std::pair<std::string, Value>> kw;
};

// The filter `name` (one the parser accepted as supported) applied to value.
Value callFilter(const std::string &name, const Value &value, const CallArgs &args);
bool callTest(const std::string &name, const Value &value, const CallArgs &args);
// Calls a bound method or global function value.
Value callValue(const Value &callee, const CallArgs &args);
// Globals of the environment that templates may refer to; false when unknown.
bool lookupGlobal(const std::string &name, Value &out);

}
