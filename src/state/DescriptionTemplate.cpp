#include "state/DescriptionTemplate.h"

#include "jinja/JinjaLexer.h"
#include "jinja/JinjaRenderer.h"
#include "state/DeviceState.h"
#include "state/SessionState.h"
#include "utils/Logging.h"

#include <QObject>

#include <string_view>

namespace DescriptionTemplate {
namespace {

using json = nlohmann::ordered_json;
using Watch = QMetaObject::Connection (*)(const DeviceState *, const SessionState *, QObject *,
                                          const std::function<void()> &);

json textArray(const QStringList &list)
{
    json array = json::array();
    for (const QString &s : list)
        array.push_back(s.toStdString());
    return array;
}

struct Variable {
    std::string_view name;
    json (*value)(const DeviceState &, const SessionState &);
    // Null for a constant.
    Watch watch;
};

const Variable kVariables[] = {
    {"installed", [](const DeviceState &d, const SessionState &) { return textArray(d.installed()); },
     [](const DeviceState *d, const SessionState *, QObject *c, const std::function<void()> &f) {
         return QObject::connect(d, &DeviceState::installedChanged, c, f);
     }},
    {"web", [](const DeviceState &, const SessionState &) { return json(false); }, nullptr},
    {"ip", [](const DeviceState &, const SessionState &s) { return json(s.ip().toStdString()); },
     [](const DeviceState *, const SessionState *s, QObject *c, const std::function<void()> &f) {
         return QObject::connect(s, &SessionState::ipChanged, c, f);
     }},
    {"capabilities", [](const DeviceState &d, const SessionState &) { return textArray(d.capabilities()); },
     [](const DeviceState *d, const SessionState *, QObject *c, const std::function<void()> &f) {
         return QObject::connect(d, &DeviceState::capabilitiesChanged, c, f);
     }},
};
static_assert(std::size(kVariables) <= 8, "one bit of Inputs per variable");

constexpr Inputs bit(std::size_t index)
{
    return Inputs(1u << index);
}

} // namespace

json context(const DeviceState &device, const SessionState &session)
{
    json out = json::object();
    for (const Variable &v : kVariables)
        out[std::string(v.name)] = v.value(device, session);
    return out;
}

Inputs readBy(const QString &description)
{
    if (!description.contains(QLatin1Char('{')))
        return 0;
    // A template reads a variable only through its name, so the names among its tokens bound what
    // it reads; a text that does not lex fails whatever the variables hold.
    Inputs out = 0;
    for (const jinja::Token &t : jinja::tokenize(description.toStdString())) {
        if (t.type != jinja::Tok::Name)
            continue;
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (t.value == kVariables[i].name)
                out |= bit(i);
        }
    }
    return out;
}

QList<QMetaObject::Connection> watch(const DeviceState *device, const SessionState *session, QObject *context,
                                     const std::function<void(Inputs)> &changed)
{
    QList<QMetaObject::Connection> out;
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
        if (kVariables[i].watch)
            out << kVariables[i].watch(device, session, context, [changed, i] { changed(bit(i)); });
    }
    return out;
}

std::optional<QString> render(const QString &description, const json &context, const QString &entryName)
{
    const JinjaResult r = renderJinja(description.toStdString(), context);
    if (!r.ok) {
        qCWarning(lcTemplates).noquote() << "Description of" << entryName
                                         << "not rendered:" << QString::fromStdString(r.error);
        return std::nullopt;
    }
    return QString::fromStdString(r.text);
}

} // namespace DescriptionTemplate
