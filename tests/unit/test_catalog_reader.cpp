#include "catalog/CatalogReader.h"
#include "catalog/CatalogText.h"
#include "catalog/RegistryClient.h"
#include "utils/JsonParse.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

namespace {

QByteArray entryJson(const char *summary = "s")
{
    return QByteArray(R"({"description": "d", "arch": ["arm64"], "dependencies.mandatory": [],
        "dependencies.recommended": [], "categories": [], "conflicts": [], "capabilities": []})")
        .insert(1, QByteArray(R"("summary": ")") + summary + "\", ");
}

} // namespace

// The reader takes entries straight from the text; the document path (tests, small documents) reads
// every entry through the same code, so the two must agree on the shipped catalog.
TEST(CatalogRead, TextAndDocumentGiveTheSameEntries)
{
    QFile f(QStringLiteral(ORVALE_SOURCE_DIR "/assets/data.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    ordered_json doc = ordered_json::parse(text.toStdString());
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T00:00:00Z"), Qt::ISODate);
    ContainerList fromDocument;
    RegistryClient::appendCatalog(doc, fromDocument, now);
    // Read in two threads, as a large catalog is.
    auto members = CatalogReader::readCatalog(std::make_shared<QByteArray>(text), now, 2);
    ASSERT_EQ(members.size(), fromDocument.size());
    int pictures = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ContainerPtr &a = members[i].entry;
        const ContainerPtr &b = fromDocument[i];
        ASSERT_TRUE(a) << members[i].name() << ": " << members[i].error.toStdString();
        SCOPED_TRACE(members[i].name());
        EXPECT_EQ(a->name, b->name);
        EXPECT_EQ(a->description, b->description);
        EXPECT_EQ(a->arch, b->arch);
        EXPECT_EQ(a->categories, b->categories);
        EXPECT_EQ(a->isNew, b->isNew);
        EXPECT_EQ(a->section.size(), b->section.size());
        ASSERT_EQ(a->archSpecific.size(), b->archSpecific.size());
        for (std::size_t k = 0; k < a->archSpecific.size(); ++k) {
            EXPECT_EQ(a->archSpecific[k].first, b->archSpecific[k].first);
            EXPECT_EQ(a->archSpecific[k].second.size, b->archSpecific[k].second.size);
            EXPECT_EQ(a->archSpecific[k].second.additionalTerms, b->archSpecific[k].second.additionalTerms);
        }
        ASSERT_EQ(a->hasPicture(), b->hasPicture());
        if (a->hasPicture()) {
            ++pictures;
            // A slice of the text, exactly the picture's characters.
            EXPECT_EQ(a->picture->view(), b->picture->view());
            EXPECT_EQ(a->picture->view().toByteArray(),
                      QByteArray::fromStdString(doc[members[i].name()]["picture"].get<std::string>()));
        }
    }
    EXPECT_GT(pictures, 0);
}

// Large enough for both passes to take members: duplicates and bad entries among them come out as
// from one pass.
TEST(CatalogRead, TwoPassesAgreeWithOne)
{
    std::string text = "{";
    for (int i = 0; i < 6000; ++i) {
        const std::string key = i % 7 == 6 ? "e" + std::to_string(i / 2) : "e" + std::to_string(i);
        const std::string value = i % 11 == 10 ? "5" : entryJson(("s" + std::to_string(i)).c_str()).toStdString();
        text += (i ? ", \"" : "\"") + key + "\": " + value;
    }
    text += "}";
    const auto shared = std::make_shared<QByteArray>(QByteArray::fromStdString(text));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto one = CatalogReader::readCatalog(shared, now, 1);
    for (int round = 0; round < 4; ++round) {
        const auto two = CatalogReader::readCatalog(shared, now, round % 2 ? 4 : 2);
        ASSERT_EQ(two.size(), one.size());
        for (std::size_t i = 0; i < one.size(); ++i) {
            SCOPED_TRACE(one[i].name());
            ASSERT_EQ(two[i].name(), one[i].name());
            EXPECT_EQ(two[i].error, one[i].error);
            ASSERT_EQ(bool(two[i].entry), bool(one[i].entry));
            if (one[i].entry) {
                EXPECT_EQ(two[i].entry->summary, one[i].entry->summary);
            }
        }
    }
}

// Threads read a large catalog cut into parts: in two near its middle, in four or in eight. Whatever
// lies at a cut, what comes out is what one pass gives, faults included, and the text is left as it was.
TEST(CatalogRead, CutInTwoReadsAsOne)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T00:00:00Z"), Qt::ISODate);
    const std::string entry = entryJson().toStdString();
    const auto entries = [&](const std::string &prefix, int count, int badAt = -1) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += ", \"" + prefix + std::to_string(i) + "\": " + (i == badAt ? R"({"unknown": [tru]})" : entry);
        return out;
    };
    const auto with = [&](const std::string &member) {
        std::string e = entry;
        return e.insert(1, member + ", ");
    };
    std::string nested = "{";
    for (int i = 0; i < 300; ++i)
        nested += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": {\"v\": {}}";
    nested += "}";
    std::string latin1 = entry;
    latin1.replace(latin1.find("\"d\""), 3, "\"caf\xe9\"");

    struct Case {
        const char *what;
        std::string middle;
        int headFault = -1;
        int tailFault = -1;
    };
    const std::vector<Case> cases = {
        {"entries only", ", \"m\": " + entry},
        {"objects nested in an entry", ", \"m\": " + with("\"unknown\": " + nested)},
        {"a comma before a quote in a text", ", \"m\": " + with("\"video\": \"" + std::string(9000, 'v') + "},\"")},
        {"names seen on both sides", ", \"h3\": " + entry + ", \"t27\": 5"},
        {"a bad entry", ", \"m\": [1]"},
        {"a fault of the document before the middle", ", \"m\": " + entry, 25},
        {"a fault of the document after the middle", ", \"m\": " + entry, -1, 4},
        {"text that is not UTF-8", ", \"m\": " + entry + ", \"n\": " + latin1},
        {"a catalog closed twice", ", \"m\": " + entry + "}, \"x\": " + entry},
    };
    struct Outcome {
        std::vector<CatalogReader::Member> members;
        std::string fault;
        bool notUtf8 = false;
    };
    const auto read = [&](const std::shared_ptr<QByteArray> &text, int threads) {
        Outcome out;
        try {
            out.members = CatalogReader::readCatalog(text, now, threads);
        } catch (const CatalogReader::NotUtf8 &e) {
            out.fault = e.what();
            out.notUtf8 = true;
        } catch (const std::runtime_error &e) {
            out.fault = e.what();
        }
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray original = QByteArray::fromStdString("{\"first\": " + entry + entries("h", 30, c.headFault) +
                                                              c.middle + entries("t", 30, c.tailFault) + "}");
        const Outcome one = read(std::make_shared<QByteArray>(original), 1);
        for (const int threads : {2, 4, 8}) {
            SCOPED_TRACE(threads);
            const auto text = std::make_shared<QByteArray>(original);
            text->detach();
            const Outcome two = read(text, threads);
            EXPECT_EQ(*text, original);
            EXPECT_EQ(two.fault, one.fault);
            EXPECT_EQ(two.notUtf8, one.notUtf8);
            ASSERT_EQ(two.members.size(), one.members.size());
            for (std::size_t i = 0; i < one.members.size(); ++i) {
                SCOPED_TRACE(one.members[i].name());
                EXPECT_EQ(two.members[i].name(), one.members[i].name());
                EXPECT_EQ(two.members[i].error, one.members[i].error);
                ASSERT_EQ(bool(two.members[i].entry), bool(one.members[i].entry));
                if (one.members[i].entry) {
                    EXPECT_EQ(two.members[i].entry->video, one.members[i].entry->video);
                }
            }
        }
    }
}

