#pragma once

#include <QScopeGuard>

#include <cstddef>
#include <future>
#include <optional>
#include <string_view>
#include <vector>

// A large catalog read by several threads: the text is cut into parts at commas between members of
// the catalog object, and each part is read as a document of its own.
namespace CatalogCut {

// Below this many bytes a part costs another thread more than it saves.
inline constexpr std::size_t bytesPerPart = 2 * 1024 * 1024;
// No more parts than this, whatever the machine.
inline constexpr int maxParts = 16;

// A comma near `from` that looks like it parts two members of the catalog object: after an object,
// before a name and more members; npos when none is found within a bounded search. Only a guess: a
// comma inside an entry or a text makes one of the parts fail to read.
std::size_t cutNear(std::string_view text, std::size_t from);

// Up to `parts - 1` cuts, in order, near evenly spaced points of the text.
std::vector<std::size_t> cutsFor(std::string_view text, int parts);

// Reads the parts of `text` between the cuts at once, each with `read(part, from, length)`: the
// first from the start, each other one from its cut, whose comma is written over with '{' meanwhile
// and put back before this returns (the only bytes this writes). Every part but the last is an object
// left open. nullopt when any part throws: the caller then reads the text in one pass, which also
// reports the first fault in document order.
template<typename Read>
auto readInParts(char *text, std::size_t size, const std::vector<std::size_t> &cuts, Read read)
    -> std::optional<std::vector<decltype(read(0, 0, 0))>>
{
    using Part = decltype(read(0, 0, 0));
    for (const std::size_t cut : cuts)
        text[cut] = '{';
    // Declared first so that it runs last, once every part is over.
    const auto restore = qScopeGuard([&] {
        for (const std::size_t cut : cuts)
            text[cut] = ',';
    });
    const auto bounds = [&](std::size_t part) {
        const std::size_t from = part == 0 ? 0 : cuts[part - 1];
        const std::size_t to = part == cuts.size() ? size : cuts[part];
        return std::pair(from, to - from);
    };
    std::vector<std::future<Part>> others;
    try {
        for (std::size_t part = 1; part <= cuts.size(); ++part)
            others.push_back(std::async(std::launch::async, [&, part] {
                const auto [from, length] = bounds(part);
                return read(part, from, length);
            }));
        std::vector<Part> parts;
        parts.push_back(read(0, 0, bounds(0).second));
        for (auto &other : others)
            parts.push_back(other.get());
        return parts;
    } catch (const std::exception &) {
        // Every part is over before the text is put back: a future's end waits for its thread.
        for (auto &other : others)
            if (other.valid())
                other.wait();
        return std::nullopt;
    }
}

} // namespace CatalogCut
