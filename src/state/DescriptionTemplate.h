#pragma once

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class DeviceState;
class QObject;
class SessionState;

// The variables a catalog entry's description template reads, named here alone: their values, the
// signals that tell a change of one, and which of them a given template uses. A new variable is one
// row of the table in the .cpp file.
namespace DescriptionTemplate {

// One bit per variable.
using Inputs = quint8;
constexpr Inputs AllInputs = 0xFF;

// The variables' values, the context a template is rendered in.
nlohmann::ordered_json context(const DeviceState &device, const SessionState &session);
// The variables `description` may read: the names it uses; none for a text without template syntax.
Inputs readBy(const QString &description);
// Calls `changed` with a variable's bit in `context` whenever that variable's value changes.
QList<QMetaObject::Connection> watch(const DeviceState *device, const SessionState *session, QObject *context,
                                     const std::function<void(Inputs)> &changed);
// The rendered text; nullopt (with a log line naming `entryName`) when the template fails.
std::optional<QString> render(const QString &description, const nlohmann::ordered_json &context,
                              const QString &entryName);

} // namespace DescriptionTemplate
