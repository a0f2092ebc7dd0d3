// Status evaluation of the catalog entries against the device mirror: every caller comes through
// evaluateStatus(), and its inputs are gathered in statusInputs() alone.
#include "state/ContainerProvider.h"

#include "catalog/ContainerStatus.h"

void ContainerProvider::updateContainerStatus()
{
    evaluateStatus({});
}

StatusInputs ContainerProvider::statusInputs() const
{
    return {m_device->installed(), m_device->processing(), m_device->capabilities(), m_filters->architectureFilter()};
}

ContainerProvider::CatalogInputs ContainerProvider::catalogInputs() const
{
    CatalogInputs inputs;
    // The user's cart outlives a reload: entries of the same name stay in it with their versions.
    for (const ContainerPtr &e : m_catalog->containers()) {
        if (e->inCart && e->name)
            inputs.cart.insert(*e->name, e->selectedVersion);
    }
    inputs.status = statusInputs();
    return inputs;
}

void ContainerProvider::evaluateNewCatalog(const ContainerList &containers, ContainerStatusIndex &status,
                                           const CatalogInputs &inputs)
{
    for (const ContainerPtr &e : containers) {
        const auto it = e->name ? inputs.cart.constFind(*e->name) : inputs.cart.cend();
        e->inCart = it != inputs.cart.cend();
        e->selectedVersion = e->inCart ? it.value() : std::nullopt;
    }
    status.updateFresh(inputs.status);
}

bool ContainerProvider::evaluateStatus(std::vector<const ContainerModel *> changed)
{
    for (const ContainerModel *e : m_catalog->statusIndex().update(statusInputs()))
        changed.push_back(e);
    if (changed.empty())
        return false;
    m_catalog->model()->entriesChanged(changed, ContainerListModel::statusRoles());
    m_catalog->announceStatus();
    for (const ContainerModel *e : changed) {
        if (e->inCart) {
            m_cartState->announce();
            return true;
        }
    }
    return false;
}

// The leading :: is needed: without it the member of the same name would hide the free function.
std::optional<QString> ContainerProvider::getSafeArchitecture(const ContainerModel &entry) const
{
    return ::getSafeArchitecture(entry, m_filters->architectureFilter());
}
