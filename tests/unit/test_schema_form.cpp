#include "device/DynamicConfiguration.h"
#include "schemaform/JsonSchemaFormArray.h"
#include "schemaform/JsonSchemaFormBool.h"
#include "schemaform/JsonSchemaFormNumber.h"
#include "schemaform/JsonSchemaFormString.h"
#include "schemaform/SchemaFormPattern.h"
#include "schemaform/SchemaFormTree.h"
#include "schemaform/SchemaFormValues.h"
#include "screens/configure/form/SchemaFormModel.h"

#include <QAbstractItemModelTester>

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace SchemaFormValues;

namespace {

// A tree over one document; fails the test when it cannot be built.
struct Form {
    SchemaFormTree tree;
    Form(const std::string &schema, const std::string &config)
    {
        // The order flips here: this constructor takes the schema first, load takes the
        // configuration first. Both are plain JSON values, so the compiler would not notice a
        // swap.
        tree.load(Json::parse(config), Json::parse(schema));
        // A constructor can't hold a fatal ASSERT, so a failure is recorded here and the test goes
        // on.
        EXPECT_TRUE(tree.usable()) << tree.unusableReason().toStdString();
    }
    // The pointer is dereferenced unchecked, so call this only on a tree that has a root.
    JsonSchemaFormObject &root() const { return *tree.root(); }
    JsonSchemaFormObject &child(size_t i) const { return *root().children.at(i); }
    std::string written() const { return tree.written().dump(); }
};

// The marker keeps "no message" apart from a message whose text is empty.
std::string message(const std::optional<QString> &m)
{
    return m ? m->toStdString() : std::string("<none>");
}

} // namespace

// ---- values ----

struct ReadCase {
    const char *text;
    const char *json; // "" when it does not read
};
class SchemaFormReadNumber : public ::testing::TestWithParam<ReadCase> {};
TEST_P(SchemaFormReadNumber, IntegerLiteralsStayIntegers)
{
    const auto number = readNumber(QString::fromUtf8(GetParam().text));
    // An empty expectation means the text must be refused, and it has to be handled before
    // Json::parse, which would throw on empty input.
    if (!*GetParam().json) {
        EXPECT_FALSE(number.has_value());
        return;
    }
    ASSERT_TRUE(number.has_value());
    const Json expected = Json::parse(GetParam().json);
    // The JSON library compares 3 and 3.0 as equal, so the kind needs a check of its own; the
    // value comparison below would miss an integer that turned into a real.
    EXPECT_EQ(number->is_number_float(), expected.is_number_float()) << GetParam().text;
    EXPECT_EQ(*number, expected);
}
// A point or an exponent makes the number a real even when it is whole, so "1e3" reads as 1000.0.
// 18446744073709551615 is 2^64 - 1 and must stay an integer, since a double would round it to
// 2^64. The whole text has to read as a number: a leading space, trailing letters and an
// unfinished exponent are refused, and so are "inf" and "nan", which many number parsers accept.
INSTANTIATE_TEST_SUITE_P(Texts, SchemaFormReadNumber,
                         ::testing::Values(ReadCase{"12", "12"}, ReadCase{"-5", "-5"}, ReadCase{"3.0", "3.0"},
                                           ReadCase{"2.5", "2.5"}, ReadCase{"1e3", "1000.0"},
                                           ReadCase{"-1.5e-7", "-1.5e-7"},
                                           ReadCase{"18446744073709551615", "18446744073709551615"}, ReadCase{"", ""},
                                           ReadCase{"-", ""}, ReadCase{"1e", ""}, ReadCase{"abc", ""},
                                           ReadCase{"12abc", ""}, ReadCase{"inf", ""}, ReadCase{"nan", ""},
                                           ReadCase{" 5", ""}));

TEST(SchemaFormValues, TextFormOfValues)
{
    // This is display text rather than JSON: strings and keys lose their quotes at every depth,
    // and entries are parted by a comma and a space. The validation messages show values in this
    // form, for instance "[a, b] must contain at least 3 items".
    const std::pair<const char *, const char *> cases[] = {
        {"\"abc\"", "abc"},
        {"3", "3"},
        {"3.0", "3.0"},
        {"2.5", "2.5"},
        {"1e-7", "1e-7"},
        {"0.000001", "0.000001"},
        {"1e21", "1e+21"},
        {"1e20", "100000000000000000000.0"},
        {"true", "true"},
        {"null", "null"},
        {"[\"a\", 1, [2.0]]", "[a, 1, [2.0]]"},
        {"{\"b\": 1, \"a\": {\"c\": false}}", "{b: 1, a: {c: false}}"},
    };
    for (const auto &[json, text] : cases)
        EXPECT_EQ(valueText(Json::parse(json)).toStdString(), text) << json;
    // A value that is absent shows the same text as a JSON null.
    EXPECT_EQ(valueText(std::optional<Json>()).toStdString(), "null");
}

