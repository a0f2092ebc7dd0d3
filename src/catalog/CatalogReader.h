#pragma once

#include "catalog/ContainerModel.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Reads catalog text straight into entries, without an intermediate document.
namespace CatalogReader {

// Text that is not valid UTF-8, found by the parser as it reads; the message is that of a bad document.
class NotUtf8 : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One member of a catalog document: its entry, or the reason it was left out.
struct Member {
    // Only for a member left out: an entry is named after its member and carries the name itself.
    std::string key;
    ContainerPtr entry;
    QString error;
    // The member's name either way.
    std::string name() const { return entry ? entry->nameOrEmpty().toStdString() : key; }
};

// The members of a catalog document (an object of entries) in document order, a later duplicate
// replacing the first in its place; each entry is named after its member. Pictures are slices of
// `text`, which they keep alive, so the text is not copied again. A read in several threads writes
// one byte of the text per thread and puts it back before it returns; nothing else may use the text
// meanwhile. Throws std::runtime_error when the text is not JSON, not an object or nests past
// CatalogText::documentDepth (NotUtf8 when it is not UTF-8); a bad entry only fills `error`, a value
// nobody reads fails nothing.
// `threads` from 1 to CatalogCut::maxParts reads in up to that many threads; 0 takes one per 2 MB of
// text, as many as the machine has. The result is the same either way.
std::vector<Member> readCatalog(std::shared_ptr<QByteArray> text, const QDateTime &now, int threads = 0);

// One entry from its JSON text; `name`, when given, replaces the entry's own. Throws
// CatalogParseError for an entry that breaks the format, std::runtime_error for text that is not JSON.
ContainerModel readEntry(const std::string &json, const QDateTime &now, const std::optional<QString> &name = {});

} // namespace CatalogReader
