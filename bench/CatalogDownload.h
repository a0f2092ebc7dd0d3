#pragma once

#include "catalog/RegistryClient.h"

#include <QByteArray>

#include <simdjson.h>

#include <string>
#include <vector>

// A catalog text as a download leaves it for the reader: one registry's body, with room for the
// parser's padding after it.
inline std::vector<RegistryClient::CatalogSource> downloaded(const std::string &text)
{
    QByteArray body;
    body.reserve(qsizetype(text.size() + simdjson::SIMDJSON_PADDING));
    body.append(text.data(), qsizetype(text.size()));
    std::vector<RegistryClient::CatalogSource> sources;
    sources.push_back(
        {QStringLiteral("Bench"), {RegistryClient::Outcome::Body, {}, std::move(body), "application/json"}});
    return sources;
}