TEST(SchemaFormValues, EuclideanRemainder)
{
    // For -7 and 5 the Euclidean remainder is 3, because -7 = -2 * 5 + 3. The large values need
    // integer arithmetic: 9223372036854775807 is divisible by 7, but as a double it rounds to
    // 2^63, which leaves 1. The last row is the smallest signed 64-bit integer, whose absolute
    // value does not fit the signed type, so it can't simply be negated first.
    const std::tuple<const char *, const char *, bool> cases[] = {
        {"10", "5", true},
        {"-10", "5", true},
        {"-7", "5", false},
        {"12", "5", false},
        {"0", "7", true},
        {"1.5", "0.5", true},
        {"-1.5", "0.5", true},
        {"0.3", "0.1", false}, // floating point, as the reader gives it
        {"9223372036854775807", "7", true},
        {"-9223372036854775808", "2", true},
    };
    for (const auto &[value, divisor, multiple] : cases)
        EXPECT_EQ(isMultipleOf(Json::parse(value), Json::parse(divisor)), multiple) << value << " / " << divisor;
}

TEST(SchemaFormValues, NumberFieldFilter)
{
    // Characters that don't fit are dropped one at a time and the rest is kept, so "2.5" in an
    // integer field becomes "25". With fractions allowed, a minus may stand at the start or right
    // after the exponent letter, and a plus only after that letter. One point is kept, and only
    // before the exponent; the exponent letter needs a digit ahead of it and counts once. Thus
    // "1e5.3" loses its point and "e5" its letter.
    const std::tuple<const char *, bool, const char *> cases[] = {
        {"-5", false, "-5"},        {"5-", false, "5"},       {"--5", false, "-5"},   {"2.5", false, "25"},
        {"abc", false, ""},         {"1e5", false, "15"},     {"-2.5", true, "-2.5"}, {"2.5.1", true, "2.51"},
        {"1.5e-7", true, "1.5e-7"}, {"1E+21", true, "1E+21"}, {"e5", true, "5"},      {"1e5e3", true, "1e53"},
        {"1e5.3", true, "1e53"},    {"a1b2", true, "12"},     {"+3", true, "3"},
    };
    for (const auto &[typed, fractional, kept] : cases)
        EXPECT_EQ(filterNumberText(QString::fromUtf8(typed), fractional).toStdString(), kept)
            << typed << (fractional ? " (number)" : " (integer)");
}

TEST(SchemaFormPattern, EcmaScriptSemanticsSearchedAnywhere)
{
    const std::tuple<const char *, QString, bool> cases[] = {
        {"b", "abc", true},
        {"^[a-z]+$", "Abc", false},
        {"^[a-z]+$", "abc", true},
        {"^abc$", "abc\n", false}, // "$" only at the very end
        {"c$", "abc", true},
        {"[$]", "a$", true},
        {"\\$", "a$", true},
        {"\\u00e9", QStringLiteral("caf\u00e9"), true},
        {"[^]", "x", true},
        {"a[]", "a", false},
        {"ABC", "abc", false},
        {"^\\s$", QString(QChar(0x2003)), true}, // Unicode spaces
        {"^\\S$", QString(QChar(0x00a0)), false},
        {"^.$", "\r", false}, // "." stops at every line terminator
        {"^.$", QString(QChar(0x2028)), false},
        {"^\\a$", "a", true}, // an identity escape is the letter itself
        {"^\\z$", "z", true},
        {"^\\d$", QString(QChar(0x0663)), false}, // "\d" is ASCII only
        {"^(?<y>\\d{4})-\\k<y>$", "2024-2024", true},
        {"(?<=a+)b", "aab", true}, // look-behind of any length
        {"(?<=a+)b", "cb", false},
        {"(?<!a)b", "ab", false},
        {"^\\p{Letter}$", "p{Letter}", true}, // without "u" these are identity escapes, not properties
        {"^\\p{Letter}$", "x", false},
        {"\\p{digit}", "a p{digit}", true},
        {"^\\P{L}$", "P{L}", true},
        {"^\\\\p{2}$", "\\pp", true}, // an escaped backslash before them is text
        {"^\\u{3}$", "uuu", true},    // "\\u" without four digits is the letter u
        {"^[\\-a]+$", "-a", true},
        {"]", "]", true},
        {"^a{,2}$", "a{,2}", true}, // not a quantifier: the text itself
    };
    for (const auto &[source, text, found] : cases) {
        const SchemaFormPattern pattern(QString::fromUtf8(source));
        EXPECT_TRUE(pattern.isValid()) << source << ": " << pattern.errorText().toStdString();
        EXPECT_EQ(pattern.found(text), found) << source << " in " << text.toStdString();
    }
    // Not ECMAScript: refused with the engine's reason.
    for (const char *source : {"(?i)a", "(a", "a{2,1}", "[z-a]", "(?<n>a)(?<n>b)", "a**", "(?<=a"}) {
        const SchemaFormPattern pattern(QString::fromUtf8(source));
        EXPECT_FALSE(pattern.isValid()) << source;
        EXPECT_FALSE(pattern.errorText().isEmpty()) << source;
    }
    // Patterns beyond what the engine can compile are refused with its reason, not run off the stack.
    for (const QString &source : {QString(60000, QLatin1Char('(')) + QString(60000, QLatin1Char(')')),
                                  QStringLiteral("(?:a|").repeated(20000) + QString(20000, QLatin1Char(')')),
                                  QStringLiteral("a{1000}").repeated(30000)}) {
        const SchemaFormPattern pattern(source);
        EXPECT_FALSE(pattern.isValid()) << source.left(20).toStdString();
        EXPECT_FALSE(pattern.errorText().isEmpty()) << source.left(20).toStdString();
    }
}

