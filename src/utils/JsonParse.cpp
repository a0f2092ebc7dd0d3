/*
 * Reads JSON text only after a linear scan has shown that its nesting stays within a limit. Both
 * parsing functions run that scan first and differ in how they report failure: one returns nothing
 * and fills an optional error string, the other throws. A separate check applies the same limit to
 * a value already in memory. No state is kept between calls.
 */
#include "utils/JsonParse.h"

#include <stdexcept>
#include <utility>
#include <vector>

using nlohmann::ordered_json;

namespace JsonParse {

std::string tooDeepMessage(int limit)
{
    return "JSON nested deeper than " + std::to_string(limit) + " levels";
}

bool nestingExceeds(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With a limit of 2, "[[1]]" passes, while "[[[" returns at the third bracket without
            // reading further.
            if (++depth > limit)
                return true;
            break;
        case ']':
        case '}':
            // Unmatched closing brackets must not take the depth below 0, or later openings would
            // be undercounted: "]][[" still reaches 2.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

bool valueNestingExceeds(const ordered_json &value, int limit)
{
    if (!value.is_structured())
        return false;
    // The stack holds pointers into the value, which must stay unchanged during the walk.
    std::vector<std::pair<const ordered_json *, int>> stack{{&value, 1}};
    while (!stack.empty()) {
        const auto [v, depth] = stack.back();
        stack.pop_back();
        if (depth > limit)
            return true;
        for (const auto &item : *v)
            if (item.is_structured())
                stack.emplace_back(&item, depth + 1);
    }
    return false;
}

std::optional<ordered_json> parse(std::string_view text, QString *error, int limit)
{
    if (nestingExceeds(text, limit)) {
        if (error)
            *error = QString::fromStdString(tooDeepMessage(limit));
        return std::nullopt;
    }
    try {
        return ordered_json::parse(text.begin(), text.end());
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

ordered_json parseOrThrow(std::string_view text, int limit)
{
    if (nestingExceeds(text, limit))
        throw std::runtime_error(tooDeepMessage(limit));
    return ordered_json::parse(text.begin(), text.end());
}

} // namespace JsonParse
