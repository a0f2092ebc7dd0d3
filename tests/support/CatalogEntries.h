#pragma once

// Catalog entries and small catalogs for tests, parsed by the real loader code.

#include "catalog/ContainerModel.h"
#include "catalog/RegistryClient.h"

#include <QDateTime>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace catalog_test {

struct Arch {
    std::string name;
    std::optional<bool> isPublic;
    std::vector<std::string> versions{"1.0"};
};

// One catalog entry object with every required key.
inline ordered_json entry(const std::vector<Arch> &archs, ordered_json extra = ordered_json::object())
{
    ordered_json e = ordered_json::object();
    e["description"] = "text";
    e["arch"] = ordered_json::array();
    e["dependencies.mandatory"] = ordered_json::array();
    e["dependencies.recommended"] = ordered_json::array();
    e["categories"] = ordered_json::array();
    e["conflicts"] = ordered_json::array();
    e["capabilities"] = ordered_json::array();
    ordered_json specific = ordered_json::object();
    for (const Arch &a : archs) {
        e["arch"].push_back(a.name);
        ordered_json d = {{"size", 1048576}, {"versions", a.versions}, {"additionalterms", ordered_json::object()}};
        if (a.isPublic)
            d["public"] = *a.isPublic;
        specific[a.name] = d;
    }
    if (!archs.empty())
        e["arch.specific"] = specific;
    for (auto &[k, v] : extra.items())
        e[k] = v;
    return e;
}

inline ordered_json section(const std::string &name, const std::string &sub = {})
{
    ordered_json s = {{"name", name}, {"icon", "camera"}};
    if (!sub.empty()) {
        s["subsection"] = sub;
        s["subicon"] = "search";
    }
    return s;
}

inline ContainerList parse(ordered_json document)
{
    ContainerList out;
    RegistryClient::appendCatalog(document, out, QDateTime::currentDateTimeUtc());
    return out;
}

inline QStringList names(const ContainerList &list)
{
    QStringList out;
    for (const auto &e : list)
        out.append(e->nameOrEmpty());
    return out;
}

} // namespace catalog_test