TEST(CatalogRead, DuplicatesEscapesAndFaults)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::string entry = R"({"description": "d", "arch": ["arm64"], "dependencies.mandatory": [],
        "dependencies.recommended": [], "categories": [], "conflicts": [], "capabilities": []})";
    int threads = 1;
    const auto read = [&](const std::string &text) {
        return CatalogReader::readCatalog(std::make_shared<QByteArray>(QByteArray::fromStdString(text)), now, threads);
    };

    // Two threads share out the members as they go; what comes out must not tell.
    for (threads = 1; threads <= 2; ++threads) {
        SCOPED_TRACE(threads);

        // A later duplicate replaces the first in its place, even a bad first one; inside an entry too.
        auto members = read(R"({"b": 5, "a": )" + entry + R"(, "b": )" + entry + "}");
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].name(), "b");
        ASSERT_TRUE(members[0].entry);
        EXPECT_EQ(members[0].entry->name, QStringLiteral("b"));
        EXPECT_TRUE(members[1].entry);
        std::string twice = entry;
        twice.insert(1, R"("arch": 7, "description": null, )");
        members = read(R"({"x": )" + twice + "}");
        ASSERT_TRUE(members[0].entry) << members[0].error.toStdString();
        EXPECT_EQ(members[0].entry->arch, QStringList{"arm64"});
        // Neighbours, the second named with an escape, which either pass may read.
        members = read(R"({"b": 5, "\u0062": )" + entry + R"(, "c": 6})");
        ASSERT_EQ(members.size(), 2u);
        EXPECT_EQ(members[0].name(), "b");
        EXPECT_TRUE(members[0].entry);
        EXPECT_EQ(members[1].name(), "c");
        // Names are scanned eight bytes at a time: an escape or the end past the first eight.
        members = read(R"({"abcdefghi\u006a": 5, "abcdefghijklmnopq": 6, "abcdefgh": 7})");
        ASSERT_EQ(members.size(), 3u);
        EXPECT_EQ(members[0].name(), "abcdefghij");
        EXPECT_EQ(members[1].name(), "abcdefghijklmnopq");
        EXPECT_EQ(members[2].name(), "abcdefgh");

        // Escaped pictures are unescaped into a copy of their own; the others stay slices of the text,
        // which they keep alive.
        std::string withPictures = entry;
        withPictures.insert(1, R"("picture": "ab\/cd", )");
        std::string plain = entry;
        plain.insert(1, R"("picture": "H4sI+/=="  , )");
        members = read(R"({"esc": )" + withPictures + R"(, "plain": )" + plain + "}");
        ASSERT_TRUE(members[0].entry && members[1].entry);
        EXPECT_EQ(members[0].entry->picture->view(), QByteArrayView("ab/cd"));
        EXPECT_EQ(members[1].entry->picture->view(), QByteArrayView("H4sI+/=="));

        // A bad entry is left out with the reason; the rest is read.
        members = read(R"({"s": "text", "m": {"description": "d"}, "ok": )" + entry + "}");
        ASSERT_EQ(members.size(), 3u);
        EXPECT_EQ(members[0].error, QStringLiteral("entry is not an object"));
        EXPECT_EQ(members[1].error, QStringLiteral("arch: missing"));
        EXPECT_TRUE(members[2].entry);

        // Faults of the document fail it whole, wherever they hide: also inside values the entry does not
        // use or rejects.
        std::string deep = std::string(1100, '[') + std::string(1100, ']');
        for (const std::string &bad :
             {std::string(""), std::string("[]"), std::string("5"), std::string("{\"a\": 1"),
              std::string("{\"a\": 1} x"), R"({"a": {"unknown": )" + deep + "}}",
              R"({"a": {"arch": [1, )" + deep + "]}}", std::string(R"({"a": {"unknown": [tru]}})"),
              std::string(R"({"a": {"categories": [01]}})"), std::string(R"({"a": 1, "b": {"unknown": [tru]}})"),
              R"({"a": 1, "b": )" + deep + "}"}) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(read(bad), std::runtime_error);
        }
        EXPECT_TRUE(read("{}").empty());
        // Text that is not UTF-8 says so, for the caller to decode it another way; in a name too.
        std::string latin1 = entry;
        latin1.replace(latin1.find("\"d\""), 3, "\"caf\xe9\"");
        EXPECT_THROW(read(R"({"a": 1, "b": )" + latin1 + "}"), CatalogReader::NotUtf8);
        EXPECT_THROW(read("{\"caf\xe9\": 1}"), CatalogReader::NotUtf8);
        try {
            read(R"({"a": 1)");
            ADD_FAILURE() << "an unfinished object was read";
        } catch (const CatalogReader::NotUtf8 &) {
            ADD_FAILURE() << "an unfinished object was taken for another encoding";
        } catch (const std::runtime_error &) {}
    }
}

