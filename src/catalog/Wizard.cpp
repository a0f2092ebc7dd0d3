/*
 * Turns JSON demo descriptions into bundles of questions and answers, then lists the container
 * names that the chosen answers call for. Parsing runs from bundle to question to answer, and the
 * helpers in the unnamed namespace check each member's type. A fault travels up as
 * WizardParseError, gaining its place in the lists, until Wizard::FromDynamic catches it and drops
 * that one bundle. Later show() gives a question its first current answer, and selectedItems()
 * collects from the questions that have one.
 */
#include "catalog/Wizard.h"
#include "utils/Logging.h"

#include <QDebug>
#include <QHash>

#include <algorithm>

namespace {

using json = nlohmann::ordered_json;

QString text(const json &value)
{
    // get_ref throws the JSON library's own error for a non-string, which the WizardParseError
    // handlers would not catch, so callers test is_string() first.
    const auto &s = value.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

[[noreturn]] void fail(const std::string &member, const char *why)
{
    throw WizardParseError(member + " " + why);
}

// The result refers into `map` and must not outlive it. A member that is present but null passes
// here and fails the caller's type check.
const json &required(const json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end())
        fail(key, "is missing");
    return *it;
}

QString requiredText(const json &map, const char *key)
{
    const json &v = required(map, key);
    if (!v.is_string())
        fail(key, "is not a text");
    return text(v);
}

// A missing member and an explicit null both give nullopt.
std::optional<QString> optionalText(const json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail(key, "is not a text");
    return text(*it);
}

QStringList optionalTexts(const json &map, const char *key)
{
    QStringList out;
    const auto it = map.find(key);
    if (it == map.end())
        return out;
    // Unlike optionalText(), a null is refused here; only a missing member counts as an empty
    // list.
    if (!it->is_array())
        fail(key, "is not a list");
    for (size_t i = 0; i < it->size(); ++i) {
        if (!(*it)[i].is_string())
            fail(std::string(key) + "[" + std::to_string(i) + "]", "is not a text");
        out << text((*it)[i]);
    }
    return out;
}

// Runs `make` on each element of a required list; a fault names the element's place.
template<typename T, typename Make> std::vector<T> requiredObjects(const json &map, const char *key, Make make)
{
    const json &list = required(map, key);
    if (!list.is_array())
        fail(key, "is not a list");
    std::vector<T> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string place = std::string(key) + "[" + std::to_string(i) + "]";
        if (!list[i].is_object())
            fail(place, "is not an object");
        try {
            out.push_back(make(list[i]));
        } catch (const WizardParseError &e) {
            // Each level puts its place in front: "description is missing" becomes
            // "options[0].description is missing", then "options[1].options[0].description is
            // missing" one level up.
            throw WizardParseError(place + "." + e.what());
        }
    }
    return out;
}

// Bundles come straight from the caller's list without the check in requiredObjects(), so without
// this a number there would be reported as a missing description.
void requireObject(const json &map)
{
    if (!map.is_object())
        throw WizardParseError("the element is not an object");
}

QString listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

WizardSelection WizardSelection::FromDynamic(const json &map)
{
    requireObject(map);
    WizardSelection s;
    s.package = optionalText(map, "package");
    s.description = requiredText(map, "description");
    // Assigned only when present, so the default icon of the struct survives.
    if (auto icon = optionalText(map, "icon"))
        s.icon = *icon;
    s.additionalNeeded = optionalTexts(map, "additionalNeeded");
    return s;
}

// `package` stays nullopt, which is how selectedItems() reports this answer.
WizardSelection WizardSelection::dontUse()
{
    WizardSelection s;
    s.description = QStringLiteral("Don't use");
    s.icon = QStringLiteral("close");
    return s;
}

WizardChoice WizardChoice::FromDynamic(const json &map)
{
    requireObject(map);
    WizardChoice c;
    c.description = requiredText(map, "description");
    // Without the member the question may be skipped, so the user is never forced into a container.
    if (const auto it = map.find("mandatory"); it != map.end()) {
        if (!it->is_boolean())
            fail("mandatory", "is not true or false");
        c.mandatory = it->get<bool>();
    }
    c.options = requiredObjects<WizardSelection>(map, "options", WizardSelection::FromDynamic);
    // Put in front so that show() preselects it; the first answer from the JSON then sits at index
    // 1.
    if (!c.mandatory)
        c.options.insert(c.options.begin(), WizardSelection::dontUse());
    return c;
}

void WizardChoice::show()
{
    // A second call keeps the user's answer, and an empty list leaves `current` unset.
    if (!current && !options.empty())
        current = 0;
}

// The pointer leads into `options` and dangles once that vector changes. An unset or out-of-range
// index gives null.
const WizardSelection *WizardChoice::currentSelection() const
{
    if (!current || *current < 0 || *current >= int(options.size()))
        return nullptr;
    return &options[size_t(*current)];
}

WizardBundle WizardBundle::FromDynamic(const json &map)
{
    requireObject(map);
    WizardBundle b;
    b.description = requiredText(map, "description");
    b.options = requiredObjects<WizardChoice>(map, "options", WizardChoice::FromDynamic);
    b.additionalNeeded = optionalTexts(map, "additionalNeeded");
    if (auto icon = optionalText(map, "icon"))
        b.icon = *icon;
    return b;
}

std::vector<std::optional<QString>> WizardBundle::selectedItems() const
{
    qDebug().noquote() << description + QStringLiteral(" -> ") + listText(additionalNeeded);
    std::vector<std::optional<QString>> items;
    for (const WizardChoice &choice : options) {
        const WizardSelection *answer = choice.currentSelection();
        // A question without a current answer adds nothing at all, while a "Don't use" answer adds
        // a nullopt.
        if (!answer)
            continue;
        items.push_back(answer->package);
        for (const QString &name : answer->additionalNeeded)
            items.emplace_back(name);
    }
    for (const QString &name : additionalNeeded)
        items.emplace_back(name);
    return items;
}

Wizard Wizard::FromDynamic(const std::vector<json> &list)
{
    Wizard w;
    for (size_t i = 0; i < list.size(); ++i) {
        try {
            WizardBundle bundle = WizardBundle::FromDynamic(list[i]);
            // Only bundles already accepted are compared, so a broken one does not block a later
            // bundle with the same description.
            if (std::find(w.options.begin(), w.options.end(), bundle) != w.options.end()) {
                qCWarning(lcCatalog).noquote()
                    << QStringLiteral("Demo bundle %1 \"%2\" left out: the same description comes earlier")
                           .arg(i)
                           .arg(bundle.description);
                continue;
            }
            w.options.push_back(std::move(bundle));
        } catch (const WizardParseError &e) {
            QString name;
            // The description may itself be the fault, so it is tested again before it is quoted
            // in the log.
            if (list[i].is_object()) {
                const auto it = list[i].find("description");
                if (it != list[i].end() && it->is_string())
                    name = QStringLiteral(" \"%1\"").arg(text(*it));
            }
            qCWarning(lcCatalog).noquote()
                << QStringLiteral("Demo bundle %1%2 left out: %3").arg(i).arg(name, QString::fromUtf8(e.what()));
        }
    }
    return w;
}

// Hashes just the field that operator== compares, so equal bundles get equal hashes.
size_t qHash(const WizardBundle &bundle, size_t seed)
{
    return qHash(bundle.description, seed);
}
