#include "state/ShownContainersModel.h"

#include "state/CatalogState.h"

ShownContainersModel::ShownContainersModel(ContainerListModel *source, const FilterState *filters,
                                           const CatalogState *catalog, QObject *parent)
    : ContainerProxyModel(source, parent)
    , m_filters(filters)
    , m_catalog(catalog)
{}

FilterState::Tests ShownContainersModel::tests() const
{
    return FilterState::Tests(*m_filters, m_catalog->allArchitectures());
}

void ShownContainersModel::setFiltered(bool filtered)
{
    if (filtered)
        m_tests.emplace(tests());
    else
        m_tests.reset();
}

bool ShownContainersModel::accepts(const ContainerModel &entry) const
{
    return !m_tests || m_tests->all(entry);
}