namespace {

std::string nestedArrays(int depth)
{
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

std::string archWithSize(const std::string &size)
{
    return R"("arch.specific": {"arm64": {"size": )" + size + R"(, "versions": ["1"], "additionalterms": {}}})";
}

} // namespace

// A JSON value that the launcher cannot hold fails only what reads it: in a member nobody reads it is
// skipped, in a member that is read it fails that one entry; its neighbours and the registry stay.
TEST(CatalogRead, OddValuesFailOnlyWhatReadsThem)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T00:00:00Z"), Qt::ISODate);
    const QString replacement(QChar(0xFFFD));
    struct Case {
        const char *what;
        std::string member; // put into the middle entry
        bool entryReads;
        std::optional<QString> summary = {};
    };
    const std::vector<Case> cases = {
        {"an unread integer of 24 digits", R"("unknown": 123456789012345678901234)", true},
        {"an unread negative integer of 21 digits", R"("unknown": [-123456789012345678901])", true},
        {"an unread number past the double range", R"("unknown": {"a": 1e400, "b": -1E+999, "c": 1e-400})", true},
        {"an unread lone surrogate", R"("unknown": "\ud800", "\udfffkey": 1)", true},
        {"unread nesting up to the bound", R"("unknown": )" + nestedArrays(JsonParse::maxDepth - 2), true},
        {"unread nesting past the bound", R"("unknown": )" + nestedArrays(JsonParse::maxDepth - 1), false},
        {"unread nesting far past the bound", R"("unknown": {"x": )" + nestedArrays(900) + "}", false},
        {"a size of 21 digits", archWithSize("123456789012345678901"), false},
        {"a size past the double range", archWithSize("1e400"), false},
        {"a size just past 64 bits", archWithSize("9223372036854775808"), false},
        {"the smallest size in 64 bits", archWithSize("-9223372036854775808"), true},
        {"a lone high surrogate in a text read", R"("summary": "a\ud800b")", true, "a" + replacement + "b"},
        {"a lone low surrogate then a high one", R"("summary": "\udc00\ud83d")", true, replacement + replacement},
        {"a surrogate pair", R"("summary": "\ud83d\ude00")", true, QString::fromUcs4(U"\U0001F600")},
        {"a high surrogate before a plain escape", R"("summary": "\ud800\u0041")", true, replacement + "A"},
        {"nesting in a list of texts", R"("categories": )" + nestedArrays(80), false},
    };
    const std::string entry = entryJson().toStdString();
    for (int threads = 1; threads <= 2; ++threads) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            std::string odd = entry;
            odd.insert(odd.size() - 1, ", " + c.member); // last, so it wins over the entry's own
            const std::string text = R"({"before": )" + entry + R"(, "odd": )" + odd + R"(, "after": )" + entry + "}";
            std::vector<CatalogReader::Member> members;
            try {
                members = CatalogReader::readCatalog(std::make_shared<QByteArray>(QByteArray::fromStdString(text)), now,
                                                     threads);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "the whole catalog was lost: " << e.what();
                continue;
            }
            ASSERT_EQ(members.size(), 3u);
            EXPECT_TRUE(members[0].entry);
            EXPECT_TRUE(members[2].entry);
            EXPECT_EQ(bool(members[1].entry), c.entryReads) << members[1].error.toStdString();
            if (c.summary && members[1].entry) {
                EXPECT_EQ(members[1].entry->summary, *c.summary);
            }
        }
    }

    // A member's own name with a lone surrogate names its entry with the replacement character.
    const auto named = CatalogReader::readCatalog(
        std::make_shared<QByteArray>(QByteArray::fromStdString(R"({"x\udbff": )" + entry + "}")), now, 1);
    ASSERT_EQ(named.size(), 1u);
    ASSERT_TRUE(named[0].entry);
    EXPECT_EQ(named[0].entry->name, "x" + replacement);

    // The document as a whole stays bounded: nesting past its bound, and text that is no JSON, lose it.
    for (const std::string &bad : std::vector<std::string>{
             R"({"a": )" + entry + R"(, "b": {"x": )" + nestedArrays(1100) + "}}", R"({"a": {"unknown": "\x41"}})",
             R"({"a": {"unknown": "\u12"}})", R"({"a": {"unknown": [1 2]}})", R"({"a": {"unknown": -}})",
             R"({"a": {"unknown": 1.}})", R"({"a": {"unknown": NaN}})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(CatalogReader::readCatalog(std::make_shared<QByteArray>(QByteArray::fromStdString(bad)), now, 1),
                     std::runtime_error);
    }
}

