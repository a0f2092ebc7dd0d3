/*
 * Sends container commands to the device as JSON, renders entry descriptions as templates and
 * raises notices for the user. The commands are dropped silently while no client is connected.
 * Descriptions are rendered against the present device and session state, and fall back to their
 * raw text when the template fails. Notices leave as signals, so nothing here draws them.
 */
#include "state/ContainerProvider.h"
#include "utils/Logging.h"

#include "config/ConfigModel.h"
#include "device/DeviceLink.h"
#include "device/PayloadCodec.h"
#include "jinja/JinjaRenderer.h"

#include <QDebug>

namespace {

// An empty list gives [] and not null, because the value is made an array before anything is
// added.
nlohmann::ordered_json textArray(const QStringList &list)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString &s : list)
        array.push_back(s.toStdString());
    return array;
}

} // namespace

void ContainerProvider::startOrStop(const QStringList &names, bool start)
{
    // The test for an empty list also protects names.first() in the notice below.
    if (!m_service || !m_service->clientConnected() || names.isEmpty())
        return;
    m_service->publishCommand(start ? QStringLiteral("/orvale/start") : QStringLiteral("/orvale/stop"),
                              PayloadCodec::compactJsonText(textArray(names)));
    // All names go out in the command, but the notice mentions the first only: stopping "web" and
    // "db" shows "web was stopped."
    showSidNavMsg(names.first() + QStringLiteral(" was ") +
                  (start ? QStringLiteral("started") : QStringLiteral("stopped.")));
}

void ContainerProvider::removeContainers(const QStringList &names)
{
    if (!m_service || !m_service->clientConnected() || names.isEmpty())
        return;
    m_service->publishCommand(QStringLiteral("/orvale/remove"), PayloadCodec::compactJsonText(textArray(names)));
    showSidNavMsg(names.first() + QStringLiteral(" was removed."));
}

// The container name is the key and the screen the value, as in {"web":"main"}.
void ContainerProvider::screenChange(const QString &name, const QString &screen)
{
    if (!m_service || !m_service->clientConnected())
        return;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object[name.toStdString()] = screen.toStdString();
    m_service->publishCommand(QStringLiteral("/orvale/screens"), PayloadCodec::compactJsonText(object));
}

// The variables a description template can use. The context is built anew for each rendering, so
// it follows changes to the installed containers and the address.
ordered_json ContainerProvider::templateContext() const
{
    nlohmann::ordered_json context = nlohmann::ordered_json::object();
    context["installed"] = textArray(m_device->installed());
    context["web"] = false;
    context["ip"] = m_session->ip().toStdString();
    context["capabilities"] = textArray(m_device->capabilities());
    return context;
}

// Returns nullopt only when rendering fails; a template that renders to nothing gives an empty
// string, so callers can tell the two apart.
std::optional<QString> ContainerProvider::renderEntryDescription(const ContainerModel &entry) const
{
    const JinjaResult r = renderJinja(entry.description.toStdString(), templateContext());
    if (!r.ok) {
        qCWarning(lcTemplates).noquote() << "Description of" << entry.nameOrEmpty()
                                         << "not rendered:" << QString::fromStdString(r.error);
        return std::nullopt;
    }
    return QString::fromStdString(r.text);
}

// The first entry with exactly this name is used. An unknown name gives a null string.
QString ContainerProvider::formattedDescription(const QString &name) const
{
    for (const ContainerPtr &e : m_catalog->containers()) {
        // A template that fails shows the description as written; the log says why.
        if (e->name && *e->name == name)
            return renderEntryDescription(*e).value_or(e->description);
    }
    return {};
}

void ContainerProvider::showInfoMsg(const QString &text)
{
    emit noticeRequested(Notice::info(text, errorNoticeMs));
}

void ContainerProvider::showErrorMsg(const QString &text)
{
    emit noticeRequested(Notice::error(text, errorNoticeMs));
}

void ContainerProvider::showSidNavMsg(const QString &text)
{
    emit noticeRequested(Notice::sideNav(text, sideNavNoticeMs));
}
