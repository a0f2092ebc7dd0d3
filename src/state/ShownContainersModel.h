#pragma once

#include "state/ContainerProxyModel.h"
#include "state/FilterState.h"

#include <optional>
#include <vector>

class CatalogState;

// The home list: the catalog through the six filters of FilterState, in name order. After a catalog
// load without filters in force and after clearing them, the whole catalog shows, unfiltered, until
// the next change of a filter.
class ShownContainersModel : public ContainerProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
public:
    ShownContainersModel(ContainerListModel *source, const FilterState *filters, const CatalogState *catalog,
                         QObject *parent = nullptr);

    // Filters by the values as they are now, or lets every entry in; refilter() applies it.
    void setFiltered(bool filtered);
    bool filtered() const { return m_tests.has_value(); }
    // The tests of the filters as they are now, over the catalog's architectures.
    FilterState::Tests tests() const;
    // The tests the list filters by; none when it lets every entry in.
    const std::optional<FilterState::Tests> &filterTests() const { return m_tests; }
    // Which of `entries` (in the source's order) these tests let in; safe on any thread.
    static std::vector<bool> acceptedRows(const ContainerList &entries, const FilterState::Tests &tests);

protected:
    bool accepts(const ContainerModel &entry) const override;

private:
    const FilterState *m_filters = nullptr;
    const CatalogState *m_catalog = nullptr;
    std::optional<FilterState::Tests> m_tests;
};
