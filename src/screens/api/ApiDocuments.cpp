/*
 * Lists, selects and formats the API documents of one container, with the order of names taken
 * from the documents.
 */
#include "screens/api/ApiDocuments.h"

namespace ApiDocuments {

QStringList names(const ordered_json &docs)
{
    QStringList out;
    if (!docs.is_object())
        return out;
    for (const auto &item : docs.items())
        out << QString::fromStdString(item.key());
    return out;
}

QString markdownOf(const ordered_json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // The replace handler substitutes invalid UTF-8; the default handler would throw.
    const std::string text = value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
    return QStringLiteral("```json\n") + QString::fromStdString(text) + QStringLiteral("\n```\n");
}

QStringList choices(const QStringList &names)
{
    return QStringList{QString(kAll)} + names;
}

QStringList selectionFor(const QStringList &names, int choice)
{
    if (choice == 0)
        return names;
    if (choice < 0 || choice > names.size())
        return {};
    // Position 0 is "all", so choice 1 is names[0].
    return {names.at(choice - 1)};
}

QStringList shown(const ordered_json &docs, const QStringList &selection)
{
    QStringList out;
    // Walking the documents rather than the selection fixes the order and drops selected names
    // that no longer exist.
    for (const QString &name : names(docs)) {
        if (selection.contains(name))
            out << name;
    }
    return out;
}

} // namespace ApiDocuments
