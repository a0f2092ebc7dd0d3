#pragma once

#include "catalog/ContainerModel.h"
#include "utils/IconMap.h"

#include <QString>

#include <memory>
#include <vector>

struct CategoryItem;
using CategoryItemPtr = std::shared_ptr<CategoryItem>;

// One node of the two-level category tree. Nodes may be shared between trees: merge moves the
// child objects themselves.
struct CategoryItem {
    QString name;
    Icon categoryIcon;
    int priority = 99;
    std::vector<CategoryItemPtr> children;

    static CategoryItemPtr FromData(const CategoryData &data);
    static CategoryItemPtr SubItem(const QString &name, const Icon &icon);

    void _setPriority();
    CategoryItemPtr _get(const CategoryItem &node) const;
    void merge(const CategoryItem &other);
    // Sorts `children` in place (priority, then name by UTF-16 code units) and returns it.
    std::vector<CategoryItemPtr> &sortedChildren();
};

// Priority first, then name by UTF-16 code units.
bool categoryNodeLess(const CategoryItemPtr &a, const CategoryItemPtr &b);

struct Categories {
    std::vector<CategoryItemPtr> items;

    CategoryItemPtr _get(const CategoryItem &node) const;
    // Sorts `items` in place and returns it.
    std::vector<CategoryItemPtr> &sortedChildren();

    // Merges one reference into the tree: a new top-level node, or its sub-category into the existing one.
    void add(const CategoryData &reference);
    // Every reference of every entry, in catalog order.
    void addAll(const ContainerList &containers);
};
