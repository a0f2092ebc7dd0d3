/*
 * Tests the DNS packet codec and the rules that service discovery applies to decoded names and
 * texts. Hand-built packets come from small byte helpers that do not check what they are given, so
 * broken packets can be made as easily as good ones. Decoding must accept a packet as a whole or
 * give nothing; encoding gives an empty array for names that break the length rules. Round trips,
 * cut-off packets, a response from python zeroconf and single-byte changes check that the two
 * directions agree.
 */
#include "config/ConfigModel.h"
#include "discovery/DnsMessage.h"
#include "discovery/ServiceDiscovery.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace dns;

namespace {

// Big-endian, as DNS puts numbers on the wire: 0x8400 becomes 84 00.
QByteArray u16(quint16 v)
{
    QByteArray out;
    out.append(char(v >> 8)).append(char(v & 0xFF));
    return out;
}

QByteArray u32(quint32 v)
{
    // High half first: 0x0A000001 becomes 0A 00 00 01, the address 10.0.0.1.
    return u16(quint16(v >> 16)) + u16(quint16(v));
}

// Six 16-bit fields make 12 bytes, so the first name after it starts at offset 12, the target of
// several pointers below. The counts are written unchecked and need not match what follows. The
// default flags mark an authoritative response.
QByteArray header(quint16 qd, quint16 an, quint16 ns = 0, quint16 ar = 0, quint16 flags = 0x8400)
{
    return u16(0) + u16(flags) + u16(qd) + u16(an) + u16(ns) + u16(ar);
}

QByteArray name(const QList<QByteArray> &labels)
{
    QByteArray out;
    // A length byte, then the label. No limit is checked here, which lets callers build names that
    // are too long.
    for (const QByteArray &l : labels)
        out += char(l.size()) + l;
    // The zero-length root label ends the name.
    return out + '\0';
}

QByteArray pointer(int offset)
{
    // The two top bits mark a compression pointer and the other 14 hold an offset from the start
    // of the packet: 12 gives C0 0C.
    return u16(quint16(0xC000 | offset));
}

// Type, class IN, TTL 120 and the data with its length.
QByteArray rrTail(quint16 type, const QByteArray &rdata)
{
    // The length is taken from the data, so cases that need a false one write these fields by
    // hand.
    return u16(type) + u16(1) + u32(120) + u16(quint16(rdata.size())) + rdata;
}

const QByteArray serviceName = name({"_device_info", "_tcp", "local"});

struct Malformed {
    const char *what;
    QByteArray packet;
};

std::vector<Malformed> malformedPackets()
{
    const QByteArray label63(63, 'x');
    // Each label takes 61 bytes with its length byte, and 4 x 61 + 1 = 245. The 10-byte label adds
    // 11 more, which gives 256, one too many.
    const QByteArray label60(60, 'y');
    // 4 labels of 60 bytes: 245 bytes on the wire, so one more 10-byte label goes past 255.
    const QByteArray longName = name({label60, label60, label60, label60});
    // A good record to place before a broken one, to show that decoding does not return a partial
    // result.
    const QByteArray validA = name({"a", "local"}) + rrTail(A, u32(0x0A000001));
    // Some cases isolate a single rule. The forward pointer aims at 12 + 2 + 14 = 28, where a
    // readable name starts, so its direction alone makes it invalid. The SRV record with a target
    // has 8 bytes of data, 6 fixed and 2 for the name, while the whole name lies in the packet; a
    // name must end inside its record. In the last case the broken record has type 99, so lengths
    // are checked for unknown types as well.
    return {
        {"empty", QByteArray()},
        {"truncated header", QByteArray::fromHex("0000840000")},
        {"question announced, none present", header(1, 0)},
        {"label past the end", header(0, 1) +
                                   "\x32"
                                   "abc" +
                                   QByteArray(10, '\0')},
        {"name without its terminating zero", header(1, 0) + "\x03"
                                                             "abc"
                                                             "\x03"
                                                             "def"},
        {"pointer to itself", header(0, 1) + pointer(12) + rrTail(A, u32(1))},
        {"pointer back into its own name", header(0, 1) +
                                               "\x01"
                                               "a" +
                                               pointer(12) + rrTail(A, u32(1))},
        {"pointer forward", header(0, 1) + pointer(28) + rrTail(A, u32(1)) + name({"later"})},
        {"pointer out of range", header(0, 1) + pointer(0x3FFF) + rrTail(A, u32(1))},
        {"pointer cut in half", header(1, 0) + "\x03"
                                               "abc"
                                               "\xC0"},
        {"reserved label type 01", header(0, 1) + "\x41" + QByteArray(70, 'a') + rrTail(A, u32(1))},
        {"reserved label type 10", header(0, 1) +
                                       "\x81"
                                       "a" +
                                       rrTail(A, u32(1))},
        {"name of 321 bytes", header(0, 1) + name({label63, label63, label63, label63, label63}) + rrTail(A, u32(1))},
        {"name over 255 bytes through a pointer",
         header(0, 2) + longName + rrTail(A, u32(1)) + "\x0a" + QByteArray(10, 'z') + pointer(12) + rrTail(A, u32(2))},
        {"question count far beyond the packet", header(0xFFFF, 0) + serviceName + u16(PTR) + u16(1)},
        {"record counts far beyond the packet", header(0, 0xFFFF, 0xFFFF, 0xFFFF) + QByteArray(40, '\0')},
        {"record data longer than the packet", header(0, 1) + name({"a"}) + u16(A) + u16(1) + u32(1) + u16(400) + "xx"},
        {"A with 3 bytes", header(0, 1) + name({"a"}) + rrTail(A, "\x0a\x00\x01")},
        {"A with 5 bytes", header(0, 1) + name({"a"}) + rrTail(A, QByteArray("\x0a\x00\x00\x01\x02", 5))},
        {"SRV shorter than its fixed part", header(0, 1) + name({"s"}) + rrTail(SRV, "\x00\x00\x00")},
        {"SRV target past its data", header(0, 1) + name({"s"}) + u16(SRV) + u16(1) + u32(1) + u16(8) + u16(0) +
                                         u16(0) + u16(80) + name({"host", "local"})},
        {"PTR with bytes after its name", header(0, 1) + serviceName + rrTail(PTR, name({"x"}) + "!")},
        {"PTR target pointing past the packet", header(0, 1) + serviceName + rrTail(PTR, pointer(60))},
        {"TXT string past its data", header(0, 1) + name({"t"}) +
                                         rrTail(TXT, "\x05"
                                                     "ab")},
        {"valid records, then a broken one",
         header(0, 2, 0, 1) + validA + validA + name({"z"}) + u16(99) + u16(1) + u32(1) + u16(50) + "short"},
    };
}

// A message with all three record sections filled and the types PTR, SRV, TXT, A and AAAA. The
// names link up as in a discovery answer: the PTR target names the SRV and TXT records, and the
// SRV target names the addresses.
DnsMessage sampleMessage()
{
    DnsMessage m;
    m.id = 0x1234;
    m.flags = DnsMessage::ResponseFlag | DnsMessage::AuthoritativeFlag;
    m.questions.append({DnsName::fromString("_device_info._tcp.local"), PTR, ClassIN, true});

    ResourceRecord ptr;
    // fromString takes names with or without the closing dot.
    ptr.name = DnsName::fromString("_device_info._tcp.local.");
    ptr.type = PTR;
    ptr.ttl = 4500;
    ptr.target = DnsName::fromString("Kitchen Unit._device_info._tcp.local");

    ResourceRecord srv;
    srv.name = ptr.target;
    srv.type = SRV;
    srv.cacheFlush = true;
    srv.priority = 1;
    srv.weight = 2;
    srv.port = 1883;
    srv.target = DnsName::fromString("kitchen.local");

    ResourceRecord txt;
    txt.name = ptr.target;
    txt.type = TXT;
    // Edge values for TXT: an empty string, the longest one that a single length byte can
    // describe, and raw bytes whose explicit size keeps the leading zero.
    txt.texts = {"tarsic.orvale", "", QByteArray(255, 'v'), QByteArray("\x00\xff", 2)};

    ResourceRecord a;
    a.name = srv.target;
    a.type = A;
    // Zero must come back as zero and not as a default.
    a.ttl = 0;
    a.ipv4 = 0xC0A80A14;

    ResourceRecord aaaa;
    aaaa.name = srv.target;
    aaaa.type = AAAA;
    // The address is given through rdata as 16 raw bytes, not through a numeric field as for A.
    aaaa.rdata = QByteArray::fromHex("fe800000000000000000000000000001");

    m.answers = {ptr};
    m.authorities = {srv};
    m.additionals = {txt, a, aaaa};
    return m;
}

void expectSameRecords(const QList<ResourceRecord> &got, const QList<ResourceRecord> &want)
{
    // Ends this helper on a size mismatch, so the loop does not read past the end of want. The
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i].sameRecord(want[i])) << "record " << i;
        // Compared separately, so a lost ttl or flag shows up whatever sameRecord takes into
        // account.
        EXPECT_EQ(got[i].ttl, want[i].ttl);
        EXPECT_EQ(got[i].cacheFlush, want[i].cacheFlush);
    }
}

} // namespace