TEST(CatalogText, ScanValue)
{
    const struct {
        std::string text;
        bool json;
        int depth;
    } cases[] = {
        {"1", true, 0},
        {" -0.5e+7 ", true, 0},
        {"123456789012345678901234567890", true, 0},
        {R"("\ud800")", true, 0},
        {R"({"a": [1, {"b": null}], "c": true})", true, 3},
        {"[]", true, 1},
        {"{}", true, 1},
        {"[1,]", false, 1},
        {R"({"a" 1})", false, 1},
        {R"({"a": 1,})", false, 1},
        {"01", false, 0},
        {"[1] 2", false, 1},
        {"tru", false, 0},
        {"\"a\tb\"", false, 0},
        {"", false, 0},
        {"[}", false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const CatalogText::Scan scan = CatalogText::scanValue(c.text, 10);
        EXPECT_EQ(scan.json, c.json);
        EXPECT_EQ(scan.depth, c.depth);
        EXPECT_FALSE(scan.tooDeep);
    }
    const CatalogText::Scan deep = CatalogText::scanValue(nestedArrays(11), 10);
    EXPECT_TRUE(deep.tooDeep);
    EXPECT_FALSE(deep.json);
    EXPECT_TRUE(CatalogText::scanValue(nestedArrays(10), 10).json);
}

namespace {

// Catalogs of odd values of every kind, valid and subtly broken, from a seed.
class OddCatalogs {
public:
    explicit OddCatalogs(unsigned seed)
        : m_random(seed)
    {}

    std::string catalog(int entries)
    {
        std::string text = "{";
        for (int i = 0; i < entries; ++i) {
            if (i)
                text += ",";
            text += pick({"\n", " ", ""}) + key(i) + ": " + (chance(30) ? odd() : entry());
        }
        if (chance(150))
            text += document();
        return text + "}";
    }

private:
    bool chance(int inThousand) { return int(m_random() % 1000) < inThousand; }
    std::string pick(std::initializer_list<const char *> items) { return *(items.begin() + m_random() % items.size()); }
    std::string quoted(const std::string &s) { return "\"" + s + "\""; }

    std::string key(int i)
    {
        if (chance(30))
            return quoted("dup" + std::to_string(m_random() % 4)); // duplicates
        if (chance(20))
            return quoted(pick({"x\\ud800", "\\u0061\\u00e9", "tab\\tname", "\\udbff\\udfff"}));
        return quoted("e" + std::to_string(i));
    }

    std::string text()
    {
        return quoted(pick({"plain", "caf\xc3\xa9", "\\u00e9t\\u00e9", "a\\ud800b", "\\udc00", "\\ud83d\\ude00",
                            "quote\\\"s", "slash\\/", "", "line\\nbreak", "<ip>:8080 \\\\\\\\n next"}));
    }

    std::string number()
    {
        return pick({"0", "-1", "12345678901234567890123", "1e400", "-1e400", "1.5", "-0", "9223372036854775807",
                     "9223372036854775808", "-9223372036854775808", "1E2", "4e-400"});
    }

    std::string nested(int depth)
    {
        std::string open, close;
        for (int i = 0; i < depth; ++i) {
            const bool object = m_random() % 2;
            open += object ? "{\"k\": " : "[";
            close.insert(0, object ? "}" : "]");
        }
        return open + "1" + close;
    }

    // Any JSON value, odd ones often.
    std::string value(int room = 3)
    {
        switch (m_random() % 9) {
        case 0:
            return text();
        case 1:
            return number();
        case 2:
            return pick({"true", "false", "null"});
        case 3:
            return nested(int(m_random() % 3 == 0 ? 55 + m_random() % 15 : 1 + m_random() % 5));
        case 4:
            return room > 0 ? "[" + value(room - 1) + ", " + value(room - 1) + "]" : "[]";
        case 5:
            return room > 0 ? "{\"a\": " + value(room - 1) + ", \"a\": " + value(room - 1) + "}" : "{}";
        default:
            return text();
        }
    }

    std::string texts()
    {
        if (chance(60))
            return value();
        std::string out = "[";
        const int n = int(m_random() % 4);
        for (int i = 0; i < n; ++i)
            out += (i ? ", " : "") + (chance(50) ? value() : text());
        return out + "]";
    }

    std::string archData()
    {
        std::string out = "{";
        const auto member = [&](const std::string &k, const std::string &v) {
            out += (out.size() > 1 ? ", " : "") + quoted(k) + ": " + v;
        };
        if (!chance(30))
            member("size", chance(200) ? number() : std::to_string(m_random() % 100000000));
        if (!chance(30))
            member("versions", chance(100) ? value() : "[\"1.0\", " + text() + "]");
        if (!chance(30))
            member("additionalterms", chance(100)   ? value()
                                      : chance(300) ? "{\"EULA\": " + text() + ", \"EULA\": \"u\"}"
                                                    : "{}");
        if (chance(300))
            member("public", chance(100) ? value() : pick({"true", "false", "null"}));
        if (chance(200))
            member("sources", chance(100) ? value() : text());
        if (chance(100))
            member("unknown", value());
        return out + "}";
    }

    std::string sectionItem()
    {
        if (chance(30))
            return value();
        std::string out = "{";
        const auto member = [&](const std::string &k, const std::string &v) {
            out += (out.size() > 1 ? ", " : "") + quoted(k) + ": " + v;
        };
        if (!chance(20))
            member("name", chance(30) ? value() : text());
        if (!chance(20))
            member("icon", chance(30) ? value() : quoted(pick({"star", "camera", "nosuchicon"})));
        if (chance(500))
            member("subsection", chance(50) ? value() : text());
        if (chance(500))
            member("subicon", chance(50) ? value() : quoted("search"));
        return out + "}";
    }

    std::string entry()
    {
        std::vector<std::pair<std::string, std::string>> members;
        const auto add = [&](const char *k, const std::string &v, int skipInThousand = 0) {
            if (!chance(skipInThousand))
                members.emplace_back(k, chance(15) ? value() : v);
        };
        add("description", text(), 10);
        for (const char *k :
             {"arch", "dependencies.mandatory", "dependencies.recommended", "categories", "conflicts", "capabilities"})
            add(k, chance(50) ? texts() : "[" + text() + "]", 10);
        add("summary", text(), 300);
        add("video", text(), 700);
        add("license", quoted(pick({"MIT", "GPL-3.0"})), 300);
        add("isRunning", pick({"true", "false", "null"}), 800);
        add("doesExist", pick({"true", "false", "null"}), 800);
        add("picture", chance(100) ? text() : quoted(pick({"H4sIAAAA", "aGVsbG8=", "ab\\/cd"})), 500);
        add("supersededby", texts(), 800);
        add("created_at",
            quoted(pick({"2026-11-01T10:00:00Z", "2024-03-31T11:13:59Z", "2026-12-01T10:00:00+02:00",
                         "2026-09-16T00:00:00.000Z", "not a date", "2026-13-01T00:00:00Z", ""})),
            600);
        std::string sections = "[";
        for (int i = 0, n = int(m_random() % 3); i < n; ++i)
            sections += (i ? ", " : "") + sectionItem();
        add("section", sections + "]", 400);
        std::string archs = "{";
        for (int i = 0, n = int(m_random() % 3); i < n; ++i)
            archs += (i ? ", " : "") + quoted(pick({"arm64", "amd64", "arm64"})) + ": " + archData();
        add("arch.specific", archs + "}", 300);
        if (chance(300))
            members.emplace_back("unknown" + std::to_string(m_random() % 3), value());
        if (chance(100))
            members.emplace_back(pick({"summary", "arch", "description", "section"}), value()); // a later duplicate
        std::shuffle(members.begin(), members.end(), m_random);
        std::string out = "{";
        for (std::size_t i = 0; i < members.size(); ++i)
            out += (i ? ", " : "") + quoted(members[i].first) + ": " + members[i].second;
        return out + "}";
    }

    // A member value that is no entry: anything.
    std::string odd() { return value(); }

    // Now and then something that loses the document, or comes close.
    std::string document()
    {
        switch (m_random() % 5) {
        case 0:
            return ", \"deep\": " + nested(1030);
        case 1:
            return ", \"deepish\": " + nested(1000);
        case 2:
            return ", \"bad\": {\"unknown\": [tru]}";
        case 3:
            return ", \"bad\": \"\\x\"";
        default:
            return ", \"fine\": 1";
        }
    }

    std::mt19937 m_random;
};

ordered_json texts(const QStringList &list)
{
    ordered_json out = ordered_json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

ordered_json orNull(const std::optional<QString> &s)
{
    return s ? ordered_json(s->toStdString()) : ordered_json();
}

// An entry as the plain reading prints it.
ordered_json canonical(const ContainerModel &e)
{
    ordered_json out;
    out["name"] = e.nameOrEmpty().toStdString();
    out["isRunning"] = e.isRunning ? ordered_json(*e.isRunning) : ordered_json();
    out["arch"] = texts(e.arch);
    out["dependencies.mandatory"] = texts(e.dependenciesMandatory);
    out["dependencies.recommended"] = texts(e.dependenciesRecommended);
    out["categories"] = texts(e.categories);
    out["conflicts"] = texts(e.conflicts);
    out["capabilities"] = texts(e.capabilities);
    out["summary"] = orNull(e.summary);
    out["description"] = e.description.toStdString();
    out["video"] = orNull(e.video);
    out["picture"] = e.picture ? ordered_json(e.picture->view().toByteArray().toStdString()) : ordered_json();
    out["license"] = orNull(e.license);
    out["supersededby"] = texts(e.supersededBy);
    ordered_json sections = ordered_json::array();
    for (const CategoryData &c : e.section)
        sections.push_back({c.name.toStdString(), c.subsection.toStdString()});
    out["section"] = sections;
    ordered_json archs = ordered_json::array();
    for (const auto &[arch, data] : e.archSpecific) {
        ordered_json terms = ordered_json::array();
        for (const auto &[title, url] : data.additionalTerms)
            terms.push_back({title.toStdString(), url.toStdString()});
        archs.push_back({arch.toStdString(),
                         {{"public", data.isPublic ? ordered_json(*data.isPublic) : ordered_json()},
                          {"size", data.size},
                          {"versions", texts(data.versions)},
                          {"terms", terms},
                          {"sources", orNull(data.sources)}}});
    }
    out["archSpecific"] = archs;
    out["isNew"] = e.isNew;
    return out;
}

} // namespace

// Generated catalogs, read by the reader in one, two, four and eight threads and by a plain reading
// of the same rules (tests/unit/catalog_reference.py, on Python's own JSON parser): the same documents
// lost, the same members, the same entries kept with the same fields.
TEST(CatalogRead, AgreesWithAPlainReading)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    OddCatalogs generate(20260101);
    std::vector<std::pair<QString, QByteArray>> catalogs;
    for (int i = 0; i < 160; ++i) {
        // Mostly small; some large enough for the threads to cut them between members.
        const int entries = i % 20 == 19 ? 3000 : 1 + i % 40;
        const QString name = QString::asprintf("c%03d.json", i);
        QByteArray text = QByteArray::fromStdString(generate.catalog(entries));
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        catalogs.emplace_back(name, std::move(text));
    }
    QProcess reference;
    reference.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reference.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral(ORVALE_SOURCE_DIR "/tests/unit/catalog_reference.py"), dir.path()});
    ASSERT_TRUE(reference.waitForFinished(120000));
    ASSERT_EQ(reference.exitCode(), 0);
    const QList<QByteArray> lines = reference.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), qsizetype(catalogs.size()));

    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T00:00:00Z"), Qt::ISODate);
    int lost = 0, kept = 0, failed = 0;
    for (std::size_t i = 0; i < catalogs.size(); ++i) {
        const ordered_json expected = ordered_json::parse(lines[qsizetype(i)].toStdString());
        ASSERT_EQ(expected["file"], catalogs[i].first.toStdString());
        for (const int threads : {1, 2, 4, 8}) {
            SCOPED_TRACE(catalogs[i].first.toStdString() + ", threads " + std::to_string(threads));
            ordered_json got;
            got["file"] = catalogs[i].first.toStdString();
            try {
                const auto members =
                    CatalogReader::readCatalog(std::make_shared<QByteArray>(catalogs[i].second), now, threads);
                got["document"] = true;
                got["members"] = ordered_json::array();
                for (const CatalogReader::Member &m : members) {
                    ordered_json member = {{"name", m.name()}, {"ok", bool(m.entry)}};
                    if (m.entry)
                        member["entry"] = canonical(*m.entry);
                    got["members"].push_back(member);
                }
            } catch (const std::runtime_error &) {
                got["document"] = false;
            }
            ASSERT_EQ(got["document"], expected["document"]);
            if (!expected["document"]) {
                lost += threads == 1;
                continue;
            }
            ASSERT_EQ(got["members"].size(), expected["members"].size());
            for (std::size_t k = 0; k < got["members"].size(); ++k) {
                EXPECT_EQ(got["members"][k], expected["members"][k]) << "member " << k;
                if (threads == 1)
                    (got["members"][k]["ok"] ? kept : failed) += 1;
            }
        }
    }
    // The generator makes every outcome, or the comparison would prove little.
    std::cout << lost << " documents lost, " << kept << " entries kept, " << failed << " failed\n";
    EXPECT_GT(lost, 3);
    EXPECT_GT(kept, 200);
    EXPECT_GT(failed, 200);
}