TEST(SchemaFormPattern, CatastrophicBacktrackingIsStoppedAndLongInputIsSearched)
{
    // A search that would backtrack for ages is stopped at its limit and has no answer.
    const QString hostile = QString(10000, QLatin1Char('a')) + QLatin1Char('!');
    for (const char *source : {"^(a+)+$", "^(a|a)*$"}) {
        const SchemaFormPattern nested(QString::fromUtf8(source));
        ASSERT_TRUE(nested.isValid()) << source;
        EXPECT_EQ(nested.search(hostile), std::nullopt) << source;
        EXPECT_FALSE(nested.found(hostile)) << source;
        // The engine is still usable afterwards, for this pattern and others.
        EXPECT_EQ(nested.search(QStringLiteral("aaa")), true) << source;
    }
    const SchemaFormPattern simple(QStringLiteral("^[a-z0-9-]+$"));
    EXPECT_TRUE(simple.found(QString(10000, QLatin1Char('x'))));
    EXPECT_FALSE(simple.found(QString(10000, QLatin1Char('x')) + QLatin1Char('Y')));
}

TEST(SchemaFormPattern, SearchesFromAnotherThreadInThatThreadsEngine)
{
    const SchemaFormPattern pattern(QStringLiteral("^a+$"));
    bool found = false;
    std::unique_ptr<QThread> thread(QThread::create([&] { found = pattern.found(QStringLiteral("aaa")); }));
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    EXPECT_TRUE(found);
    EXPECT_TRUE(pattern.found(QStringLiteral("aa")));
    EXPECT_FALSE(pattern.found(QStringLiteral("ab")));
}

// ---- validation messages ----