TEST(DnsMessage, MalformedPacketsAreRejected)
{
    for (const Malformed &m : malformedPackets())
        EXPECT_FALSE(DnsMessage::decode(m.packet).has_value()) << m.what;
}

TEST(DnsMessage, RoundTrip)
{
    const DnsMessage m = sampleMessage();
    const QByteArray wire = m.encode();
    // An empty result means that encoding failed.
    ASSERT_FALSE(wire.isEmpty());
    const auto back = DnsMessage::decode(wire);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->id, m.id);
    EXPECT_EQ(back->flags, m.flags);
    EXPECT_TRUE(back->isResponse());
    EXPECT_EQ(back->questions, m.questions);
    expectSameRecords(back->answers, m.answers);
    expectSameRecords(back->authorities, m.authorities);
    expectSameRecords(back->additionals, m.additionals);
    EXPECT_EQ(back->answers[0].target.toString(), "Kitchen Unit._device_info._tcp.local");
    EXPECT_EQ(back->additionals[1].addressText(), "192.168.10.20");

    // Every proper prefix misses something the header promised.
    for (qsizetype n = 0; n < wire.size(); ++n)
        ASSERT_FALSE(DnsMessage::decode(wire.left(n)).has_value()) << "prefix of " << n << " bytes";
}

TEST(DnsMessage, NamesAtTheLengthLimit)
{
    // 3 x 64 + 62 + 1 = 255 bytes on the wire.
    DnsName longest{{QByteArray(63, 'a'), QByteArray(63, 'b'), QByteArray(63, 'c'), QByteArray(61, 'd')}};
    ASSERT_EQ(longest.wireLength(), 255);
    EXPECT_TRUE(longest.isValid());
    // The limit itself is allowed, so a name of 255 bytes must pass both ways.
    const auto decoded = DnsMessage::decode(DnsMessage::query(longest, A).encode());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->questions[0].name, longest);

    DnsName tooLong = longest;
    // The label is now 62 bytes, still under the limit of 63, so the total of 256 alone makes the
    // name invalid.
    tooLong.labels.last().append('e');
    EXPECT_FALSE(tooLong.isValid());
    EXPECT_TRUE(DnsMessage::query(tooLong, A).encode().isEmpty());
    // One byte over the label limit, although the total is short.
    EXPECT_TRUE(DnsMessage::query(DnsName{{QByteArray(64, 'x')}}, A).encode().isEmpty());
    // An empty label inside a name would read as its end.
    EXPECT_TRUE(DnsMessage::query(DnsName{{"a", "", "b"}}, A).encode().isEmpty());
}

