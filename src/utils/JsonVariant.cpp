/*
 * Converts JSON values to Qt types, either as nested QVariant lists and maps or as display text.
 * Both ways share one depth limit but treat an excess differently: the conversion loses just the
 * containers that lie too deep, while the text form replaces the whole value with a fixed message.
 */
#include "utils/JsonVariant.h"

#include "utils/JsonParse.h"

#include <QVariantList>
#include <QVariantMap>

using nlohmann::ordered_json;

namespace {

// Documents from outside are bounded when parsed (JsonParse); this bound keeps the walk finite for
// any other value too: what lies deeper is left out.
QVariant toVariant(const ordered_json &value, int depth)
{
    // The outermost value has depth 0, so with a maximum of 64 a container at depth 63 is
    // converted and one at 64 becomes an invalid QVariant.
    if (value.is_structured() && depth >= JsonParse::maxDepth)
        return {};
    switch (value.type()) {
    case ordered_json::value_t::null:
        return QVariant::fromValue(nullptr);
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    case ordered_json::value_t::number_integer:
        return qint64(value.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned:
        // Keeps integers above the signed 64-bit maximum exact.
        return quint64(value.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
        return value.get<double>();
    case ordered_json::value_t::string:
        return jsonString(value);
    case ordered_json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const auto &item : value)
            list.append(toVariant(item, depth + 1));
        return list;
    }
    case ordered_json::value_t::object: {
        QVariantMap map;
        for (const auto &[key, item] : value.items())
            map.insert(QString::fromStdString(key), toVariant(item, depth + 1));
        return map;
    }
    default:
        return {};
    }
}

} // namespace

QVariant jsonToVariant(const ordered_json &value)
{
    return toVariant(value, 0);
}

QString jsonDisplayText(const ordered_json &value)
{
    if (value.is_string())
        return jsonString(value);
    // dump() recurses once per level.
    if (JsonParse::valueNestingExceeds(value))
        return QStringLiteral("(nested too deeply)");
    // An indent of -1 gives a single line; the replace handler substitutes invalid UTF-8, where
    // the default one would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}
