/*
 * Flattens the terms of many containers into one table, with a hash from heading to row so that a
 * repeated heading finds its row without a search.
 */
#include "catalog/LicenseTerms.h"

#include <QHash>

std::vector<std::pair<QString, QString>> transformTerms(const std::vector<TermMap> &terms)
{
    std::vector<std::pair<QString, QString>> table;
    QHash<QString, std::size_t> index;
    for (const TermMap &m : terms) {
        for (const auto &[title, url] : m.terms) {
            // The tag itself is not a term.
            if (title == QLatin1String("name"))
                continue;
            const QString heading = m.name + QStringLiteral(" requires ") + title;
            auto it = index.find(heading);
            if (it != index.end()) {
                table[*it].second = url;
            } else {
                // The size before the append is the row the new pair gets.
                index.insert(heading, table.size());
                table.emplace_back(heading, url);
            }
        }
    }
    return table;
}
