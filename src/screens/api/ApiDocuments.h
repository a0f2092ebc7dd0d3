#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The API documentation one container publishes: an object from API name to document, in the
// order the device gave. Plain functions, so the rules are tested without a window.
namespace ApiDocuments {

using ordered_json = nlohmann::ordered_json;

// The first choice of the "View API" control: every API of the container.
inline constexpr QLatin1String kAll{"all"};

// The API names in document order; none when the documentation is not an object.
QStringList names(const ordered_json &docs);
// A text document as it is; any other value as its formatted JSON in a code block.
QString markdownOf(const ordered_json &value);
// "all" followed by the API names. Choices are told apart by position, so an API named "all"
// is a choice of its own after the first.
QStringList choices(const QStringList &names);
// The names a choice stands for: all of them for the first, the one API for the others.
QStringList selectionFor(const QStringList &names, int choice);
// The API names of `docs` that `selection` holds, in document order.
QStringList shown(const ordered_json &docs, const QStringList &selection);

} // namespace ApiDocuments
