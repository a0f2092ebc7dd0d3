#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class FilterState;
Q_MOC_INCLUDE("state/FilterState.h")

// The side menu: every section of the category tree, each followed by its subsections, with which
// sections are open and which entry is selected. The selection follows the section filter, also one
// set before the menu existed or before its entries came with the catalog.
class SideMenuModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // [{name, icon, children: [...]}] in menu order, as CatalogState gives it.
    Q_PROPERTY(QVariantList categories READ categories WRITE setCategories NOTIFY categoriesChanged)
    Q_PROPERTY(FilterState *filters READ filters WRITE setFilters NOTIFY filtersChanged)
    // In menu order; 0 while no section filter is set.
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
public:
    enum Role {
        IndexRole = Qt::UserRole + 1,
        TitleRole,
        // {family, glyph}; "symbol" in QML, where a button has an icon of its own.
        IconRole,
        SectionRole,
        SubsectionRole,
        LevelRole,
        ExpandableRole,
        ParentIndexRole,
        // The section's subsections are open (for a subsection: its section's).
        OpenRole,
        // A section, or a subsection of an open section.
        ShownRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList categories() const { return m_categories; }
    void setCategories(const QVariantList &categories);
    FilterState *filters() const { return m_filters; }
    void setFilters(FilterState *filters);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    // The menu index of a section filter, -1 when the menu has no such entry.
    Q_INVOKABLE int indexOfFilter(const QString &section, const QString &subsection) const;
    Q_INVOKABLE bool isOpen(const QString &section) const { return m_open.contains(section); }
    Q_INVOKABLE void toggle(const QString &section);
    // A tap on an entry: it is selected, its subsections open or close, and `chosen` tells its filter.
    Q_INVOKABLE void tap(int index);

signals:
    void categoriesChanged();
    void filtersChanged();
    void selectedIndexChanged();
    void chosen(const QString &section, const QString &subsection, int index);

private:
    struct Entry {
        QString title;
        QVariant icon;
        QString section;
        QString subsection;
        int level = 0;
        bool expandable = false;
        int parentIndex = -1;
    };
    // Selects the entry of the section filter in force.
    void followFilter();
    void rolesChanged(const QList<int> &roles);

    QVariantList m_categories;
    std::vector<Entry> m_entries;
    QPointer<FilterState> m_filters;
    QMetaObject::Connection m_filterConnection;
    QSet<QString> m_open;
    int m_selected = 0;
};