struct MessageCase {
    // Used as the test's suffix, so it must be unique and free of spaces and punctuation other
    // than the underscore.
    const char *name;
    const char *member;  // the member's schema
    const char *value;   // the member's value in the document
    const char *message; // "" when it passes
};
class SchemaFormMessages : public ::testing::TestWithParam<MessageCase> {};
TEST_P(SchemaFormMessages, FirstFailingCheckGivesTheMessage)
{
    const auto &c = GetParam();
    Form form(std::string(R"({"properties": {"x": )") + c.member + "}}", std::string(R"({"x": )") + c.value + "}");
    ASSERT_TRUE(form.tree.usable());
    const auto &item = form.child(0);
    const std::string expected = *c.message ? c.message : "<none>";
    EXPECT_EQ(message(item.validate(item.config)), expected);
    // What the item shows is what blocks saving.
    EXPECT_EQ(message(item.currentMessage()), expected);
    EXPECT_EQ(form.tree.isValid(), !*c.message);
}
INSTANTIATE_TEST_SUITE_P(
    Checks, SchemaFormMessages,
    ::testing::Values(
        MessageCase{"max_equal", R"({"type": "integer", "maximum": 10})", "10", ""},
        MessageCase{"max_above", R"({"type": "integer", "maximum": 10})", "11", "11 must be <= 10"},
        MessageCase{"exclusive_max", R"({"type": "integer", "exclusiveMaximum": 10})", "10", "10 must be < 10"},
        MessageCase{"min_below", R"({"type": "integer", "minimum": 5})", "4", "4 must be >= 5"},
        MessageCase{"min_equal", R"({"type": "integer", "minimum": 5})", "5", ""},
        MessageCase{"exclusive_min", R"({"type": "number", "exclusiveMinimum": 5})", "5", "5 must be > 5"},
        MessageCase{"mixed_int_real", R"({"type": "number", "maximum": 2.5})", "3", "3 must be <= 2.5"},
        MessageCase{"multiple", R"({"type": "integer", "multipleOf": 5})", "12", "12 is not a multiple of 5"},
        MessageCase{"multiple_negative_ok", R"({"type": "integer", "multipleOf": 5})", "-10", ""},
        MessageCase{"multiple_real", R"({"type": "number", "multipleOf": 0.1})", "0.3", "0.3 is not a multiple of 0.1"},
        MessageCase{"multiple_zero_ignored", R"({"type": "integer", "multipleOf": 0})", "7", ""},
        MessageCase{"multiple_negative_ignored", R"({"type": "integer", "multipleOf": -3})", "7", ""},
        MessageCase{"multiple_before_bounds", R"({"type": "integer", "multipleOf": 5, "maximum": 1})", "12",
                    "12 is not a multiple of 5"},
        MessageCase{"empty_number", R"({"type": "integer", "minimum": 1})", "\"\"", " must be non-empty"},
        MessageCase{"number_text", R"({"type": "integer", "maximum": 10})", "\"12\"", "12 must be <= 10"},
        MessageCase{"integer_not_whole", R"({"type": "integer"})", "2.5", "2.5 must be an integer"},
        MessageCase{"integer_whole_real", R"({"type": "integer"})", "3.0", ""},
        MessageCase{"number_real", R"({"type": "number"})", "2.5", ""},
        MessageCase{"pattern_miss", R"({"type": "string", "pattern": "^[a-z]+$"})", "\"Abc\"",
                    "Abc does not match ^[a-z]+$"},
        MessageCase{"pattern_search", R"({"type": "string", "pattern": "b"})", "\"abc\"", ""},
        MessageCase{"pattern_stopped", R"({"type": "string", "pattern": "^(a+)+$"})",
                    "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!\"",
                    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa! could not be checked against ^(a+)+$ in time"},
        MessageCase{"max_length", R"({"type": "string", "maxLength": 3})", "\"abcd\"",
                    "abcd must be shorter than 3 characters"},
        MessageCase{"max_length_equal", R"({"type": "string", "maxLength": 3})", "\"abc\"", ""},
        MessageCase{"min_length", R"({"type": "string", "minLength": 2})", "\"a\"",
                    "a must be at least 2 characters long"},
        MessageCase{"min_length_utf16", R"({"type": "string", "minLength": 2})", "\"\\ud83d\\ude00\"", ""},
        MessageCase{"length_before_pattern", R"({"type": "string", "minLength": 5, "pattern": "z"})", "\"abc\"",
                    "abc must be at least 5 characters long"},
        MessageCase{"min_items", R"({"type": "array", "items": {"type": "string", "minItems": 3}})", R"(["a", "b"])",
                    "[a, b] must contain at least 3 items"},
        MessageCase{"max_items", R"({"type": "array", "items": {"type": "integer", "maxItems": 1}})", "[1, 2.5]",
                    "[1, 2.5] must be less than 1 items"},
        MessageCase{"min_items_on_array_ignored", R"({"type": "array", "minItems": 3, "items": {"type": "string"}})",
                    R"(["a"])", ""},
        MessageCase{"boolean_never_fails", R"({"type": "boolean"})", "true", ""},
        MessageCase{"negative_vs_max_unsigned", R"({"type": "integer", "minimum": 18446744073709551615})", "-1",
                    "-1 must be >= 18446744073709551615"},
        MessageCase{"max_unsigned_vs_negative", R"({"type": "integer", "maximum": -1})", "18446744073709551615",
                    "18446744073709551615 must be <= -1"},
        MessageCase{"min_signed_vs_max_unsigned", R"({"type": "integer", "exclusiveMaximum": 18446744073709551615})",
                    "-9223372036854775808", ""},
        MessageCase{"integer_above_real_bound", R"({"type": "integer", "maximum": 9007199254740992.0})",
                    "9007199254740993", "9007199254740993 must be <= 9007199254740992.0"},
        MessageCase{"integer_equal_real_bound", R"({"type": "integer", "exclusiveMaximum": 9007199254740992.0})",
                    "9007199254740992", "9007199254740992 must be < 9007199254740992.0"},
        MessageCase{"real_above_unsigned_bound", R"({"type": "number", "maximum": 18446744073709551615})",
                    "1.8446744073709552e+19", "18446744073709552000.0 must be <= 18446744073709551615"},
        MessageCase{"length_vs_huge_bound", R"({"type": "string", "minLength": 18446744073709551615})", "\"a\"",
                    "a must be at least 18446744073709551615 characters long"},
        MessageCase{"length_vs_negative_bound", R"({"type": "string", "maxLength": -1})", "\"\"",
                    " must be shorter than -1 characters"},
        MessageCase{"count_vs_huge_bound",
                    R"({"type": "array", "items": {"type": "string", "minItems": 18446744073709551615}})", "[]",
                    "[] must contain at least 18446744073709551615 items"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(SchemaForm, EditedNumberTextIsCheckedAsTyped)
{
    Form form(R"({"properties": {"n": {"type": "number"}}})", R"({"n": 1})");
    auto &n = form.child(0);
    // While a number is being edited the item holds the typed text, so unfinished input such as a
    // lone minus can stay in the field and be judged there.
    n.config = Json("-");
    EXPECT_EQ(message(n.currentMessage()), "- must be a number");
    n.config = Json("");
    EXPECT_EQ(message(n.currentMessage()), " must be non-empty");
    n.config = Json("-2.5e3");
    EXPECT_EQ(message(n.currentMessage()), "<none>");
    // Text becomes a number only on writing, and "-2.5e3" has a point and an exponent, so it is
    // written as the real -2500.0.
    EXPECT_EQ(form.written(), R"({"n":-2500.0})");
}

// ---- structure ----

TEST(SchemaForm, TitleLineThenPropertiesInDocumentOrder)
{
    // The document is empty, so whatever the items show here comes from the schema alone. Being
    // required is stated in the parent's "required" list, not in the member's own schema.
    Form form(R"({"title": "Settings", "required": ["b"], "properties": {"a": {"type": "string"},
                  "b": {"type": "boolean", "title": "Bee", "description": "about b"}}})",
              "{}");
    ASSERT_TRUE(form.root().titleLine.has_value());
    EXPECT_EQ(form.root().titleLine->toStdString(), "Settings");
    ASSERT_EQ(form.root().children.size(), 2u);
    EXPECT_EQ(form.child(0).kind(), JsonSchemaFormObject::Kind::String);
    EXPECT_EQ(form.child(0).name.toStdString(), "a");
    EXPECT_FALSE(form.child(0).isRequired);
    // A member without a title still has one set, with empty text, so the dereference is valid.
    EXPECT_EQ(form.child(0).title->toStdString(), "");
    EXPECT_EQ(form.child(1).kind(), JsonSchemaFormObject::Kind::Bool);
    EXPECT_TRUE(form.child(1).isRequired);
    EXPECT_EQ(form.child(1).title->toStdString(), "Bee");
    EXPECT_EQ(form.child(1).description->toStdString(), "about b");
    // A title that is passed in wins over the one in the schema.
    EXPECT_EQ(JsonSchemaFormObject::getTitle(Json::parse(R"({"title": "T"})"), QStringLiteral("given")).toStdString(),
              "given");
}

TEST(SchemaForm, PatternPropertiesMakeOneItemPerMatchingKeyAndPattern)
{
    // The declared x1 gives the first item, with no title. Key x1 also matches "^x" and gives a
    // second item, titled with the key. Key x2 matches both patterns and gives two items, and y
    // matches neither, so it has none.
    Form form(R"({"properties": {"x1": {"type": "string"}},
                  "patternProperties": {"^x": {"type": "string"}, "2": {"type": "string"}}})",
              R"({"x1": "a", "x2": "b", "y": "c"})");
    std::vector<std::string> items;
    for (const auto &c : form.root().children)
        items.push_back(c->name.toStdString() + "/" + c->title->toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"x1/", "x1/x1", "x2/x2", "x2/x2"}));
    // Several items may stand for one key, yet each key is written once, and y is kept although no
    // item covers it.
    EXPECT_EQ(form.written(), R"({"x1":"a","x2":"b","y":"c"})");
}