TEST(DnsMessage, CompressedPointerChains)
{
    // "host.local" at 12, then "box" + pointer to it, then a pointer to "box.host.local".
    const QByteArray packet = header(0, 3) + name({"host", "local"}) + rrTail(A, u32(0x0A000001)) // 12..
                              + "\x03"
                                "box" +
                              pointer(12) + rrTail(PTR, pointer(12)) // 38..
                              + pointer(38) + rrTail(SRV, u16(0) + u16(0) + u16(22) + pointer(38));
    // The first record takes 12 + 14 bytes, so the second starts at 12 + 26 = 38. Decoding the
    // third name takes two jumps: 38 gives box, and the pointer there leads on to host.local at
    // 12. Pointers inside PTR and SRV data also count from the start of the packet, not of the
    // record.
    const auto m = DnsMessage::decode(packet);
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(m->answers.size(), 3);
    EXPECT_EQ(m->answers[1].name.toString(), "box.host.local");
    EXPECT_EQ(m->answers[1].target.toString(), "host.local");
    EXPECT_EQ(m->answers[2].name.toString(), "box.host.local");
    EXPECT_EQ(m->answers[2].target.toString(), "box.host.local");
    EXPECT_EQ(m->answers[2].port, 22);
}

// A response as python3-zeroconf builds it, with its own name compression.
TEST(DnsMessage, DecodesZeroconfResponse)
{
    // Needs python3 with the zeroconf package on the machine. An independent encoder shows that
    // decoding copes with packets other than those made here.
    QProcess py;
    py.start("/usr/bin/python3", {"-c", R"(
import socket, sys
from zeroconf import DNSOutgoing, DNSPointer, DNSService, DNSText, DNSAddress, const
S = "_device_info._tcp.local."
I = "dev-alpha." + S
U = const._CLASS_IN | const._CLASS_UNIQUE
out = DNSOutgoing(const._FLAGS_QR_RESPONSE | const._FLAGS_AA)
out.add_answer_at_time(DNSPointer(S, const._TYPE_PTR, const._CLASS_IN, 4500, I), 0)
out.add_additional_answer(DNSService(I, const._TYPE_SRV, U, 120, 0, 0, 1883, "dev-alpha.local."))
out.add_additional_answer(DNSText(I, const._TYPE_TXT, U, 4500, b"\x0dtarsic.orvale\x03a=1"))
for a in ("10.0.0.7", "10.0.0.8"):
    out.add_additional_answer(DNSAddress("dev-alpha.local.", const._TYPE_A, U, 120, socket.inet_aton(a)))
sys.stdout.buffer.write(out.packets()[0])
)"});
    ASSERT_TRUE(py.waitForFinished(30000));
    // Prints the script's error output, so a missing package shows up as the cause.
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QByteArray packet = py.readAllStandardOutput();

    const auto m = DnsMessage::decode(packet);
    ASSERT_TRUE(m.has_value());
    // One PTR answer; the SRV, the TXT and the two addresses follow as additional records in the
    // order the script added them.
    ASSERT_EQ(m->answers.size(), 1);
    ASSERT_EQ(m->additionals.size(), 4);
    EXPECT_EQ(m->answers[0].target.toString(), "dev-alpha._device_info._tcp.local");
    EXPECT_EQ(m->additionals[0].type, SRV);
    // _CLASS_UNIQUE in the script sets the top bit of the class, which decodes as cacheFlush.
    EXPECT_TRUE(m->additionals[0].cacheFlush);
    EXPECT_EQ(m->additionals[0].port, 1883);
    EXPECT_EQ(m->additionals[0].target.toString(), "dev-alpha.local");
    // 0x0d = 13 is the length of tarsic.orvale and 0x03 that of a=1; the length bytes do not
    // become part of the texts.
    EXPECT_EQ(m->additionals[1].texts, (QList<QByteArray>{"tarsic.orvale", "a=1"}));
    EXPECT_EQ(m->additionals[2].addressText(), "10.0.0.7");
    EXPECT_EQ(m->additionals[3].addressText(), "10.0.0.8");

    // Any single corrupted byte gives either a rejection or a message that survives a round trip.
    for (qsizetype i = 0; i < packet.size(); ++i) {
        // Several values sit at the borders of the length byte: 0x3F is the longest label, 0x40
        // the first reserved type and 0xC0 the start of a pointer.
        for (int v : {0x00, 0x01, 0x3F, 0x40, 0xC0, 0xFF}) {
            QByteArray bad = packet;
            bad[i] = char(v);
            const auto decoded = DnsMessage::decode(bad);
            if (!decoded)
                continue;
            // Decoding must not accept what encoding refuses, such as a name over the limit.
            const QByteArray again = decoded->encode();
            ASSERT_FALSE(again.isEmpty()) << "byte " << i << " = " << v;
            const auto twice = DnsMessage::decode(again);
            ASSERT_TRUE(twice.has_value()) << "byte " << i << " = " << v;
            EXPECT_EQ(twice->questions, decoded->questions);
            expectSameRecords(twice->answers, decoded->answers);
            expectSameRecords(twice->authorities, decoded->authorities);
            expectSameRecords(twice->additionals, decoded->additionals);
        }
    }
}

TEST(DnsName, TextFormAndCaseInsensitiveEquality)
{
    const DnsName n = DnsName::fromString("Dev-Alpha._Device_Info._TCP.local.");
    EXPECT_EQ(n.labels.size(), 4);
    // The closing dot goes, the case stays.
    EXPECT_EQ(n.toString(), "Dev-Alpha._Device_Info._TCP.local");
    EXPECT_EQ(n, DnsName::fromString("dev-alpha._device_info._tcp.LOCAL"));
    EXPECT_NE(n, DnsName::fromString("dev-alpha._device_info._tcp"));
    EXPECT_NE(DnsName::fromString("caf\u00e9.local"), DnsName::fromString("CAF\u00c9.local")); // only ASCII folds
}

TEST(DiscoveryRules, EntryNameDropsTheServiceType)
{
    const std::pair<const char *, const char *> cases[] = {
        {"dev-alpha._device_info._tcp.local", "dev-alpha"},
        {"Kitchen Unit._device_info._tcp.local", "Kitchen Unit"},
        {"x._DEVICE_INFO._tcp.local", "x"},
        {"odd._device_info._tcp.local._device_info._tcp.local", "odd"},
    };
    // The name ends at the first service type, matched without regard to case, so the doubled
    // suffix still gives odd.
    for (const auto &[instance, expected] : cases)
        EXPECT_EQ(DiscoveryRun::entryName(DnsName::fromString(instance)), expected) << instance;
}

TEST(DiscoveryRules, MarkerMustStartTheJoinedText)
{
    // The strings are joined with something between them: tarsic.orv and ale do not combine into
    // the marker, and an empty first string keeps it from standing at the start. Case counts, and
    // more text may follow the marker.
    const std::pair<QList<QByteArray>, bool> cases[] = {
        {{"tarsic.orvale"}, true},
        {{"tarsic.orvale.gen2"}, true},
        {{"tarsic.orvale", "serial=42"}, true},
        {{"model=tarsic.orvale"}, false},
        {{"", "tarsic.orvale"}, false},
        {{"tarsic.orv", "ale"}, false},
        {{"Tarsic.Orvale"}, false},
        {{}, false},
    };
    for (const auto &[texts, expected] : cases)
        EXPECT_EQ(DiscoveryRun::hasMarker(texts), expected) << texts.join('|').toStdString();
}

TEST(DiscoveryRules, NoDiscoveryInLocalMode)
{
    // Put back at the end because other tests share this global; EXPECT, unlike ASSERT, lets the
    // test reach that line after a failure.
    const bool was = appConfig.isLocal;
    appConfig.isLocal = true;
    EXPECT_EQ(serviceDiscovery(), nullptr);
    appConfig.isLocal = was;
}
