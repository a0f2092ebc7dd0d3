#include "catalog/ContainerModel.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Ages are measured from this instant. The dates in the tests below are chosen relative to it, so
// moving it can turn a new entry into an old one.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);

// Base64 of gzip("\x89PNG picture bytes").
const char *kGzipPicture = "H4sIAAAAAAACA+sM8HNXKMhMLiktSlVIqixJLQYAUPxFLRIAAAA=";

// Returns a fresh document on each call, so a test may change its copy freely. The two
// architectures differ so that optional keys are covered both ways: arm64 has public and sources,
// amd64 has neither. Likewise one section item has a subsection and the other has none. Keys with
// a dot, such as "arch.specific", are plain flat names, not paths.
ordered_json validEntry()
{
    return ordered_json::parse(R"({
      "name": "web",
      "summary": "A web server",
      "description": "Open http://<ip>:8080",
      "arch": ["arm64", "amd64"],
      "dependencies.mandatory": ["base"],
      "dependencies.recommended": [],
      "categories": ["net"],
      "conflicts": ["nginx"],
      "capabilities": ["gpu"],
      "license": "MIT",
      "section": [{"name": "Vision", "icon": "camera", "subsection": "Detection", "subicon": "search"},
                  {"name": "AI", "icon": "no_such_icon_name"}],
      "arch.specific": {
        "arm64": {"public": true, "size": 1048576, "versions": ["1.0", "1.1"],
                  "additionalterms": {"EULA": "http://terms/eula"}, "sources": "http://src"},
        "amd64": {"size": 2097152, "versions": ["1.1"], "additionalterms": {}}
      }
    })");
}

ContainerModel parse(const ordered_json &j)
{
    return ContainerModel::fromJson(j, kNow);
}

QStringList names(const std::vector<CategoryData> &section)
{
    QStringList out;
    for (const auto &c : section)
        out << c.name;
    return out;
}

} // namespace