TEST(SchemaForm, ObjectLookupReadsMembersAndNamedPairs)
{
    // The value here is an array instead of an object. Asked for its first element "k", the lookup
    // gives 2, the last element, and not the 1 right after the name.
    JsonSchemaFormObject item(QStringLiteral("o"), std::nullopt, std::nullopt, Json::object(),
                              Json::parse(R"(["k", 1, 2])"), false);
    EXPECT_EQ(item._getFromConfig(QStringLiteral("k")), Json(2));
    EXPECT_FALSE(item._getFromConfig(QStringLiteral("z")).has_value());
    item.config = Json::parse(R"({"k": 1})");
    EXPECT_EQ(item._getFromConfig(QStringLiteral("k")), Json(1));
    // A name that is not found gives an empty optional in both shapes, never a JSON null.
    EXPECT_FALSE(item._getFromConfig(QStringLiteral("z")).has_value());
}

// ---- writing back ----

TEST(SchemaForm, WritesValuesAndKeepsUndeclaredMembersInPlace)
{
    Form form(R"({"properties": {
        "name": {"type": "string"},
        "flag": {"type": "boolean"},
        "missing": {"type": "string"},
        "count": {"type": "integer"},
        "net": {"type": "object", "properties": {"port": {"type": "integer"}}},
        "list": {"type": "array", "items": {"type": "object", "properties": {"a": {"type": "string"}}}}}})",
              R"({"extra": 1, "name": "n", "net": {"vlan": 7, "port": 80, "mtu": 1500}, "count": "12",
            "list": [{"a": "x", "keep": true}, {}], "tail": [1, {"z": 2.0}]})");
    EXPECT_EQ(form.written(), R"({"extra":1,"name":"n","net":{"vlan":7,"port":80,"mtu":1500},"count":12,)"
                              R"("list":[{"a":"x","keep":true},{}],"tail":[1,{"z":2.0}],"flag":false})");
}

TEST(SchemaForm, EditsReachTheWrittenDocument)
{
    Form form(R"({"properties": {"s": {"type": "string"}, "i": {"type": "integer"}, "r": {"type": "number",
                  "enum": [1, 2.5]}, "b": {"type": "boolean"}}})",
              R"({"s": "old", "i": 1, "r": 1, "b": true})");
    // An empty text is a value like any other and is written as "", unlike a member that was never
    // set.
    form.child(0).config = Json("");
    // An edited integer arrives as text, too, and the schema's type turns it back into a number on
    // writing.
    form.child(1).config = Json("12");
    form.child(2).config = Json("2.5"); // a dropdown entry is its text form
    form.child(3).config = Json(false);
    EXPECT_EQ(form.written(), R"({"s":"","i":12,"r":2.5,"b":false})");
}

TEST(SchemaForm, NumberTextInTheDocumentReadsAsANumber)
{
    Form form(R"({"properties": {"a": {"type": "integer"}, "b": {"type": "number"}}})", R"({"a": "7", "b": "2.5"})");
    // The cast is not checked at run time; it holds because this member's type is "number" in the
    // schema.
    auto &b = static_cast<JsonSchemaFormNumber &>(form.child(1));
    EXPECT_EQ(b._getFromConfig().toStdString(), "2.5");
    EXPECT_EQ(form.written(), R"({"a":7,"b":2.5})");
}

TEST(SchemaForm, WorksOnAPrivateCopyOfTheStoredDocument)
{
    DynamicConfiguration store;
    // The name under which the pair is looked up later, "foo", is the topic segment before the
    // last one.
    store.updateData(QStringLiteral("/orvale/_configuration/foo/schema"),
                     Json::parse(R"({"properties": {"tags": {"type": "array", "items": {"type": "string"}},
                        "name": {"type": "string"}}})"));
    store.updateData(QStringLiteral("/orvale/_configuration/foo/configuration"),
                     Json::parse(R"({"tags": ["a", "b"], "name": "n"})"));
    // Kept as text, so that no later change to the stored JSON can alter what it is compared with.
    const std::string before = store.getConfig(QStringLiteral("foo"))->dump();

    SchemaFormTree tree;
    tree.load(*store.getConfig(QStringLiteral("foo")), *store.getSchema(QStringLiteral("foo")));
    auto &tags = static_cast<JsonSchemaFormArray &>(*tree.root()->children.at(0));
    // The list goes from ["a","b"] to ["a","b",""] and then, with the first element removed, to
    // ["b",""]. Adding, removing and editing each get a chance to reach the store if the tree
    // shared its data.
    tags._addToConfig();
    tags._removeFromConfig(0);
    tree.root()->children.at(1)->config = Json("changed");

    EXPECT_EQ(store.getConfig(QStringLiteral("foo"))->dump(), before);
    EXPECT_EQ(tree.written().dump(), R"({"tags":["b",""],"name":"changed"})");
}

