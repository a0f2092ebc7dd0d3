#include "state/ContainerProvider.h"
#include "utils/Logging.h"

#include "config/ConfigModel.h"
#include "device/DeviceLink.h"
#include "device/PayloadCodec.h"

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

std::optional<QString> ContainerProvider::renderEntryDescription(const ContainerModel &entry) const
{
    return DescriptionTemplate::render(entry.description, DescriptionTemplate::context(*m_device, *m_session),
                                       entry.nameOrEmpty());
}

QString ContainerProvider::formattedDescription(const QString &name) const
{
    for (const ContainerPtr &e : m_catalog->containers()) {
        if (e->name && *e->name == name)
            return m_catalog->model()->renderedDescription(*e);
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
