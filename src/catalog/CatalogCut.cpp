#include "catalog/CatalogCut.h"

#include <algorithm>

namespace CatalogCut {

namespace {

// How far a cut is looked for, so that a text full of near misses costs little.
constexpr std::size_t kCutSearchBytes = 1024 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Whether `wanted` members follow from `at`, each a name and an object, the last followed by another
// name or by the end of the catalog. Brackets and quotes are only counted, nothing is checked; `budget`
// bounds the bytes looked at over all calls.
bool membersFollow(std::string_view text, std::size_t at, int wanted, std::size_t &budget)
{
    const std::size_t size = std::min(text.size(), at + budget);
    const std::size_t from = at;
    const auto blank = [&](std::size_t i) {
        while (i < size && isBlank(text[i]))
            ++i;
        return i;
    };
    // From an opening quote to just past the closing one, or `size`.
    const auto pastText = [&](std::size_t i) {
        for (++i; i < size; ++i) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '"')
                return i + 1;
        }
        return size;
    };
    bool follows = false;
    for (int seen = 0; seen < wanted && at < size; ++seen) {
        at = blank(pastText(at));
        if (at >= size || text[at] != ':')
            break;
        at = blank(at + 1);
        if (at >= size || text[at] != '{')
            break;
        int depth = 0;
        while (at < size) {
            const char c = text[at];
            if (c == '"') {
                at = pastText(at);
                continue;
            }
            ++at;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                break;
        }
        at = blank(at);
        if (depth != 0 || at >= size)
            break;
        if (text[at] == '}') {
            // The catalog's own closing brace, with nothing after it.
            follows = blank(at + 1) == text.size();
            break;
        }
        if (text[at] != ',')
            break;
        at = blank(at + 1);
        if (at >= size || text[at] != '"')
            break;
        follows = seen + 1 == wanted;
    }
    budget -= std::min(budget, at - from);
    return follows;
}

} // namespace

std::size_t cutNear(std::string_view text, std::size_t from)
{
    std::size_t budget = kCutSearchBytes;
    for (std::size_t comma = text.find(',', from); comma != std::string_view::npos && budget > 0;
         comma = text.find(',', comma + 1)) {
        if (comma - from > kCutSearchBytes)
            break;
        std::size_t before = comma;
        while (before > 0 && isBlank(text[before - 1]))
            --before;
        if (before == 0 || text[before - 1] != '}')
            continue;
        std::size_t name = comma + 1;
        while (name < text.size() && isBlank(text[name]))
            ++name;
        if (name < text.size() && text[name] == '"' && membersFollow(text, name, 3, budget))
            return comma;
    }
    return std::string_view::npos;
}

std::vector<std::size_t> cutsFor(std::string_view text, int parts)
{
    std::vector<std::size_t> cuts;
    for (int i = 1; i < parts; ++i) {
        const std::size_t from = std::max(text.size() / std::size_t(parts) * std::size_t(i),
                                          cuts.empty() ? std::size_t(0) : cuts.back() + 1);
        const std::size_t cut = from < text.size() ? cutNear(text, from) : std::string_view::npos;
        if (cut != std::string_view::npos)
            cuts.push_back(cut);
    }
    return cuts;
}

} // namespace CatalogCut