// ---- arrays ----

TEST(SchemaForm, RemovingAnElementKeepsTheEditsOfTheOthers)
{
    Form form(R"({"properties": {"l": {"type": "array", "title": "L", "items": {"type": "object",
                  "properties": {"v": {"type": "string"}}}}}})",
              R"({"l": [{"v": "a"}, {"v": "b"}, {"v": "c"}]})");
    auto &list = static_cast<JsonSchemaFormArray &>(form.child(0));
    // The elements on both sides of the one to be removed are edited first; rebuilding the list
    // from the original document would bring back "a" and "c".
    list.children.at(0)->children.at(0)->config = Json("A");
    list.children.at(2)->children.at(0)->config = Json("C");
    EXPECT_TRUE(list._removeFromConfig(1));
    // An index past the end is refused with false and leaves the list as it is.
    EXPECT_FALSE(list._removeFromConfig(5));
    // The returned item already has its members, so its first child can be edited at once.
    auto *added = list._addToConfig();
    added->children.at(0)->config = Json("D");
    EXPECT_EQ(form.written(), R"({"l":[{"v":"A"},{"v":"C"},{"v":"D"}]})");
    // Paths follow the current position: the element edited to "C" began at index 2 and is now
    // l[1], and the new one takes l[2].
    EXPECT_EQ(list.children.at(1)->path().toStdString(), "l[1]");
    EXPECT_EQ(list.children.at(2)->children.at(0)->path().toStdString(), "l[2].v");
}

TEST(SchemaForm, ElementsThatGiveNothingAreLeftOut)
{
    Form form(R"({"properties": {"l": {"type": "array", "items": {"type": "string"}}}})", R"({"l": ["a", "b"]})");
    auto &list = static_cast<JsonSchemaFormArray &>(form.child(0));
    list.children.at(0)->config.reset();
    EXPECT_EQ(form.written(), R"({"l":["b"]})");
}

struct AddCase {
    const char *name;
    const char *items;
    // The new element as it appears in the written document, in JSON form.
    const char *element;
    const char *message; // of the new element
};
class SchemaFormAdd : public ::testing::TestWithParam<AddCase> {};
TEST_P(SchemaFormAdd, NewElementByItemType)
{
    // The document has no "l" at all, so adding an element must also create the array.
    Form form(std::string(R"({"properties": {"l": {"type": "array", "items": )") + GetParam().items + "}}}", "{}");
    auto &list = static_cast<JsonSchemaFormArray &>(form.child(0));
    auto *added = list._addToConfig();
    EXPECT_EQ(form.written(), std::string(R"({"l":[)") + GetParam().element + "]}");
    // The array's own config has to grow along with its child items.
    EXPECT_EQ(list.config->size(), 1u);
    EXPECT_EQ(message(added->currentMessage()), *GetParam().message ? GetParam().message : "<none>");
}
// The start value depends on the item type. With an enum it is the first entry, here 3. A plain
// integer has no neutral value and starts as empty text, which is reported until it is filled in;
// an empty string passes. An object starts with its booleans set to false, and a type that is not
// known gives an empty object.
INSTANTIATE_TEST_SUITE_P(
    Types, SchemaFormAdd,
    ::testing::Values(AddCase{"integer_enum", R"({"type": "integer", "enum": [3, 4]})", "3", ""},
                      AddCase{"integer", R"({"type": "integer"})", "\"\"", " must be non-empty"},
                      AddCase{"string", R"({"type": "string"})", "\"\"", ""},
                      AddCase{"boolean", R"({"type": "boolean"})", "false", ""},
                      AddCase{"array", R"({"type": "array", "items": {"type": "string"}})", "[]", ""},
                      AddCase{"object", R"({"type": "object", "properties": {"b": {"type": "boolean"}}})",
                              R"({"b":false})", ""},
                      AddCase{"other", R"({"type": "thing"})", "{}", ""}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(SchemaForm, ArrayOfArraysTitlesInnerArraysWithTheOuterTitle)
{
    Form form(R"({"properties": {"m": {"type": "array", "title": "Matrix",
                  "items": {"type": "array", "items": {"type": "integer", "minItems": 2}}}}})",
              R"({"m": [[1, 2], [3]]})");
    auto &outer = static_cast<JsonSchemaFormArray &>(form.child(0));
    ASSERT_EQ(outer.children.size(), 2u);
    auto &inner = static_cast<JsonSchemaFormArray &>(*outer.children.at(1));
    // The inner schema has neither title nor name, so both come from the outer array. The elements
    // therefore share the name "m", and only path() with its index tells them apart.
    EXPECT_EQ(inner.itemTitle.toStdString(), "Matrix");
    EXPECT_EQ(inner.itemType.toStdString(), "integer");
    EXPECT_EQ(inner.name.toStdString(), "m");
    QString why;
    // The first inner array has two items and passes, so the search must go on to the second,
    // which has one.
    const auto *bad = form.tree.firstInvalid(&why);
    // Stops the test before the pointer is used, since it is null when nothing is invalid.
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->path().toStdString(), "m[1]");
    EXPECT_EQ(why.toStdString(), "[3] must contain at least 2 items");
}

