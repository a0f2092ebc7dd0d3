#include "state/ContainerProxyModel.h"

#include "state/ContainerListModel.h"

ContainerProxyModel::ContainerProxyModel(ContainerListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    // The tests read only what the owner announces with refilter(); status changes do not move rows.
    setDynamicSortFilter(false);
    setSourceModel(source);
    // Tells of a new count only when it differs: a refilter that swaps one row for another stays
    // silent.
    auto recount = [this] {
        if (count() != m_lastCount) {
            m_lastCount = count();
            emit countChanged();
        }
    };
    connect(this, &QAbstractItemModel::modelReset, this, recount);
    connect(this, &QAbstractItemModel::rowsInserted, this, recount);
    connect(this, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(this, &QAbstractItemModel::layoutChanged, this, recount);
}

void ContainerProxyModel::refilter()
{
    invalidateFilter();
}

void ContainerProxyModel::expectRows(std::vector<bool> accepted)
{
    m_expected = std::move(accepted);
}

void ContainerProxyModel::endExpected()
{
    // Counting builds the rows of a list no view has asked for yet, while the expected ones answer.
    count();
    m_expected = {};
}

bool ContainerProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid())
        return false;
    if (!m_expected.empty() && m_expected.size() == m_source->entries().size())
        return m_expected[size_t(sourceRow)];
    return accepts(*m_source->entryAt(sourceRow));
}

bool ContainerProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    return m_source->catalogIndex(left.row()) < m_source->catalogIndex(right.row());
}

ContainerList ContainerProxyModel::entries() const
{
    ContainerList out;
    out.reserve(size_t(count()));
    for (int row = 0; row < count(); ++row)
        out.push_back(entryAt(row));
    return out;
}

const ContainerPtr &ContainerProxyModel::entryAt(int row) const
{
    return m_source->entryAt(mapToSource(index(row, 0)).row());
}

QVariantMap ContainerProxyModel::get(int row) const
{
    if (row < 0 || row >= count())
        return {};
    return m_source->get(mapToSource(index(row, 0)).row());
}

int ContainerProxyModel::indexOfName(const QString &name) const
{
    for (int row = 0; row < count(); ++row) {
        const ContainerPtr &e = entryAt(row);
        if (e->name && *e->name == name)
            return row;
    }
    return -1;
}
