#include "screens/sidenav/ContainerMenu.h"

#include "state/DeviceListModel.h"

void ContainerMenu::setName(const QString &value)
{
    if (value == m_name)
        return;
    // isRunning() is computed from m_name and m_running together, so it is read before the change
    // and compared afterwards. With running ["a"], going from name "a" to "b" turns it from true
    // to false and sends both signals.
    const bool wasRunning = isRunning();
    m_name = value;
    emit nameChanged();
    if (isRunning() != wasRunning)
        emit isRunningChanged();
}

void ContainerMenu::setRunning(const QStringList &value)
{
    if (value == m_running)
        return;
    const bool wasRunning = isRunning();
    m_running = value;
    emit runningChanged();
    if (isRunning() != wasRunning)
        emit isRunningChanged();
}

void ContainerMenu::setLocked(const QStringList &value)
{
    if (value == m_locked)
        return;
    m_locked = value;
    emit lockedChanged();
}

void ContainerMenu::setScreens(const QStringList &value)
{
    if (value == m_screens)
        return;
    m_screens = value;
    emit screensChanged();
}

QString ContainerMenu::shortName(const QString &name)
{
    return DeviceListModel::shortName(name);
}

std::vector<ContainerMenu::Item> ContainerMenu::items(const QString &name, const QStringList &running,
                                                      const QStringList &locked, const QStringList &screens,
                                                      bool configurable, bool hasApiDocs)
{
    std::vector<Item> out;
    if (running.contains(name))
        out.push_back({QStringLiteral("Stop"), Stop, {}});
    else
        out.push_back({QStringLiteral("Start"), Start, {}});
    if (!locked.contains(name))
        out.push_back({QStringLiteral("Remove"), Remove, {}});
    // Documents alone are not enough: Configure appears only in a menu that starts with Stop.
    if (configurable && running.contains(name))
        out.push_back({QStringLiteral("Configure"), Configure, {}});
    if (hasApiDocs)
        out.push_back({QStringLiteral("View API"), ViewApi, {}});
    // Screens ["A", "B"] add three rows: the automatic one with an empty screen, then A and B. A
    // single screen leaves nothing to choose and adds none.
    if (screens.size() > 1) {
        out.push_back({QStringLiteral("Auto select screen"), Screen, {}});
        for (const QString &screen : screens)
            out.push_back({QStringLiteral("Select screen ") + screen, Screen, screen});
    }
    return out;
}

void ContainerMenu::setConfigurable(bool value)
{
    if (value == m_configurable)
        return;
    m_configurable = value;
    emit configurableChanged();
}

void ContainerMenu::setHasApiDocs(bool value)
{
    if (value == m_hasApiDocs)
        return;
    m_hasApiDocs = value;
    emit hasApiDocsChanged();
}

void ContainerMenu::rebuild()
{
    std::vector<Item> next = items(m_name, m_running, m_locked, m_screens, m_configurable, m_hasApiDocs);
    // A reset makes views drop their rows and read them again, so an unchanged menu skips it.
    if (next == m_items)
        return;
    beginResetModel();
    m_items = std::move(next);
    endResetModel();
}

int ContainerMenu::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ContainerMenu::data(const QModelIndex &index, int role) const
{
    // Rejects foreign, stale and out-of-range indexes, because the vector access below is
    // unchecked.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item &item = m_items[size_t(index.row())];
    switch (role) {
    case TextRole:
        return item.text;
    case ActionRole:
        return item.action;
    case ScreenRole:
        return item.screen;
    default:
        return {};
    }
}

QHash<int, QByteArray> ContainerMenu::roleNames() const
{
    return {{TextRole, "text"}, {ActionRole, "action"}, {ScreenRole, "screen"}};
}
