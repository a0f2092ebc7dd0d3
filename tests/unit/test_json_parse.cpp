// Bounded reading of outside JSON, and the bounded walks over any document.
#include "device/PayloadCodec.h"
#include "utils/JsonParse.h"
#include "utils/JsonVariant.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <string>

using nlohmann::ordered_json;

namespace {

// Puts inner between depth opening and depth closing brackets: nested(2, "5") is [[5]].
std::string nested(int depth, const std::string &inner = {})
{
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

// A value `depth` arrays deep, built without recursion.
ordered_json nestedValue(int depth)
{
    // The loop starts at 1 because the first array already counts as one level; 64 levels take 63
    // wraps. Moving the value in avoids copying the whole depth at each step.
    ordered_json value = ordered_json::array();
    for (int i = 1; i < depth; ++i)
        value = ordered_json::array({std::move(value)});
    return value;
}

TEST(JsonParse, NestingOfTheText)
{
    // The worked sums against the limit of 64: the object case is 40 + 2 + 23 = 65, the siblings
    // reach 1 + 60 = 61, and the escaped backslash case is 1 + 64 = 65. The 100 leading closers
    // must not take the depth below zero, or the 65 openers after them would pass.
    const struct {
        const char *label;
        std::string text;
        bool exceeds;
    } cases[] = {
        {"scalar", "5", false},
        {"empty", "", false},
        {"at the limit", nested(64), false},
        {"one past", nested(65), true},
        {"objects count too", std::string(40, '[') + R"({"a":{"b":)" + nested(23) + "}}" + std::string(40, ']'), true},
        {"siblings do not add up", "[" + nested(60) + "," + nested(60) + "]", false},
        {"brackets inside strings are text",
         R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", false},
        {"escaped quote keeps the string open",
         R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", false},
        {"escaped backslash ends before the quote", "[\"\\\\\"" + nested(64) + "]", true},
        {"unbalanced closers are no credit", std::string(100, ']') + nested(65), true},
        {"hostile payload", nested(60000), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(JsonParse::nestingExceeds(c.text), c.exceeds);
    }
    // The second argument replaces the default limit, and a depth equal to the limit is still
    // allowed.
    EXPECT_FALSE(JsonParse::nestingExceeds(nested(3), 3));
    EXPECT_TRUE(JsonParse::nestingExceeds(nested(4), 3));
}

TEST(JsonParse, NestingOfAValue)
{
    EXPECT_FALSE(JsonParse::valueNestingExceeds(ordered_json(1)));
    EXPECT_FALSE(JsonParse::valueNestingExceeds(nestedValue(64)));
    EXPECT_TRUE(JsonParse::valueNestingExceeds(nestedValue(65)));
    // The deepest branch decides: two objects plus 63 arrays make 65 levels, while the branch
    // under "a" reaches 11.
    ordered_json wide = ordered_json::object({{"a", nestedValue(10)}, {"b", {{"c", nestedValue(63)}}}});
    EXPECT_TRUE(JsonParse::valueNestingExceeds(wide));
    EXPECT_FALSE(JsonParse::valueNestingExceeds(wide, 65));
}

TEST(JsonParse, ParseGivesTheDocumentOrTheReason)
{
    QString error;
    const auto ok = JsonParse::parse(R"({"a": [1, "x"]})", &error);
    ASSERT_TRUE(ok);
    EXPECT_EQ((*ok)["a"][1], "x");

    EXPECT_FALSE(JsonParse::parse(nested(60000), &error));
    EXPECT_EQ(error, QStringLiteral("JSON nested deeper than 64 levels"));
    EXPECT_FALSE(JsonParse::parse("{\"a\": ", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("parse error"))) << error.toStdString();
    // The error argument may be left out.
    EXPECT_FALSE(JsonParse::parse(nested(65)));

    EXPECT_THROW(JsonParse::parseOrThrow(nested(65)), std::runtime_error);
    // A syntax error may throw another type than the depth error, so the type is left open here.
    EXPECT_ANY_THROW(JsonParse::parseOrThrow("nope"));
    EXPECT_EQ(JsonParse::parseOrThrow(nested(64)), nestedValue(64));
}

// Whatever a caller built, showing or sending it never recurses past the bound.
TEST(JsonParse, ShowingAndWritingStopAtTheBound)
{
    const ordered_json deep = nestedValue(60000);
    EXPECT_EQ(jsonDisplayText(deep), QStringLiteral("(nested too deeply)"));
    EXPECT_EQ(jsonDisplayText(nestedValue(3)), QStringLiteral("[[[]]]"));

    QVariant variant = jsonToVariant(deep);
    int levels = 0;
    // Walks down one list at a time and stops at an empty list or at a value that is no list.
    while (variant.typeId() == QMetaType::QVariantList && !variant.toList().isEmpty()) {
        variant = variant.toList().first();
        ++levels;
    }
    EXPECT_LE(levels, JsonParse::maxDepth);

    const std::string written = PayloadCodec::compactJson(deep);
    // One opening and one closing bracket for each level, plus four characters for what stands in
    // place of the cut part: 2 * 64 + 4 = 132 at most.
    EXPECT_LE(written.size(), std::size_t(2 * JsonParse::maxDepth + 4));
    // The cut must leave well-formed JSON, not a text broken off in the middle.
    EXPECT_NO_THROW(ordered_json::parse(written));
    EXPECT_EQ(PayloadCodec::compactJson(nestedValue(5)), "[[[[[]]]]]");
}

} // namespace
