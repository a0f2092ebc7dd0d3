#include "jinja/JinjaCall.h"

#include "jinja/JinjaRenderer.h"
#include "jinja/JinjaText.h"

#include <charconv>

namespace jinja {

namespace {

thread_local std::uint64_t *g_steps = nullptr;
constexpr std::uint64_t kRandomSeed = 0x9E3779B97F4A7C15u;
thread_local std::uint64_t g_random = kRandomSeed;

}

Slots bind(const std::string &what, const CallArgs &a, const std::vector<const char *> &params, std::size_t required)
{
    if (a.pos.size() > params.size())
        throw runtimeError(what + "() takes at most " + std::to_string(params.size()) + " argument(s) (" +
                           std::to_string(a.pos.size()) + " given)");
    Slots slots(params.size());
    for (std::size_t k = 0; k < a.pos.size(); ++k)
        slots[k] = a.pos[k];
    for (const auto &[key, v] : a.kw) {
        std::size_t k = 0;
        while (k < params.size() && key != params[k])
            ++k;
        if (k == params.size())
            throw runtimeError(what + "() got an unexpected keyword argument " + pyStrRepr(key));
        if (slots[k])
            throw runtimeError(what + "() got multiple values for argument " + pyStrRepr(key));
        slots[k] = v;
    }
    for (std::size_t k = 0; k < required; ++k)
        if (!slots[k])
            throw runtimeError(what + "() missing required argument: " + pyStrRepr(params[k]));
    return slots;
}

std::int64_t requireIndex(const Value &v)
{
    if (!v.isIntegral())
        throw runtimeError("'" + typeName(v) + "' object cannot be interpreted as an integer");
    return v.asInt();
}

Value attrGet(Value item, const Value &attribute, const Value &dflt)
{
    if (attribute.isNone())
        return item;
    if (!attribute.isStr()) {
        item = getItem(item, attribute);
        return item.isUndefined() && !dflt.isNone() ? dflt : item;
    }
    const std::string &a = attribute.asStr();
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = a.find('.', start);
        const std::string part = a.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const bool digits = !part.empty() && part.find_first_not_of("0123456789") == std::string::npos;
        std::int64_t idx = 0;
        if (digits && part.size() < 19) {
            std::from_chars(part.data(), part.data() + part.size(), idx);
            item = getItem(item, Value::integer(idx));
        } else {
            item = getItem(item, Value::str(part));
        }
        if (item.isUndefined() && !dflt.isNone())
            item = dflt;
        if (dot == std::string::npos)
            return item;
        start = dot + 1;
    }
}

Value ignoreCase(const Value &v)
{
    if (!v.isStr())
        return v;
    Value lowered = Value::str(pyLower(v.asStr()));
    lowered.markup = v.markup;
    return lowered;
}

void chargeWork(std::uint64_t steps)
{
    if (!g_steps)
        return;
    *g_steps += steps;
    if (*g_steps > kMaxSteps)
        throw runtimeError("template takes too long to render");
}

std::uint64_t nextRandom()
{
    // splitmix64
    std::uint64_t z = (g_random += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

WorkScope::WorkScope(std::uint64_t &steps)
    : m_previousSteps(g_steps)
    , m_previousRandom(g_random)
{
    g_steps = &steps;
    g_random = kRandomSeed;
}

WorkScope::~WorkScope()
{
    g_steps = m_previousSteps;
    g_random = m_previousRandom;
}

}
