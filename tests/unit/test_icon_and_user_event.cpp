#include "utils/IconMap.h"
#include "utils/UserEvent.h"

#include <gtest/gtest.h>

TEST(IconMap, StylesAndFallback)
{
    struct Case {
        const char *name;
        const char *family;
        const char *glyph;
    };
    const Case cases[] = {
        {"abc", "Material Icons", "abc"},
        {"abc_outlined", "Material Icons Outlined", "abc"},
        {"ac_unit_rounded", "Material Icons Round", "ac_unit"},
        {"alt_route", "Material Icons", "alt_route"},
        {"miscellaneous_services", "Material Icons", "miscellaneous_services"},
        {"question_mark", "Material Icons", "question_mark"},
        {"lan_sharp", "Material Icons Sharp", "lan"},
        {"", "Material Icons Outlined", "question_answer"},
        {"no_such_icon", "Material Icons Outlined", "question_answer"},
        {"Alt_Route", "Material Icons Outlined", "question_answer"},
        {"_outlined", "Material Icons Outlined", "question_answer"},
    };
    for (const Case &c : cases) {
        const Icon icon = IconMap::FromString(c.name);
        EXPECT_EQ(icon.family, c.family) << c.name;
        EXPECT_EQ(icon.glyph, c.glyph) << c.name;
    }
    EXPECT_GT(IconMap::size(), 8000u);

    // Texts with storage of their own are remembered by that storage: a text changed in place, or
    // another text at an address met before, still gets its own icon.
    QString name = QString::fromLatin1("abc");
    EXPECT_EQ(IconMap::FromString(name).glyph, "abc");
    name[0] = QLatin1Char('x');
    EXPECT_EQ(IconMap::FromString(name).glyph, "question_answer");
    name = QString::fromLatin1("lan_sharp");
    EXPECT_EQ(IconMap::FromString(name).family, "Material Icons Sharp");
    for (const char *each : {"abc", "no_such_icon", "alt_route", "abc"}) {
        const QString fresh = QString::fromLatin1(each);
        EXPECT_EQ(IconMap::FromString(fresh).glyph, IconMap::FromString(QLatin1String(each)).glyph) << each;
    }
}

TEST(UserEvent, SubscribersRunInOrder)
{
    std::vector<int> calls;
    userEvent().subscribe([&] { calls.push_back(1); });
    userEvent().subscribe([&] { calls.push_back(2); });
    userEvent().raiseEvent();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}
