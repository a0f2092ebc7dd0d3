#pragma once

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

// JSON documents as QML values. Objects become maps, which sort their keys: C++ callers that need
// the member order read the JSON itself.
QVariant jsonToVariant(const nlohmann::ordered_json &value);

// A JSON value shown as text: a string as it is, anything else as its compact JSON.
QString jsonDisplayText(const nlohmann::ordered_json &value);

inline QString jsonString(const nlohmann::ordered_json &value)
{
    const auto &s = value.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