// ---- whole-tree validation ----

TEST(SchemaForm, ValidationReachesNestedMembersAndElements)
{
    const char *schema = R"({"properties": {
        "name": {"type": "string", "minLength": 1},
        "network": {"type": "object", "properties": {"port": {"type": "integer", "maximum": 65535}}},
        "servers": {"type": "array", "items": {"type": "object", "properties": {
            "host": {"type": "string", "pattern": "^[a-z.]+$"}, "weight": {"type": "number"}}}}}})";
    // Each row gives the document, the path of the first invalid item and its message. The fourth
    // has two faults, the empty name and port 70000, and reports only the name, which comes first.
    // In the second, host "a" passes, so the index in the path is 1. Empty path and message stand
    // for a valid document.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {R"({"name": "ok", "network": {"port": 70000}})", "network.port", "70000 must be <= 65535"},
        {R"({"name": "ok", "servers": [{"host": "a"}, {"host": "B"}]})", "servers[1].host",
         "B does not match ^[a-z.]+$"},
        {R"({"name": "ok", "servers": [{"weight": ""}]})", "servers[0].weight", " must be non-empty"},
        {R"({"name": "", "network": {"port": 70000}})", "name", " must be at least 1 characters long"},
        {R"({"name": "ok", "network": {"port": 80}, "servers": [{"host": "a.b"}]})", "", ""},
    };
    for (const auto &[config, path, why] : cases) {
        // Built anew for each row, so that no value from an earlier document remains.
        Form form(schema, config);
        QString text;
        const auto *bad = form.tree.firstInvalid(&text);
        EXPECT_EQ(bad ? bad->path().toStdString() : std::string(), path) << config;
        EXPECT_EQ(text.toStdString(), why) << config;
        // isValid and firstInvalid must agree: the tree is valid exactly when no item is returned.
        EXPECT_EQ(form.tree.isValid(), bad == nullptr);
    }
}

TEST(SchemaForm, AbsentMembersAreNeitherCheckedNorWritten)
{
    // The minimum length and the minimum apply to values that exist. Even "required" does not turn
    // a missing member into an error.
    Form form(R"({"required": ["s"], "properties": {"s": {"type": "string", "minLength": 3},
                  "n": {"type": "integer", "minimum": 5}}})",
              "{}");
    EXPECT_TRUE(form.tree.isValid());
    EXPECT_EQ(form.written(), "{}");
    // Setting an empty text makes the member present, so its length of 0 is now measured against
    // the minimum of 3.
    form.child(0).config = Json("");
    EXPECT_FALSE(form.tree.isValid());
}

// ---- unusable schemas and documents ----

