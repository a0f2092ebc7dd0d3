#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// DNS wire format as multicast DNS uses it (RFC 1035, RFC 6762). Decoding never trusts the packet:
// every length is checked and name compression may only point backwards, so a malformed packet is
// rejected as a whole.
namespace dns {

enum RecordType : quint16 { A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33, ANY = 255 };
constexpr quint16 ClassIN = 1;
// Top bit of the class: "cache flush" in records, "unicast response wanted" in questions.
constexpr quint16 ClassTopBit = 0x8000;
constexpr int MaxNameLength = 255; // wire length, root byte included
constexpr int MaxLabelLength = 63;

// A domain name as its labels; labels are raw bytes and compare ASCII case-insensitively.
struct DnsName {
    QList<QByteArray> labels;

    // Splits at dots; a trailing dot is ignored.
    static DnsName fromString(const QString &dotted);
    // Labels as UTF-8 joined with dots, without the trailing dot.
    QString toString() const;
    // Every label 1..63 bytes and the encoded name at most 255 bytes.
    bool isValid() const;
    int wireLength() const;
    bool operator==(const DnsName &other) const;
    bool operator!=(const DnsName &other) const { return !(*this == other); }
};

struct DnsQuestion {
    DnsName name;
    quint16 type = 0;
    quint16 rrClass = ClassIN;
    bool unicastResponse = false;

    bool operator==(const DnsQuestion &o) const = default;
};

struct ResourceRecord {
    DnsName name;
    quint16 type = 0;
    quint16 rrClass = ClassIN;
    bool cacheFlush = false;
    quint32 ttl = 120;

    DnsName target;          // PTR, SRV
    quint16 priority = 0;    // SRV
    quint16 weight = 0;      // SRV
    quint16 port = 0;        // SRV
    QList<QByteArray> texts; // TXT character strings
    quint32 ipv4 = 0;        // A, host order
    QByteArray rdata;        // other types, as received

    // Dotted form of an A record's address.
    QString addressText() const;
    // Same owner, type, class and data (TTL and cache-flush ignored).
    bool sameRecord(const ResourceRecord &o) const;
};

struct DnsMessage {
    quint16 id = 0;
    quint16 flags = 0;
    QList<DnsQuestion> questions;
    QList<ResourceRecord> answers;
    QList<ResourceRecord> authorities;
    QList<ResourceRecord> additionals;

    static constexpr quint16 ResponseFlag = 0x8000;
    static constexpr quint16 AuthoritativeFlag = 0x0400;

    bool isResponse() const { return flags & ResponseFlag; }
    int opcode() const { return (flags >> 11) & 0xF; }
    int rcode() const { return flags & 0xF; }

    // Uncompressed encoding; empty when a name is invalid or a field does not fit its wire size.
    QByteArray encode() const;
    // nullopt for anything malformed.
    static std::optional<DnsMessage> decode(const QByteArray &packet);

    static DnsMessage query(const DnsName &name, quint16 type);
};

} // namespace dns