TEST(ContainerModel, ParsesAllFieldsOfAValidEntry)
{
    ordered_json j = validEntry();
    j["video"] = "http://video";
    j["isRunning"] = true;
    j["doesExist"] = false;
    j["picture"] = kGzipPicture;
    j["supersededby"] = {"web2"};
    // More than two years before kNow, so the entry is not new and gains no extra category or
    // section; the exact lists checked below depend on that.
    j["created_at"] = "2024-03-31T11:13:59Z";
    // The inner pair makes this a JSON object with a "name" of its own. An unknown key has to be
    // ignored, and its nested name must not replace the outer one.
    j["unknown"] = {{"name", "not this one"}};
    const ContainerModel m = parse(j);
    EXPECT_EQ(m.name, QStringLiteral("web"));
    EXPECT_EQ(m.summary, QStringLiteral("A web server"));
    EXPECT_EQ(m.description, QStringLiteral("Open http://{{ ip }}:8080"));
    EXPECT_EQ(m.video, QStringLiteral("http://video"));
    EXPECT_EQ(m.arch, (QStringList{"arm64", "amd64"}));
    EXPECT_EQ(m.dependenciesMandatory, QStringList{"base"});
    EXPECT_TRUE(m.dependenciesRecommended.isEmpty());
    EXPECT_EQ(m.categories, QStringList{"net"});
    EXPECT_EQ(m.conflicts, QStringList{"nginx"});
    EXPECT_EQ(m.capabilities, QStringList{"gpu"});
    EXPECT_EQ(m.license, QStringLiteral("MIT"));
    // isRunning is compared with true instead of being tested for a value, so both an absent value
    // and false would fail here.
    EXPECT_EQ(m.isRunning, true);
    ASSERT_TRUE(m.hasPicture());
    // The model holds the encoded text, not the decoded image.
    EXPECT_EQ(m.picture->view(), QByteArrayView(kGzipPicture));
    EXPECT_EQ(m.supersededBy, QStringList{"web2"});
    EXPECT_TRUE(m.installable);
    EXPECT_FALSE(m.inCart || m.installed || m.beingInstalled || m.isNew);

    ASSERT_EQ(m.section.size(), 2u);
    EXPECT_EQ(m.section[0].name, QStringLiteral("Vision"));
    EXPECT_EQ(m.section[0].icon, IconMap::FromString(QStringLiteral("camera")));
    EXPECT_EQ(m.section[0].subsection, QStringLiteral("Detection"));
    EXPECT_EQ(m.section[0].subicon, IconMap::FromString(QStringLiteral("search")));
    // A null and an empty QString compare equal, so this accepts either for an item without a
    // subsection.
    EXPECT_EQ(m.section[1].subsection, QString());
    // The two fallbacks have different names: an item without a sub icon gets question_answer,
    // while an icon name that is not known gets question_answer_outlined.
    EXPECT_EQ(m.section[1].subicon, IconMap::FromString(QStringLiteral("question_answer")));
    EXPECT_EQ(m.section[1].icon, IconMap::FromString(QStringLiteral("question_answer_outlined"))); // unknown name

    ASSERT_EQ(m.archSpecific.size(), 2u);
    EXPECT_EQ(m.archSpecific[0].first, QStringLiteral("arm64")); // document order
    const auto *arm = m.getArchSpecific(QStringLiteral("arm64"));
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->isPublic, true);
    EXPECT_EQ(arm->size, 1048576);
    EXPECT_EQ(arm->versions, (QStringList{"1.0", "1.1"}));
    ASSERT_EQ(arm->additionalTerms.size(), 1u);
    EXPECT_EQ(arm->additionalTerms[0], std::make_pair(QStringLiteral("EULA"), QStringLiteral("http://terms/eula")));
    EXPECT_EQ(arm->sources, QStringLiteral("http://src"));
    const auto *amd = m.getArchSpecific(QStringLiteral("amd64"));
    ASSERT_NE(amd, nullptr);
    // An absent key stays distinguishable from an explicit false.
    EXPECT_FALSE(amd->isPublic.has_value());
    EXPECT_TRUE(amd->additionalTerms.empty());
    EXPECT_EQ(m.getArchSpecific(QStringLiteral("riscv")), nullptr);
    // Asking without an architecture is allowed and gives the same null pointer as an unknown one,
    // so callers have to check the result either way.
    EXPECT_EQ(m.getArchSpecific(std::nullopt), nullptr);
}

// One way to spoil a valid entry. The rest of the entry stays valid, so a failure can be traced to
// that one change.
struct Mutation {
    const char *label;
    std::function<void(ordered_json &)> apply;
};

