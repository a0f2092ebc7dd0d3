/*
 * Checks a store that files JSON documents by entry name and kind, both read from the topic behind
 * a fixed prefix. Documents go in through updateData, as a shared pointer or as a value, and come
 * back through getConfig and getSchema, which give null for a kind that has not arrived. Each test
 * builds its own store, so no state passes between tests.
 */
#include "device/DynamicConfiguration.h"

#include <gtest/gtest.h>

namespace {
const QString P = DynamicConfiguration::prefix;
ordered_json doc(const char *text)
{
    return ordered_json::parse(text);
}
} // namespace

TEST(DynamicConfiguration, StoresSharedDocumentsPerKind)
{
    DynamicConfiguration store;
    auto schema = std::make_shared<ordered_json>(doc(R"({"type": "object"})"));
    store.updateData(P + "foo/schema", schema);
    EXPECT_TRUE(store.hasDynamicConfiguration("foo"));
    EXPECT_EQ(store.getConfig("foo"), nullptr);
    EXPECT_EQ(store.getSchema("foo"), schema); // the very object, not a copy
    EXPECT_FALSE(store.hasDynamicConfiguration("Foo"));

    // Segments after the kind do not open a new slot: this fills the same configuration as the
    // shorter topic below, which then replaces {"a": 1} as a whole.
    store.updateData(P + "foo/configuration/extra/levels", doc(R"({"a": 1})"));
    ASSERT_NE(store.getConfig("foo"), nullptr);
    EXPECT_EQ(*store.getConfig("foo"), doc(R"({"a": 1})"));
    store.updateData(P + "foo/configuration", doc(R"({"a": 2})"));
    EXPECT_EQ(*store.getConfig("foo"), doc(R"({"a": 2})"));
    EXPECT_EQ(store.getSchema("foo"), schema);

    // A non-empty document of an unknown kind still creates the entry, though neither getter has
    // anything to give.
    store.updateData(P + "bar/other", doc(R"({"x": true})"));
    EXPECT_TRUE(store.hasDynamicConfiguration("bar"));
    EXPECT_EQ(store.getConfig("bar"), nullptr);
    EXPECT_EQ(store.getSchema("bar"), nullptr);
}

TEST(DynamicConfiguration, EmptyDocumentOnEitherKindRemovesTheEntry)
{
    for (const char *kind : {"schema", "configuration", "unknown"}) {
        for (const ordered_json &empty : {ordered_json::object(), ordered_json()}) {
            SCOPED_TRACE(kind);
            DynamicConfiguration store;
            store.updateData(P + "foo/configuration", doc(R"({"a": 1})"));
            store.updateData(P + "foo/schema", doc(R"({"type": "object"})"));
            store.updateData(P + "other/schema", doc(R"({"type": "object"})"));
            // An empty object or null removes both documents whatever the kind says, but only for
            // the named entry.
            store.updateData(P + "foo/" + kind, empty);
            EXPECT_FALSE(store.hasDynamicConfiguration("foo"));
            EXPECT_EQ(store.getConfig("foo"), nullptr);
            EXPECT_EQ(store.getSchema("foo"), nullptr);
            EXPECT_TRUE(store.hasDynamicConfiguration("other"));
        }
    }
}

TEST(DynamicConfiguration, RejectsTopicWithoutKindAndNonObjects)
{
    DynamicConfiguration store;
    store.updateData(P + "foo/configuration", doc(R"({"a": 1})"));
    EXPECT_THROW(store.updateData(P + "foo", doc(R"({"a": 2})")), DynamicConfigurationError);
    EXPECT_THROW(store.updateData(P + "foo", ordered_json::object()), DynamicConfigurationError);
    EXPECT_THROW(store.updateData(P + "foo/configuration", doc("[1, 2]")), DynamicConfigurationError);
    // An empty array is refused as a non-object; it does not count as the empty document that
    // removes.
    EXPECT_THROW(store.updateData(P + "foo/configuration", doc("[]")), DynamicConfigurationError);
    EXPECT_EQ(*store.getConfig("foo"), doc(R"({"a": 1})"));
}

TEST(DynamicConfiguration, UpdateTopicIsPure)
{
    DynamicConfiguration store;
    EXPECT_EQ(store.getUpdateTopic("foo"), QStringLiteral("/orvale/_configuration/foo/configuration"));
    EXPECT_FALSE(store.hasDynamicConfiguration("foo"));
}
