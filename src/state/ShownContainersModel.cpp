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

std::vector<bool> ShownContainersModel::acceptedRows(const ContainerList &entries, const FilterState::Tests &tests)
{
    std::vector<bool> out(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        prefetchAhead(entries, i, &ContainerModel::name, &ContainerModel::arch, &ContainerModel::archSpecific);
        out[i] = tests.all(*entries[i]);
    }
    return out;
}