TEST(ContainerModel, BrokenEntriesFailAsAWhole)
{
    // Kinds are checked strictly, without conversion. A size has to be a JSON integer, so 10.0 is
    // refused although it is whole, and a boolean has to be a real one, so 1 and "true" fail. Keys
    // that may be absent still have to be of the right kind when they are there: a missing license
    // is fine, a license that is a list is not. Dates have to exist in the calendar, which rules
    // out 30 February.
    const std::vector<Mutation> cases = {
        {"no description", [](ordered_json &j) { j.erase("description"); }},
        {"description not text", [](ordered_json &j) { j["description"] = 3; }},
        {"no arch", [](ordered_json &j) { j.erase("arch"); }},
        {"no mandatory deps", [](ordered_json &j) { j.erase("dependencies.mandatory"); }},
        {"no recommended deps", [](ordered_json &j) { j.erase("dependencies.recommended"); }},
        {"no categories", [](ordered_json &j) { j.erase("categories"); }},
        {"no conflicts", [](ordered_json &j) { j.erase("conflicts"); }},
        {"no capabilities", [](ordered_json &j) { j.erase("capabilities"); }},
        {"null list", [](ordered_json &j) { j["conflicts"] = nullptr; }},
        {"list with a number",
         [](ordered_json &j) {
             // The JSON library turns a braced list into an object only if each element is itself
             // a pair starting with a text. Here the elements are a text and a number, so this is
             // an array with one bad member.
             j["arch"] = {"arm64", 5};
         }},
        {"list is a text", [](ordered_json &j) { j["categories"] = "net"; }},
        {"nested dependencies object",
         [](ordered_json &j) {
             // The nested form does not stand in for the dotted key: with the flat name gone, the
             // entry is refused even though the same list is present one level down.
             j.erase("dependencies.mandatory");
             j["dependencies"] = {{"mandatory", ordered_json::array()}};
         }},
        {"summary not text", [](ordered_json &j) { j["summary"] = true; }},
        {"license not text", [](ordered_json &j) { j["license"] = ordered_json::array(); }},
        {"isRunning not bool", [](ordered_json &j) { j["isRunning"] = "yes"; }},
        {"doesExist not bool", [](ordered_json &j) { j["doesExist"] = 1; }},
        {"section not array", [](ordered_json &j) { j["section"] = ordered_json::object(); }},
        {"section item without icon", [](ordered_json &j) { j["section"][1].erase("icon"); }},
        {"section item without name", [](ordered_json &j) { j["section"][1].erase("name"); }},
        {"subsection without subicon", [](ordered_json &j) { j["section"][0].erase("subicon"); }},
        {"section item not object", [](ordered_json &j) { j["section"][1] = "AI"; }},
        {"arch.specific not object", [](ordered_json &j) { j["arch.specific"] = ordered_json::array(); }},
        {"arch data not object", [](ordered_json &j) { j["arch.specific"]["arm64"] = 1; }},
        {"size missing", [](ordered_json &j) { j["arch.specific"]["amd64"].erase("size"); }},
        {"size fractional", [](ordered_json &j) { j["arch.specific"]["amd64"]["size"] = 10.5; }},
        {"size as real", [](ordered_json &j) { j["arch.specific"]["amd64"]["size"] = 10.0; }},
        {"size text", [](ordered_json &j) { j["arch.specific"]["amd64"]["size"] = "10"; }},
        {"versions missing", [](ordered_json &j) { j["arch.specific"]["amd64"].erase("versions"); }},
        {"additionalterms missing", [](ordered_json &j) { j["arch.specific"]["amd64"].erase("additionalterms"); }},
        {"additionalterms value not text",
         [](ordered_json &j) { j["arch.specific"]["arm64"]["additionalterms"]["EULA"] = 1; }},
        {"public not bool", [](ordered_json &j) { j["arch.specific"]["arm64"]["public"] = "true"; }},
        {"sources not text", [](ordered_json &j) { j["arch.specific"]["arm64"]["sources"] = 1; }},
        {"created_at not a date", [](ordered_json &j) { j["created_at"] = "yesterday"; }},
        {"created_at impossible date", [](ordered_json &j) { j["created_at"] = "2026-02-30T00:00:00Z"; }},
        {"created_at not text", [](ordered_json &j) { j["created_at"] = 1700000000; }},
        {"supersededby not list", [](ordered_json &j) { j["supersededby"] = "other"; }},
        {"entry is an array", [](ordered_json &j) { j = ordered_json::array(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each case; otherwise the first breakage would remain and the later cases
        // would throw because of it.
        ordered_json j = validEntry();
        c.apply(j);
        // The exception has to be CatalogParseError, so an error type of the JSON library escaping
        // from the parser would fail the case too.
        EXPECT_THROW(parse(j), CatalogParseError);
    }
}

TEST(ContainerModel, OptionalKeysMayBeAbsentOrNull)
{
    ordered_json j = validEntry();
    for (const char *key : {"name", "summary", "license", "section", "arch.specific"})
        j.erase(key);
    // A null here counts as absent. That holds only for optional keys: a null "conflicts" is
    // refused above.
    j["video"] = nullptr;
    j["isRunning"] = true;
    j["doesExist"] = false;
    // An empty list is valid, while leaving out "arch" altogether breaks the entry.
    j["arch"] = ordered_json::array();
    const ContainerModel m = parse(j);
    EXPECT_FALSE(m.name.has_value());
    EXPECT_FALSE(m.video.has_value());
    EXPECT_EQ(m.isRunning, true);
    EXPECT_TRUE(m.arch.isEmpty());
    EXPECT_TRUE(m.archSpecific.empty());
    // An entry without a section is filed under a single Misc category, so it still has a place in
    // the category tree.
    ASSERT_EQ(m.section.size(), 1u);
    EXPECT_EQ(m.section[0].name, QStringLiteral("Misc"));
    EXPECT_EQ(m.section[0].icon, IconMap::FromString(QStringLiteral("miscellaneous_services")));
    EXPECT_EQ(m.section[0].subsection, QString());
    EXPECT_EQ(m.section[0].subicon, IconMap::FromString(QStringLiteral("question_answer")));
}

TEST(ContainerModel, DescriptionRewriting)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"<ip> and <ip>", "{{ ip }} and {{ ip }}"},
        {"a\\\\nb", "a\nb"},     // backslash, backslash, n
        {"a\\nb", "a\\nb"},      // a single backslash stays
        {"a\\\\\\nb", "a\\\nb"}, // three backslashes: the last two and n make the line feed
        {"<ip>\\\\n", "{{ ip }}\n"},
        {"<IP>", "<IP>"},
        {"<i<ip>>", "<i{{ ip }}>"},
        {"a\\\\\\\\nb", "a\\\\\nb"}, // four backslashes: the first two stay
        {"\u00e9<ip>\u00fc", "\u00e9{{ ip }}\u00fc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        ordered_json j = validEntry();
        j["description"] = c.in;
        EXPECT_EQ(parse(j).description, QString::fromUtf8(c.out));
    }
    // Marks are looked for eight bytes at a time: each one at every place in and across a word, in
    // ASCII and beside a character outside it.
    for (const std::string tail : {"", "\u00fc"}) {
        for (std::size_t at = 0; at < 20; ++at) {
            const std::string pad(at, 'x');
            const std::string in = pad + "<ip>" + pad + "\\\\n" + pad + "<" + tail;
            SCOPED_TRACE(in);
            ordered_json j = validEntry();
            j["description"] = in;
            EXPECT_EQ(parse(j).description, QString::fromStdString(pad + "{{ ip }}" + pad + "\n" + pad + "<" + tail));
        }
    }
}

TEST(ContainerModel, NewReleasesCountWholeDays)
{
    const qint64 day = 24 * 3600;
    // The age is cut down to whole days and has to be below 90. At 90 * day - 1 seconds it is 89
    // days, so the entry is new; one second more makes it 90 and no longer new. A date in the
    // future gives a negative age, which is below 90 as well.
    const struct {
        const char *label;
        qint64 secondsAgo;
        bool isNew;
    } cases[] = {
        {"89 days", 89 * day, true},          {"90 days minus a second", 90 * day - 1, true},
        {"exactly 90 days", 90 * day, false}, {"a year", 365 * day, false},
        {"in the future", -400 * day, true},
    };
    // The same instants written in UTC, with offsets and with milliseconds.
    const auto forms = {+[](const QDateTime &t) { return t.toString(Qt::ISODate); },
                        +[](const QDateTime &t) { return t.toOffsetFromUtc(2 * 3600).toString(Qt::ISODate); },
                        +[](const QDateTime &t) { return t.toOffsetFromUtc(-(5 * 3600 + 1800)).toString(Qt::ISODate); },
                        +[](const QDateTime &t) { return t.toString(Qt::ISODateWithMs); }};
    // Each age is tried in every notation, because the comparison has to use the instant and not
    // the clock digits. Ninety days before kNow is 2026-03-03T12:00:00Z, which is also 14:00 at
    // +02:00 and 06:30 at -05:30; all of them have to give the same answer. The unary plus turns
    // the lambdas into plain function pointers of one type, which the braced list needs.
    for (const auto &c : cases)
        for (const auto &form : forms) {
            const QString created = form(kNow.addSecs(-c.secondsAgo));
            SCOPED_TRACE(std::string(c.label) + " " + created.toStdString());
            ordered_json j = validEntry();
            // With no section of its own the entry gets Misc first, so New Releases has to be
            // added after that fallback and not instead of it.
            j.erase("section");
            j["created_at"] = created.toStdString();
            const ContainerModel m = parse(j);
            EXPECT_EQ(m.isNew, c.isNew);
            if (c.isNew) {
                // The two spellings differ: the category text is in small letters, while the
                // section name is "New Releases", the exact form that the category tree ranks
                // ahead of unranked names.
                EXPECT_EQ(m.categories, (QStringList{"net", "new releases"}));
                EXPECT_EQ(names(m.section), (QStringList{"Misc", "New Releases"}));
                EXPECT_EQ(m.section[1].icon, IconMap::FromString(QStringLiteral("new_releases")));
            } else {
                EXPECT_EQ(m.categories, QStringList{"net"});
                EXPECT_EQ(names(m.section), QStringList{"Misc"});
            }
        }
}

TEST(ContainerModel, CreatedAtAcceptsIsoForms)
{
    // Covers a date alone, a blank in place of the T, a fraction with an offset, and the compact
    // form without separators. All lie about a month before kNow, so a text without an offset
    // counts as new whichever time zone is assumed for it.
    for (const char *text : {"2026-05-01", "2026-05-01T10:00:00Z", "2026-05-01 10:00:00", "2026-05-01T10:00:00.5+02:00",
                             "20260501T100000Z", "20260501T1000+0200"}) {
        SCOPED_TRACE(text);
        ordered_json j = validEntry();
        j["created_at"] = text;
        const ContainerModel m = parse(j);
        EXPECT_TRUE(m.isNew);
        EXPECT_EQ(names(m.section), (QStringList{"Vision", "AI", "New Releases"}));
    }
}

TEST(ContainerModel, PictureIsGzipInBase64)
{
    const struct {
        const char *label;
        const char *picture;
        const char *bytes; // nullptr: no picture bytes
    } cases[] = {
        {"gzip", kGzipPicture, "\x89PNG picture bytes"},
        {"two gzip members", "H4sIAAAAAAACAytILCpRyM9LrQEABXVbQAkAAAAfiwgAAAAAAAIDK0gsKlEoKc8HACcfsuAIAAAA",
         "part one|part two"},
        {"plain base64", "iVBORyBwaWN0dXJlIGJ5dGVz", nullptr},
        {"zlib, not gzip", "eJzrDPBzVyjITC4pLUpVSKosSS0GAD7JBtI=", nullptr},
        {"truncated gzip", "H4sIAAAAAAACA+sM8HNXKMhMLiktSlVIqixJLQYAUPxFLQ==", nullptr},
        {"not base64", "H4sI!!!!", nullptr},
        {"gzip without its padding", "H4sIAAAAAAACA+sM8HNXKMhMLiktSlVIqixJLQYAUPxFLRIAAAA", nullptr},
        {"padding before the end", "H4sIAAAAAAACA+sM8HNXKMhMLiktSlVIqixJLQYAUPxFLRIA=AAA", nullptr},
        {"base64 with a blank", "H4sIAAAAAAACA+sM8HNXKMhMLiktSlVIqixJLQYA UPxFLRIAAAA=", nullptr},
        {"empty", "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ordered_json j = validEntry();
        j["picture"] = c.picture;
        const ContainerModel m = parse(j);
        // The entry keeps the text as it came; it is decoded only when shown.
        ASSERT_TRUE(m.picture.has_value());
        EXPECT_EQ(m.picture->view(), QByteArrayView(c.picture));
        const auto bytes = ContainerModel::decodePicture(m.picture->view(), m.nameOrEmpty());
        if (c.bytes) {
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(*bytes, QByteArray(c.bytes));
        } else {
            EXPECT_FALSE(bytes.has_value());
        }
    }
}

TEST(ContainerModel, SupersededBy)
{
    ordered_json j = validEntry();
    j["supersededby"] = {"web2", "web3"};
    EXPECT_EQ(parse(j).supersededBy, (QStringList{"web2", "web3"}));
}

namespace {
// Fills in only the sizes, in the order given; the other fields keep their defaults. Enough for
// sizeForArch, and quicker to read than a JSON entry.
ContainerModel withSizes(const std::vector<std::pair<const char *, qint64>> &sizes)
{
    ContainerModel m;
    for (const auto &[arch, size] : sizes) {
        ContainerModelArchSpecific a;
        a.size = size;
        m.archSpecific.emplace_back(QString::fromLatin1(arch), a);
    }
    return m;
}
} // namespace

TEST(ContainerModel, SizeForArch)
{
    const qint64 mb = 1024 * 1024;
    // Sizes are rounded to whole megabytes before they are compared. 10485760 bytes are 10.0 MB
    // and 10905190 about 10.4 MB; both round to 10, so one number is shown and not a range. A half
    // rounds up: 1572864 bytes are exactly 1.5 MB and give 2, one byte less gives 1. A range
    // starts with the smaller size whatever the order of the entries. No match gives an empty
    // text, which differs from "0 MB" for a size of zero.
    const struct {
        const char *label;
        std::vector<std::pair<const char *, qint64>> sizes;
        QStringList archs;
        const char *expected;
    } cases[] = {
        {"10.0 and 10.4 MB", {{"a", 10485760}, {"b", 10905190}}, {"a", "b"}, "10 MB"},
        {"exactly 1.5 MB rounds up", {{"a", 1572864}}, {"a"}, "2 MB"},
        {"just below 1.5 MB", {{"a", 1572863}}, {"a"}, "1 MB"},
        {"range", {{"a", 12 * mb}, {"b", 5 * mb}}, {"a", "b"}, "5 - 12 MB"},
        {"only listed archs count", {{"a", 12 * mb}, {"b", 5 * mb}}, {"b", "zz"}, "5 MB"},
        {"no matching arch", {{"a", 12 * mb}}, {"b"}, ""},
        {"nothing asked", {{"a", 12 * mb}}, {}, ""},
        {"zero bytes", {{"a", 0}}, {"a"}, "0 MB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(withSizes(c.sizes).sizeForArch(c.archs), QString::fromLatin1(c.expected));
    }
}

TEST(ContainerModel, TrueForAnyArchTestsOnlyListedArchitectures)
{
    ContainerModel m = parse(validEntry()); // arm64 public, amd64 public absent
    // Records which architectures reach the predicate, told apart by their sizes. The first call
    // stops at arm64, the second tests amd64 alone and the third tests nothing, so three calls
    // leave just two entries.
    QStringList tested;
    const auto isPublic = [&](const ContainerModelArchSpecific &a) {
        tested << QString::number(a.size);
        // An absent value compares unequal to true, so an architecture that does not say whether
        // it is public counts as not public.
        return a.isPublic == true;
    };
    EXPECT_TRUE(m.trueForAnyArch({"arm64", "amd64"}, isPublic));
    EXPECT_FALSE(m.trueForAnyArch({"amd64"}, isPublic));
    EXPECT_FALSE(m.trueForAnyArch({"riscv"}, isPublic));
    EXPECT_EQ(tested, (QStringList{"1048576", "2097152"}));
}

TEST(OrderedTextSet, KeepsFirstInsertionOrderWithoutDuplicates)
{
    OrderedTextSet s;
    EXPECT_TRUE(s.add("b"));
    EXPECT_TRUE(s.add("a"));
    // A repeated add reports false and leaves "b" in its first place; it does not move to the end.
    EXPECT_FALSE(s.add("b"));
    EXPECT_EQ(s.items(), (QStringList{"b", "a"}));
}
