#include "catalog/CategoryModel.h"

#include <gtest/gtest.h>

namespace {

CategoryData ref(const QString &name, const QString &icon, const QString &sub = {}, const QString &subicon = {})
{
    CategoryData d = CategoryData::FromManual(name, icon);
    // Without a sub, the sub fields stay as FromManual left them, so a two-argument call describes
    // a top-level category alone.
    if (!sub.isEmpty()) {
        d.subsection = sub;
        d.subicon = IconMap::FromString(subicon);
    }
    return d;
}

ContainerPtr entry(std::vector<CategoryData> section)
{
    auto m = std::make_shared<ContainerModel>();
    m->section = std::move(section);
    return m;
}

QStringList names(const std::vector<CategoryItemPtr> &list)
{
    QStringList out;
    for (const auto &n : list)
        out << n->name;
    return out;
}

} // namespace

TEST(Categories, PriorityFromExactName)
{
    // The match is case-sensitive and untrimmed: "demos" and "Demos " both get 99, the same as a
    // name with no rank such as "AI". Lower numbers sort first.
    const struct {
        const char *name;
        int priority;
    } cases[] = {{"Demos", 1}, {"New Releases", 2}, {"demos", 99}, {"New releases", 99}, {"Demos ", 99}, {"AI", 99}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CategoryItem::FromData(ref(c.name, "abc"))->priority, c.priority);
        EXPECT_EQ(CategoryItem::SubItem(c.name, {})->priority, c.priority);
    }
}

TEST(Categories, TopLevelOrderIsPriorityThenCodeUnits)
{
    Categories tree;
    tree.addAll({entry({ref("Misc", "miscellaneous_services")}), entry({ref("New Releases", "new_releases")}),
                 entry({ref("Demos", "abc")}), entry({ref("AI", "abc"), ref("camera", "abc"), ref("demos", "abc")}),
                 entry({ref("Zeta", "abc"), ref("\u00c4rger", "abc")})});
    EXPECT_EQ(names(tree.items),
              (QStringList{"Misc", "New Releases", "Demos", "AI", "camera", "demos", "Zeta", "\u00c4rger"}));
    // Demos (1) and New Releases (2) lead. The rest share 99 and compare by code unit, so capitals
    // precede small letters and U+00C4 lands after them all.
    EXPECT_EQ(names(tree.sortedChildren()),
              (QStringList{"Demos", "New Releases", "AI", "Misc", "Zeta", "camera", "demos", "\u00c4rger"}));
    EXPECT_EQ(names(tree.items), names(tree.sortedChildren())); // sorted in place
}

TEST(Categories, MergesSubCategoriesAndKeepsFirstIcons)
{
    Categories tree;
    // Vision arrives five times with differing icons and Tracking twice; only the first arrival of
    // a name may set its icon. The bare Vision reference adds no child.
    tree.addAll({entry({ref("Vision", "camera", "Tracking", "radar")}),
                 entry({ref("Vision", "search", "Detection", "search"), ref("Audio", "mic")}),
                 entry({ref("Vision", "abc")}),
                 entry({ref("Vision", "abc", "Tracking", "abc"), ref("Vision", "abc", "Demos", "star")})});
    ASSERT_EQ(tree.items.size(), 2u);
    const auto vision = tree.items[0];
    EXPECT_EQ(vision->name, QStringLiteral("Vision"));
    EXPECT_EQ(vision->categoryIcon, IconMap::FromString("camera"));
    EXPECT_EQ(names(vision->children), (QStringList{"Tracking", "Detection", "Demos"}));
    EXPECT_EQ(vision->children[0]->categoryIcon, IconMap::FromString("radar"));
    EXPECT_EQ(names(vision->sortedChildren()), (QStringList{"Demos", "Detection", "Tracking"}));
    EXPECT_TRUE(tree.items[1]->children.empty()); // Audio, never with a sub-category
    for (const auto &child : vision->children)
        EXPECT_TRUE(child->children.empty());
}

// Entries read together share the texts of equal values; each reference still counts on its own.
TEST(Categories, ReferencesSharingTextsAddEachSubCategory)
{
    const CategoryData vision = ref("Vision", "camera");
    CategoryData tracking = vision, detection = vision;
    tracking.subsection = QStringLiteral("Tracking");
    detection.subsection = QStringLiteral("Detection");
    const CategoryData audio = ref("Audio", "mic", "Tracking", "radar");
    Categories tree;
    tree.addAll({entry({vision}), entry({tracking}), entry({vision, tracking}), entry({detection}),
                 entry({audio, tracking}), entry({vision})});
    EXPECT_EQ(names(tree.items), (QStringList{"Vision", "Audio"}));
    EXPECT_EQ(names(tree.items[0]->children), (QStringList{"Tracking", "Detection"}));
    EXPECT_EQ(names(tree.items[1]->children), (QStringList{"Tracking"}));
}

TEST(Categories, SecondLoadAddsOnlyNewNames)
{
    Categories tree;
    const ContainerList first = {entry({ref("Vision", "camera", "Detection", "search"), ref("Misc", "abc")})};
    tree.addAll(first);
    // Sorting between the loads puts Misc before Vision. The later load then appends Audio at the
    // end, although it would sort first.
    tree.sortedChildren();
    // The probe is a fresh item with another icon, so the lookup has to go by name.
    const auto vision = tree._get(*CategoryItem::FromData(ref("Vision", "abc")));
    ASSERT_TRUE(vision);
    tree.addAll(first);
    tree.addAll({entry({ref("Vision", "abc", "Tracking", "abc"), ref("Audio", "abc")})});
    EXPECT_EQ(names(tree.items), (QStringList{"Misc", "Vision", "Audio"}));
    EXPECT_EQ(tree.items[1], vision); // the same node object
    EXPECT_EQ(names(vision->children), (QStringList{"Detection", "Tracking"}));
}

TEST(Categories, MergeMovesTheChildObjects)
{
    const auto a = CategoryItem::FromData(ref("Vision", "camera", "Detection", "search"));
    const auto b = CategoryItem::FromData(ref("Audio", "mic", "Speech", "mic"));
    a->merge(*b);
    EXPECT_EQ(a->name, QStringLiteral("Vision"));
    EXPECT_EQ(a->priority, 99);
    ASSERT_EQ(a->children.size(), 2u);
    // The pointers are equal and b still lists the child, so after a merge both parents refer to
    // one node.
    EXPECT_EQ(a->children[1], b->children[0]);
    EXPECT_EQ(a->_get(*CategoryItem::SubItem("Speech", {})), b->children[0]);
    EXPECT_EQ(a->_get(*CategoryItem::SubItem("speech", {})), nullptr);
}
