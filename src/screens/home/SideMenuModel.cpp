#include "screens/home/SideMenuModel.h"

#include "state/FilterState.h"

int SideMenuModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QHash<int, QByteArray> SideMenuModel::roleNames() const
{
    return {
        {IndexRole, "index"},
        {TitleRole, "title"},
        {IconRole, "symbol"},
        {SectionRole, "section"},
        {SubsectionRole, "subsection"},
        {LevelRole, "level"},
        {ExpandableRole, "expandable"},
        {ParentIndexRole, "parentIndex"},
        {OpenRole, "open"},
        {ShownRole, "shown"},
        {SelectedRole, "selected"},
    };
}

QVariant SideMenuModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = m_entries[size_t(index.row())];
    switch (role) {
    case IndexRole:
        return index.row();
    case Qt::DisplayRole:
    case TitleRole:
        return e.title;
    case IconRole:
        return e.icon;
    case SectionRole:
        return e.section;
    case SubsectionRole:
        return e.subsection;
    case LevelRole:
        return e.level;
    case ExpandableRole:
        return e.expandable;
    case ParentIndexRole:
        return e.parentIndex;
    case OpenRole:
        return isOpen(e.section);
    case ShownRole:
        return e.level == 0 || isOpen(e.section);
    case SelectedRole:
        return index.row() == m_selected;
    default:
        return {};
    }
}

void SideMenuModel::setCategories(const QVariantList &categories)
{
    // The tree notifies only when it changed, so hover and taps survive other notifications.
    if (categories == m_categories)
        return;
    m_categories = categories;
    beginResetModel();
    m_entries.clear();
    for (const QVariant &v : categories) {
        const QVariantMap section = v.toMap();
        const QString name = section.value(QStringLiteral("name")).toString();
        const QVariantList children = section.value(QStringLiteral("children")).toList();
        const int parentIndex = int(m_entries.size());
        m_entries.push_back({name, section.value(QStringLiteral("icon")), name, {}, 0, !children.isEmpty(), -1});
        for (const QVariant &c : children) {
            const QVariantMap child = c.toMap();
            const QString childName = child.value(QStringLiteral("name")).toString();
            m_entries.push_back(
                {childName, child.value(QStringLiteral("icon")), name, childName, 1, false, parentIndex});
        }
    }
    endResetModel();
    emit categoriesChanged();
    followFilter();
}

void SideMenuModel::setFilters(FilterState *filters)
{
    if (filters == m_filters)
        return;
    disconnect(m_filterConnection);
    m_filters = filters;
    if (filters)
        m_filterConnection = connect(filters, &FilterState::sectionFilterChanged, this, &SideMenuModel::followFilter);
    emit filtersChanged();
    followFilter();
}

void SideMenuModel::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    rolesChanged({SelectedRole});
    emit selectedIndexChanged();
}

int SideMenuModel::indexOfFilter(const QString &section, const QString &subsection) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].section == section && m_entries[i].subsection == subsection)
            return int(i);
    }
    return -1;
}

void SideMenuModel::toggle(const QString &section)
{
    if (!m_open.remove(section))
        m_open.insert(section);
    rolesChanged({OpenRole, ShownRole});
}

void SideMenuModel::tap(int index)
{
    if (index < 0 || index >= rowCount())
        return;
    const Entry e = m_entries[size_t(index)];
    // The tapped entry stays selected whatever the filter it sets selects.
    emit chosen(e.section, e.subsection, index);
    setSelectedIndex(index);
    if (e.expandable)
        toggle(e.section);
}

void SideMenuModel::followFilter()
{
    if (!m_filters)
        return;
    const QString section = m_filters->sectionFilter();
    const QString subsection = m_filters->subSectionFilter();
    if (section.isEmpty() && subsection.isEmpty()) {
        setSelectedIndex(0);
        return;
    }
    const int index = indexOfFilter(section, subsection);
    if (index < 0)
        return;
    setSelectedIndex(index);
    if (!subsection.isEmpty() && !isOpen(section))
        toggle(section);
}

void SideMenuModel::rolesChanged(const QList<int> &roles)
{
    if (!m_entries.empty())
        emit dataChanged(index(0), index(rowCount() - 1), roles);
}
