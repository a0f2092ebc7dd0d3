// Status evaluation of the catalog entries against the device mirror.
#include "state/ContainerProvider.h"

#include "catalog/ContainerStatus.h"

void ContainerProvider::updateContainerStatus()
{
    runStatusEvaluation();
}

// Evaluates all statuses against the device's current state and passes on the entries that
// update() reports.
void ContainerProvider::runStatusEvaluation()
{
    entriesChanged(m_catalog->statusIndex().update(m_device->installed(), m_device->processing(),
                                                   m_device->capabilities(), m_filters->architectureFilter()));
}

// The leading :: is needed: without it the member of the same name would hide the free function.
std::optional<QString> ContainerProvider::getSafeArchitecture(const ContainerModel &entry) const
{
    return ::getSafeArchitecture(entry, m_filters->architectureFilter());
}

void ContainerProvider::entriesChanged(const std::vector<const ContainerModel *> &changed)
{
    if (changed.empty())
        return;
    m_catalog->model()->entriesChanged(changed, ContainerListModel::statusRoles());
    m_catalog->announceStatus();
    // The cart is announced at most once, however many of the changed entries are in it.
    for (const ContainerModel *e : changed) {
        if (e->inCart) {
            m_cartState->announce();
            break;
        }
    }
}
