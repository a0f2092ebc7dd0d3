#pragma once

#include <QScopeGuard>

#include <cstddef>
#include <future>
#include <optional>
#include <string_view>
#include <utility>

// A large catalog read by two threads: the text is cut in two at a comma between two members of the
// catalog object, and each part is read as a document of its own.
namespace CatalogCut {

// Below this size a second thread costs more than it saves.
inline constexpr std::size_t parallelBytes = 2 * 1024 * 1024;

// A comma near `from` that looks like it parts two members of the catalog object: after an object,
// before a name and more members; npos when none is found within a bounded search. Only a guess: a
// comma inside an entry or a text makes one of the two parts fail to read.
std::size_t cutNear(std::string_view text, std::size_t from);

// Reads the two parts of `text` at once: `read(false, 0, cut)` the head, the text before the comma,
// an object left open; `read(true, cut, size - cut)` the tail, from the comma on, which is written
// over with '{' meanwhile and put back before this returns (the one byte this writes). nullopt when
// either part throws: the caller then reads the text in one pass, which also reports the first fault
// in document order.
template<typename Read>
auto readInTwo(char *text, std::size_t size, std::size_t cut, Read read)
    -> std::optional<std::pair<decltype(read(false, 0, 0)), decltype(read(false, 0, 0))>>
{
    text[cut] = '{';
    // Declared first so that it runs last, once the second part is over too.
    const auto restore = qScopeGuard([&] { text[cut] = ','; });
    try {
        auto tail = std::async(std::launch::async, [&] { return read(true, cut, size - cut); });
        // Should this part throw, leaving the scope waits for the other one.
        auto head = read(false, 0, cut);
        return std::make_pair(std::move(head), tail.get());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace CatalogCut