struct UnusableCase {
    // Becomes the test's suffix, under the same naming rule as in the other lists.
    const char *name;
    const char *schema;
    const char *config;
    const char *reason;
};
class SchemaFormUnusable : public ::testing::TestWithParam<UnusableCase> {};
TEST_P(SchemaFormUnusable, SaysWhichMemberAndWhat)
{
    SchemaFormTree tree;
    tree.load(Json::parse(GetParam().config), Json::parse(GetParam().schema));
    EXPECT_FALSE(tree.usable());
    EXPECT_FALSE(tree.isValid());
    EXPECT_EQ(tree.unusableReason().toStdString(), GetParam().reason);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SchemaFormUnusable,
    ::testing::Values(
        UnusableCase{"no_type", R"({"properties": {"a": {"title": "A"}}})", "{}",
                     R"(a: the schema has no text "type")"},
        UnusableCase{"type_not_text", R"({"properties": {"n": {"type": "object", "properties": {"a": {"type": 3}}}}})",
                     "{}", R"(n.a: the schema has no text "type")"},
        UnusableCase{"array_without_items", R"({"properties": {"l": {"type": "array"}}})", "{}",
                     R"(l: the array schema has no "items" object)"},
        UnusableCase{"items_without_type", R"({"properties": {"l": {"type": "array", "items": {}}}})", "{}",
                     R"(l: the "items" schema has no text "type")"},
        UnusableCase{"enum_text_for_number", R"({"properties": {"n": {"type": "integer", "enum": [1, "2"]}}})", "{}",
                     R"(n: the "enum" entry 2 is not a number)"},
        UnusableCase{"enum_number_for_text", R"({"properties": {"s": {"type": "string", "enum": ["a", 2]}}})", "{}",
                     R"(s: the "enum" entry 2 is not a text)"},
        UnusableCase{"items_enum",
                     R"({"properties": {"l": {"type": "array", "items": {"type": "string", "enum": [1]}}}})", "{}",
                     R"(l: the "items" "enum" entry 1 is not a text)"},
        UnusableCase{"string_gets_number", R"({"properties": {"s": {"type": "string"}}})", R"({"s": 5})",
                     "s: the value is a number, a text was expected"},
        UnusableCase{"bool_gets_text", R"({"properties": {"b": {"type": "boolean"}}})", R"({"b": "yes"})",
                     "b: the value is a text, a boolean was expected"},
        UnusableCase{"array_gets_object", R"({"properties": {"l": {"type": "array", "items": {"type": "string"}}}})",
                     R"({"l": {}})", "l: the value is an object, an array was expected"},
        UnusableCase{"object_gets_array", R"({"properties": {"o": {"type": "object"}}})", R"({"o": [1]})",
                     "o: the value is an array, an object was expected"},
        UnusableCase{"element_kind", R"({"properties": {"l": {"type": "array", "items": {"type": "integer"}}}})",
                     R"({"l": [1, true]})", "l[1]: the value is a boolean, a number was expected"},
        UnusableCase{"null_boolean", R"({"properties": {"b": {"type": "boolean"}}})", R"({"b": null})",
                     "b: the value is null, a boolean was expected"},
        UnusableCase{"null_text", R"({"properties": {"s": {"type": "string"}}})", R"({"s": null})",
                     "s: the value is null, a text was expected"},
        UnusableCase{"null_number", R"({"properties": {"n": {"type": "number"}}})", R"({"n": null})",
                     "n: the value is null, a number was expected"},
        UnusableCase{"null_array", R"({"properties": {"l": {"type": "array", "items": {"type": "string"}}}})",
                     R"({"l": null})", "l: the value is null, an array was expected"},
        UnusableCase{"null_object", R"({"properties": {"o": {"type": "object"}}})", R"({"o": null})",
                     "o: the value is null, an object was expected"},
        UnusableCase{"null_element", R"({"properties": {"l": {"type": "array", "items": {"type": "string"}}}})",
                     R"({"l": ["a", null]})", "l[1]: the value is null, a text was expected"},
        UnusableCase{"number_text", R"({"properties": {"n": {"type": "number"}}})", R"({"n": "12abc"})",
                     "n: the value 12abc does not read as a number"},
        UnusableCase{"bad_pattern", R"({"properties": {"s": {"type": "string", "pattern": "(a"}}})", "{}",
                     "s: the pattern (a is not a valid regular expression (SyntaxError: unterminated parenthetical)"},
        UnusableCase{"inline_flags", R"({"patternProperties": {"(?i)^x": {"type": "string"}}})", R"({"x": "1"})",
                     "the pattern (?i)^x is not a valid regular expression (SyntaxError: invalid regexp group)"},
        UnusableCase{"member_name_stopped", R"({"patternProperties": {"^(a+)+$": {"type": "string"}}})",
                     R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!": "1"})",
                     "the pattern ^(a+)+$ could not be checked against the member "
                     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa! in time"},
        UnusableCase{"schema_not_object", "[1]", "{}", "the schema is not a JSON object"},
        UnusableCase{"config_not_object", "{}", "[]", "the configuration is not a JSON object"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(SchemaForm, TextThatIsNotJsonIsUnusable)
{
    SchemaFormTree tree;
    // As with load, the configuration comes first, so the broken text is reported as the
    // configuration.
    tree.loadText(QStringLiteral("{"), QStringLiteral("{}"));
    EXPECT_EQ(tree.unusableReason().toStdString(), "the configuration is not valid JSON");
    // The same tree is loaded again: a good pair must clear the earlier failure, and a schema with
    // no properties is enough for a usable form.
    tree.loadText(QStringLiteral("{}"), QStringLiteral("{\"properties\": {}}"));
    EXPECT_TRUE(tree.usable());
}

// The form's rows keep the model contract through every edit that inserts, removes or changes rows.
TEST(SchemaFormModelRows, EditsKeepTheModelContract)
{
    SchemaFormModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setDocuments(Json::parse(R"({"name": "x", "mode": "b", "l": [{"v": "a"}, {"v": "b"}], "on": true})"),
                       Json::parse(R"({"title": "T", "properties": {
                           "name": {"type": "string", "title": "Name"},
                           "mode": {"type": "string", "title": "Mode", "enum": ["a", "b"]},
                           "l": {"type": "array", "title": "L", "items": {"type": "object",
                                 "properties": {"v": {"type": "string", "title": "V"}}}},
                           "on": {"type": "boolean", "title": "On"}}})"));
    ASSERT_TRUE(model.usable()) << model.unusableReason().toStdString();
    auto rowOf = [&](SchemaFormModel::RowKind kind) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.index(row).data(SchemaFormModel::KindRole).value<SchemaFormModel::RowKind>() == kind)
                return row;
        return -1;
    };
    const int array = rowOf(SchemaFormModel::RowKind::ArrayRow);
    ASSERT_GE(array, 0);
    model.setExpanded(array, false);
    const int rows = model.rowCount();
    model.setExpanded(array, true);
    EXPECT_GT(model.rowCount(), rows);
    model.addElement(array);
    const int element = rowOf(SchemaFormModel::RowKind::ElementRow);
    ASSERT_GE(element, 0);
    model.removeElement(element);
    model.setText(rowOf(SchemaFormModel::RowKind::TextRow), QStringLiteral("y"));
    model.choose(rowOf(SchemaFormModel::RowKind::ChoiceRow), 0);
    model.setChecked(rowOf(SchemaFormModel::RowKind::CheckRow), false);
    model.setExpanded(array, false);
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_TRUE(model.save());
}
