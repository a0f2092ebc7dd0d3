#include "state/ShownContainersModel.h"

#include "state/CatalogState.h"

#include <future>
#include <system_error>
#include <utility>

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
    // The pass waits on memory more than it computes: a large list is shared out between threads,
    // each on its own whole bytes of the result.
    constexpr std::size_t kPartFrom = 16384;
    constexpr std::size_t kParts = 4;
    std::vector<char> accepted(entries.size());
    const auto pass = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            prefetchAhead(entries, i, &ContainerModel::name, &ContainerModel::arch, &ContainerModel::archSpecific);
            accepted[i] = tests.all(*entries[i]);
        }
    };
    const std::size_t parts = entries.size() >= kPartFrom ? kParts : 1;
    const std::size_t size = entries.size() / parts;
    std::vector<std::future<void>> beside;
    std::vector<std::pair<std::size_t, std::size_t>> here;
    for (std::size_t part = 0; part < parts; ++part) {
        const std::size_t from = part * size;
        const std::size_t to = part + 1 == parts ? entries.size() : from + size;
        if (part > 0) {
            try {
                beside.push_back(std::async(std::launch::async, pass, from, to));
                continue;
            } catch (const std::system_error &) {
                // No thread to be had: this one does the part.
            }
        }
        here.emplace_back(from, to);
    }
    for (const auto &[from, to] : here)
        pass(from, to);
    for (std::future<void> &part : beside)
        part.get();
    return std::vector<bool>(accepted.begin(), accepted.end());
}
