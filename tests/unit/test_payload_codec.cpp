/*
 * Pins the exact bytes PayloadCodec puts on the wire and the text it reads back from them. Text
 * goes through encode, which turns each UTF-16 unit up to U+00FF into one byte and each higher
 * unit into a lower-case JSON escape, while decode gives one character per byte. JSON values go
 * through compactJson or compactJsonText first, where real numbers take the same forms that
 * numberText gives. The last test chains compactJsonText, encode, decode and a JSON parse, and it
 * is that parse which turns the escapes back into characters.
 */
#include "device/PayloadCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using nlohmann::ordered_json;

namespace {

// The name becomes the suffix of the generated test, so it has to be unique in the list and may
// hold only letters, digits and underscores.
struct EncodeCase {
    const char *name;
    QString text;
    QByteArray bytes;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, TextBecomesWireBytes)
{
    // Comparing hex dumps keeps a mismatch readable when the bytes are control characters or NUL,
    // and equal dumps still mean equal bytes.
    EXPECT_EQ(PayloadCodec::encode(GetParam().text).toHex(' '), GetParam().bytes.toHex(' '));
}

// The explicit lengths matter: without the 1, QByteArray would stop at the NUL and nul_unit would
// expect the same as the empty case. For surrogate_pair, 0x1F600 - 0x10000 is 0xF600; its upper
// ten bits 0x3D give D83D and its lower ten bits 0x200 give DE00, so one character takes twelve
// bytes on the wire.
INSTANTIATE_TEST_SUITE_P(
    Units, EncodeTest,
    ::testing::Values(EncodeCase{"ascii", QStringLiteral("[\"web:1.0\"]"), QByteArray("[\"web:1.0\"]")},
                      EncodeCase{"latin1_is_one_byte", QString(QChar(0xE9)) + QChar(0xFF), QByteArray("\xE9\xFF", 2)},
                      // U+0100 is the first unit that needs an escape: a raw byte pair would hold a quote.
                      EncodeCase{"first_escaped_unit", QString(QChar(0x0100)), QByteArray("\\u0100")},
                      EncodeCase{"g_cedilla_is_no_quote", QString(QChar(0x0122)), QByteArray("\\u0122")},
                      EncodeCase{"cyrillic_is_no_control_character", QString(QChar(0x0414)), QByteArray("\\u0414")},
                      EncodeCase{"euro_between_ascii", QStringLiteral("a") + QChar(0x20AC) + QStringLiteral("b"),
                                 QByteArray("a\\u20acb")},
                      EncodeCase{"cjk", QString(QChar(0x4E2D)), QByteArray("\\u4e2d")},
                      // Outside the BMP: the surrogate pair of escapes JSON uses.
                      EncodeCase{"surrogate_pair", QString::fromUcs4(U"\U0001F600"), QByteArray("\\ud83d\\ude00")},
                      EncodeCase{"nul_unit", QString(QChar(0)), QByteArray("\x00", 1)},
                      EncodeCase{"empty", QString(), QByteArray()}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(PayloadDecode, EveryByteIsOneLatin1Character)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = PayloadCodec::decode(all);
    // A wrong size must stop the test here, because the loop below indexes all 256 positions.
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text.at(b).unicode(), b) << b;
    // UTF-8 input is not interpreted as UTF-8.
    EXPECT_EQ(PayloadCodec::decode(QByteArray("\xC3\xA9", 2)), QString(QChar(0xC3)) + QChar(0xA9));
}

TEST(PayloadDecode, InverseOfEncodeForLatin1Text)
{
    // Each character here is at most U+00FF, and the round trip depends on that: U+4E2D would come
    // back as the six characters of its escape.
    const QString text = QStringLiteral("caf") + QChar(0xE9) + QStringLiteral(" \u00BFqu\u00E9?");
    EXPECT_EQ(PayloadCodec::decode(PayloadCodec::encode(text)), text);
}

struct NumberCase {
    double value;
    const char *text;
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, RealNumbers)
{
    EXPECT_EQ(PayloadCodec::numberText(GetParam().value), GetParam().text);
}

// A real keeps a point or an exponent, so 3.0 can't be mistaken for the integer 3, and negative
// zero keeps its sign. Small values are spelled out down to 0.000001 and switch to an exponent at
// 1e-7; large ones are spelled out at 1e20 and switch at 1e21, with a plus sign. The digits are
// the fewest that read back as the same double, which is why 0.1 + 0.2 needs seventeen of them.
INSTANTIATE_TEST_SUITE_P(Forms, NumberTextTest,
                         ::testing::Values(NumberCase{3.0, "3.0"}, NumberCase{-3.0, "-3.0"}, NumberCase{0.0, "0.0"},
                                           NumberCase{-0.0, "-0.0"}, NumberCase{0.1, "0.1"}, NumberCase{1.5, "1.5"},
                                           NumberCase{123.456, "123.456"}, NumberCase{0.1 + 0.2, "0.30000000000000004"},
                                           NumberCase{0.000001, "0.000001"}, NumberCase{0.0000012, "0.0000012"},
                                           NumberCase{1e-7, "1e-7"}, NumberCase{1.5e-7, "1.5e-7"},
                                           NumberCase{-2.5e-10, "-2.5e-10"},
                                           NumberCase{1e20, "100000000000000000000.0"},
                                           NumberCase{123456789012345680000.0, "123456789012345680000.0"},
                                           NumberCase{1e21, "1e+21"}, NumberCase{1.5e21, "1.5e+21"},
                                           NumberCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                                           NumberCase{5e-324, "5e-324"}));

TEST(NumberText, IntegersStayPlainDecimal)
{
    EXPECT_EQ(PayloadCodec::numberText(ordered_json(42)), "42");
    EXPECT_EQ(PayloadCodec::numberText(ordered_json(-7)), "-7");
    // 2^64 - 1 fits neither a signed 64-bit integer nor a double exactly, so a detour through
    // either would change the digits.
    EXPECT_EQ(PayloadCodec::numberText(ordered_json(std::numeric_limits<std::uint64_t>::max())),
              "18446744073709551615");
    EXPECT_EQ(PayloadCodec::numberText(ordered_json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    // The kind stored in the JSON value decides the form: this one holds a real, so it keeps its
    // ".0" although it is whole.
    EXPECT_EQ(PayloadCodec::numberText(ordered_json(2.0)), "2.0");
}

TEST(CompactJson, KeepsOrderKindsAndNonAscii)
{
    const auto doc = ordered_json::parse(R"({ "user" : "j\u00fcrgen", "pwd": "", "ip": "10.0.0.1",
        "n": [1, 2.0, 1e21, 1e-7, true, null, {}, []], "z": {"b": 1, "a": "\u4e2d\"\\\n"} })");
    EXPECT_EQ(PayloadCodec::compactJson(doc),
              "{\"user\":\"j\xC3\xBCrgen\",\"pwd\":\"\",\"ip\":\"10.0.0.1\","
              "\"n\":[1,2.0,1e+21,1e-7,true,null,{},[]],\"z\":{\"b\":1,\"a\":\"\xE4\xB8\xAD\\\"\\\\\\n\"}}");
    EXPECT_EQ(PayloadCodec::compactJsonText(ordered_json::array({"Stra\u00dfe"})), QStringLiteral("[\"Stra\u00DFe\"]"));
}

TEST(CompactJson, NonFiniteRealsBecomeNull)
{
    // JSON has no spelling for NaN or infinity; writing null in their place keeps the text
    // parsable and the array at two elements.
    ordered_json doc = ordered_json::array({std::nan(""), std::numeric_limits<double>::infinity()});
    EXPECT_EQ(PayloadCodec::compactJson(doc), "[null,null]");
}

TEST(CompactJson, NonAsciiSurvivesTheWireEncoding)
{
    // The install list of a container named with U+4E2D: the JSON text is UTF-16, then wire bytes.
    const QString name = QStringLiteral("app") + QChar(0x4E2D);
    // The JSON library holds strings as UTF-8, hence toStdString. The escape that encode adds
    // afterwards lands inside a JSON string, where it is valid syntax for the same character.
    const QString json =
        PayloadCodec::compactJsonText(ordered_json::array({(name + QStringLiteral(":1.0")).toStdString()}));
    EXPECT_EQ(PayloadCodec::encode(json), QByteArray("[\"app\\u4e2d:1.0\"]"));
}

// What the device does with the bytes: one character per byte, then JSON. Every text comes back whole,
// and the wire holds no byte that could end the string early.
TEST(CompactJson, WirePayloadReadsBackAsTheSameJson)
{
    const std::vector<QString> texts = {
        QString(QChar(0x0122)) + QStringLiteral("irts"),          // 22 01 was a quote
        QStringLiteral("\u0414\u043e\u043c"),                     // 14 04: control characters
        QStringLiteral("caf\u00e9 \u00ff"),                       // one byte each, as before
        QString::fromUcs4(U"smile \U0001F600 \u20ac \u4e2d\"\\"), // beyond the BMP, quote, backslash
    };
    for (const QString &text : texts) {
        ordered_json doc = ordered_json::object();
        doc["user"] = text.toStdString();
        doc["list"] = ordered_json::array({text.toStdString()});
        const QByteArray wire = PayloadCodec::encode(PayloadCodec::compactJsonText(doc));
        // The cast is needed where char is signed: byte 0xE9 would otherwise compare as -23 and
        // fail the lower bound.
        for (const char byte : wire)
            EXPECT_GE(quint8(byte), 0x20) << text.toStdString();
        const QByteArray asRead = PayloadCodec::decode(wire).toUtf8();
        // The final false turns parse exceptions off, so broken text yields a discarded value that
        // the next assertion can report together with the wire bytes.
        const ordered_json back =
            ordered_json::parse(asRead.constData(), asRead.constData() + asRead.size(), nullptr, false);
        ASSERT_FALSE(back.is_discarded()) << wire.toStdString();
        EXPECT_EQ(back, doc) << wire.toStdString();
    }
}

} // namespace
