#include "catalog/CategoryModel.h"

#include <algorithm>
#include <array>

namespace {

int priorityFor(const QString &name)
{
    if (name == QLatin1String("Demos"))
        return 1;
    if (name == QLatin1String("New Releases"))
        return 2;
    return 99;
}

// The item of that name as its place in `list`, null when there is none: no reference counting for
// the catalog's every section.
const CategoryItemPtr *itemNamed(const std::vector<CategoryItemPtr> &list, const QString &name)
{
    for (const auto &item : list)
        if (item->name == name)
            return &item;
    return nullptr;
}

CategoryItemPtr findByName(const std::vector<CategoryItemPtr> &list, const QString &name)
{
    // itemNamed points into the vector, so its result is good only until the list grows or is
    // sorted; the copy returned here shares ownership and outlives that.
    const CategoryItemPtr *found = itemNamed(list, name);
    return found ? *found : nullptr;
}

} // namespace

CategoryItemPtr CategoryItem::FromData(const CategoryData &data)
{
    auto item = std::make_shared<CategoryItem>();
    item->name = data.name;
    item->categoryIcon = data.icon;
    if (!data.subsection.isEmpty())
        item->children.push_back(SubItem(data.subsection, data.subicon));
    // Reads `name`, so it has to follow the assignment above.
    item->_setPriority();
    return item;
}

CategoryItemPtr CategoryItem::SubItem(const QString &name, const Icon &icon)
{
    auto item = std::make_shared<CategoryItem>();
    item->name = name;
    item->categoryIcon = icon;
    item->_setPriority();
    return item;
}

void CategoryItem::_setPriority()
{
    priority = priorityFor(name);
}

CategoryItemPtr CategoryItem::_get(const CategoryItem &node) const
{
    return findByName(children, node.name);
}

void CategoryItem::merge(const CategoryItem &other)
{
    // A child whose name is already here is skipped whole, its icon and own children included. The
    // search sees children added by this loop, so a name repeated in `other` goes in once.
    for (const auto &child : other.children)
        if (!_get(*child))
            children.push_back(child);
}

bool categoryNodeLess(const CategoryItemPtr &a, const CategoryItemPtr &b)
{
    if (a->priority != b->priority)
        return a->priority < b->priority;
    // QString's operator< compares UTF-16 code units, without locale rules.
    return a->name < b->name;
}

std::vector<CategoryItemPtr> &CategoryItem::sortedChildren()
{
    std::stable_sort(children.begin(), children.end(), categoryNodeLess);
    return children;
}

CategoryItemPtr Categories::_get(const CategoryItem &node) const
{
    return findByName(items, node.name);
}

std::vector<CategoryItemPtr> &Categories::sortedChildren()
{
    std::stable_sort(items.begin(), items.end(), categoryNodeLess);
    return items;
}

void Categories::add(const CategoryData &reference)
{
    // Nearly every entry names a section that is already there: only what is new gets built.
    const CategoryItemPtr *existing = itemNamed(items, reference.name);
    // The first reference to a section fixes its icon; later ones can only add a sub-category.
    // `existing` stays valid because `items` grows only when it is null.
    if (!existing)
        items.push_back(CategoryItem::FromData(reference));
    else if (!reference.subsection.isEmpty() && !itemNamed((*existing)->children, reference.subsection))
        (*existing)->children.push_back(CategoryItem::SubItem(reference.subsection, reference.subicon));
}

void Categories::addAll(const ContainerList &containers)
{
    // Entries read together share the texts of equal sections: a reference whose name and
    // sub-category are the very texts of one already added is in the tree, without comparing texts.
    // The entries keep those texts alive meanwhile, so the same storage is the same text.
    using Seen = std::array<std::pair<const QChar *, qsizetype>, 2>;
    std::array<Seen, 64> added{};
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        prefetchAhead(containers, i + kAhead, &ContainerModel::section);
        if (i + kAhead < containers.size())
            __builtin_prefetch(containers[i + kAhead]->section.data());
        for (const auto &reference : containers[i]->section) {
            const Seen seen{std::pair(reference.name.constData(), reference.name.size()),
                            std::pair(reference.subsection.constData(), reference.subsection.size())};
            Seen &slot = added[(quintptr(seen[0].first) ^ (quintptr(seen[1].first) >> 4)) / 16 % added.size()];
            if (slot == seen)
                continue;
            add(reference);
            slot = seen;
        }
    }
}
