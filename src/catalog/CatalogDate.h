#pragma once

#include <QString>

#include <optional>

namespace CatalogDate {

// The instant of an ISO 8601 date-time in milliseconds since the epoch, or nullopt when the text is
// not one. The extended forms as Qt reads them, and the basic form (20240131T101500Z).
std::optional<qint64> msecsOf(const QString &text);

} // namespace CatalogDate
