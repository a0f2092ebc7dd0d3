/*
 * Converts DNS messages between their wire form and the structs of the header, and compares names
 * and records. decode moves one Reader through the header, the questions and the three record
 * sections in order, and a single failed read rejects the whole packet. encode does the reverse
 * with a Writer and returns an empty array as soon as one part cannot be written. The top bit of
 * the class field is split off into a bool on reading and merged back on writing.
 */
#include "discovery/DnsMessage.h"

#include <QStringList>

namespace dns {

namespace {

// The smallest wire sizes of a question and a record; decode multiplies them by the announced
// counts to refuse impossible ones early.
constexpr int MinQuestionSize = 1 + 4; // root name, type, class
constexpr int MinRecordSize = 1 + 10;  // root name, type, class, ttl, rdlength
// A name's labels alone bound the jumps, this only caps the work on hostile input.
constexpr int MaxPointerJumps = 128;

// Folds only A to Z, so bytes of 0x80 and above, such as those of UTF-8 letters, must match
// exactly.
bool labelEqualsCI(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A forward cursor over a packet. It keeps a pointer into the caller's array, which must stay
// alive and unchanged meanwhile. A read that fails returns false and leaves the position where it
// was. Multi-byte numbers are read high byte first.
class Reader {
public:
    explicit Reader(const QByteArray &data)
        : m_data(reinterpret_cast<const quint8 *>(data.constData()))
        , m_size(int(data.size()))
    {}

    int pos() const { return m_pos; }
    int remaining() const { return m_size - m_pos; }
    void seek(int pos) { m_pos = pos; }

    bool u8(quint8 &v)
    {
        if (remaining() < 1)
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool u16(quint16 &v)
    {
        if (remaining() < 2)
            return false;
        v = quint16((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool u32(quint32 &v)
    {
        if (remaining() < 4)
            return false;
        v = (quint32(m_data[m_pos]) << 24) | (quint32(m_data[m_pos + 1]) << 16) | (quint32(m_data[m_pos + 2]) << 8) |
            quint32(m_data[m_pos + 3]);
        m_pos += 4;
        return true;
    }
    bool bytes(int n, QByteArray &out)
    {
        if (n < 0 || remaining() < n)
            return false;
        out = QByteArray(reinterpret_cast<const char *>(m_data + m_pos), n);
        m_pos += n;
        return true;
    }

    // Reads a possibly compressed name; the uncompressed part must end by `end`. Pointers must go
    // strictly before the segment that holds them, which rules out loops.
    bool name(DnsName &out, int end)
    {
        out.labels.clear();
        int pos = m_pos;
        int segmentStart = m_pos;
        int resumeAt = -1;
        int jumps = 0;
        // Starts at 1 for the root byte. Labels reached through pointers count too, so the limit
        // holds for the expanded name, not for the bytes it takes here.
        int length = 1;
        for (;;) {
            if (pos >= end)
                return false;
            const quint8 len = m_data[pos];
            if (len == 0) {
                ++pos;
                break;
            }
            if ((len & 0xC0) == 0xC0) {
                if (pos + 1 >= end)
                    return false;
                // The low six bits of the first byte and all of the second form an offset from the
                // start of the packet: 0xC0 0x0C points to 12, just past the header.
                const int target = ((len & 0x3F) << 8) | m_data[pos + 1];
                if (target >= segmentStart || ++jumps > MaxPointerJumps)
                    return false;
                // Only the first pointer sets where reading goes on afterwards; later ones lie in
                // earlier data.
                if (resumeAt < 0)
                    resumeAt = pos + 2;
                pos = segmentStart = target;
                // Earlier data lies inside the packet; only the first segment is bounded by `end`.
                end = m_size;
                continue;
            }
            if (len & 0xC0)
                return false; // reserved label types
            length += len + 1;
            if (length > MaxNameLength || pos + 1 + len > end)
                return false;
            out.labels.append(QByteArray(reinterpret_cast<const char *>(m_data + pos + 1), len));
            pos += 1 + len;
        }
        m_pos = resumeAt >= 0 ? resumeAt : pos;
        return true;
    }

private:
    const quint8 *m_data;
    int m_size;
    int m_pos = 0;
};

// Reads the owner name and the fixed fields, then the data according to the type. For every type
// the data must fill rdlength exactly, so that the next record starts at the right place.
bool readRecord(Reader &r, ResourceRecord &rr)
{
    quint16 cls = 0, rdlength = 0;
    if (!r.name(rr.name, r.pos() + r.remaining()) || !r.u16(rr.type) || !r.u16(cls) || !r.u32(rr.ttl) ||
        !r.u16(rdlength))
        return false;
    // A class of 0x8001 becomes cacheFlush true and rrClass 1.
    rr.cacheFlush = cls & ClassTopBit;
    rr.rrClass = cls & ~ClassTopBit;
    if (rdlength > r.remaining())
        return false;
    const int rdEnd = r.pos() + rdlength;
    switch (rr.type) {
    case A:
        if (rdlength != 4 || !r.u32(rr.ipv4))
            return false;
        break;
    case PTR:
        // A compressed target ends after its pointer, so the position is compared with rdEnd even
        // when the labels themselves lie elsewhere.
        if (!r.name(rr.target, rdEnd) || r.pos() != rdEnd)
            return false;
        break;
    case SRV:
        if (!r.u16(rr.priority) || !r.u16(rr.weight) || !r.u16(rr.port) || r.pos() > rdEnd ||
            !r.name(rr.target, rdEnd) || r.pos() != rdEnd)
            return false;
        break;
    case TXT:
        // Each string has its own length byte and must end within the record. A zero rdlength
        // gives an empty list, while a single zero byte gives one empty string.
        while (r.pos() < rdEnd) {
            quint8 len = 0;
            QByteArray text;
            if (!r.u8(len) || r.pos() + len > rdEnd || !r.bytes(len, text))
                return false;
            rr.texts.append(text);
        }
        break;
    default:
        // Kept as raw bytes; a compression pointer inside them is not resolved and would refer to
        // the packet it came from.
        if (!r.bytes(rdlength, rr.rdata))
            return false;
        break;
    }
    return true;
}

// Appends fields in network byte order. A false return can leave a half-written name or record in
// the buffer, so the caller has to discard the whole output, as encode does.
class Writer {
public:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v >> 8));
        u8(quint8(v));
    }
    void u32(quint32 v)
    {
        u16(quint16(v >> 16));
        u16(quint16(v));
    }
    bool name(const DnsName &n)
    {
        if (!n.isValid())
            return false;
        for (const QByteArray &label : n.labels) {
            u8(quint8(label.size()));
            m_out.append(label);
        }
        u8(0);
        return true;
    }
    bool record(const ResourceRecord &rr)
    {
        // The top bit of the class belongs to cacheFlush; a class that already has it set could
        // not be told from a flushed one after decoding.
        if (!name(rr.name) || rr.rrClass & ClassTopBit)
            return false;
        u16(rr.type);
        u16(quint16(rr.rrClass | (rr.cacheFlush ? ClassTopBit : 0)));
        u32(rr.ttl);
        // The data length is known only after the data is written, so two zero bytes hold its
        // place and are overwritten at the end.
        const qsizetype lengthAt = m_out.size();
        u16(0);
        switch (rr.type) {
        case A:
            u32(rr.ipv4);
            break;
        case PTR:
            if (!name(rr.target))
                return false;
            break;
        case SRV:
            u16(rr.priority);
            u16(rr.weight);
            u16(rr.port);
            if (!name(rr.target))
                return false;
            break;
        case TXT:
            for (const QByteArray &text : rr.texts) {
                // The length of a string is a single byte.
                if (text.size() > 255)
                    return false;
                u8(quint8(text.size()));
                m_out.append(text);
            }
            break;
        default:
            m_out.append(rr.rdata);
            break;
        }
        const qsizetype rdlength = m_out.size() - lengthAt - 2;
        if (rdlength > 0xFFFF)
            return false;
        m_out[lengthAt] = char(rdlength >> 8);
        m_out[lengthAt + 1] = char(rdlength);
        return true;
    }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

} // namespace

// Does no checking: "a..b" yields an empty label, which isValid later refuses. An empty string or
// a lone dot gives the root name without labels. A dot cannot be escaped, so a label containing
// one has to be put into labels directly.
DnsName DnsName::fromString(const QString &dotted)
{
    DnsName n;
    QString s = dotted;
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s.isEmpty())
        return n;
    for (const QString &label : s.split(QLatin1Char('.')))
        n.labels.append(label.toUtf8());
    return n;
}

// A dot inside a label looks like a separator here, so fromString need not restore the same labels
// from the result.
QString DnsName::toString() const
{
    QStringList parts;
    for (const QByteArray &label : labels)
        parts.append(QString::fromUtf8(label));
    return parts.join(QLatin1Char('.'));
}

int DnsName::wireLength() const
{
    // One byte for the root plus a length byte per label: "a.local" takes 1 + 2 + 6 = 9.
    int length = 1;
    for (const QByteArray &label : labels)
        length += int(label.size()) + 1;
    return length;
}

bool DnsName::isValid() const
{
    for (const QByteArray &label : labels)
        if (label.isEmpty() || label.size() > MaxLabelLength)
            return false;
    return wireLength() <= MaxNameLength;
}

bool DnsName::operator==(const DnsName &other) const
{
    if (labels.size() != other.labels.size())
        return false;
    for (qsizetype i = 0; i < labels.size(); ++i)
        if (!labelEqualsCI(labels[i], other.labels[i]))
            return false;
    return true;
}

QString ResourceRecord::addressText() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ipv4 >> 24)
        .arg((ipv4 >> 16) & 0xFF)
        .arg((ipv4 >> 8) & 0xFF)
        .arg(ipv4 & 0xFF);
}

bool ResourceRecord::sameRecord(const ResourceRecord &o) const
{
    if (type != o.type || rrClass != o.rrClass || name != o.name)
        return false;
    // Only the fields that belong to the type are compared. Targets match without regard to ASCII
    // case, while texts must have the same bytes in the same order.
    switch (type) {
    case A:
        return ipv4 == o.ipv4;
    case PTR:
        return target == o.target;
    case SRV:
        return target == o.target && priority == o.priority && weight == o.weight && port == o.port;
    case TXT:
        return texts == o.texts;
    default:
        return rdata == o.rdata;
    }
}

QByteArray DnsMessage::encode() const
{
    // Each section's count is a 16-bit field, so a longer list would be cut to a wrong count.
    if (questions.size() > 0xFFFF || answers.size() > 0xFFFF || authorities.size() > 0xFFFF ||
        additionals.size() > 0xFFFF)
        return {};
    Writer w;
    w.u16(id);
    w.u16(flags);
    w.u16(quint16(questions.size()));
    w.u16(quint16(answers.size()));
    w.u16(quint16(authorities.size()));
    w.u16(quint16(additionals.size()));
    for (const DnsQuestion &q : questions) {
        if (!w.name(q.name) || q.rrClass & ClassTopBit)
            return {};
        w.u16(q.type);
        w.u16(quint16(q.rrClass | (q.unicastResponse ? ClassTopBit : 0)));
    }
    for (const auto *section : {&answers, &authorities, &additionals})
        for (const ResourceRecord &rr : *section)
            if (!w.record(rr))
                return {};
    return w.take();
}

std::optional<DnsMessage> DnsMessage::decode(const QByteArray &packet)
{
    Reader r(packet);
    DnsMessage m;
    quint16 qd = 0, an = 0, ns = 0, ar = 0;
    if (!r.u16(m.id) || !r.u16(m.flags) || !r.u16(qd) || !r.u16(an) || !r.u16(ns) || !r.u16(ar))
        return std::nullopt;
    // Counts that cannot fit the packet are refused before any work is done for them.
    if (qint64(qd) * MinQuestionSize + (qint64(an) + ns + ar) * MinRecordSize > r.remaining())
        return std::nullopt;
    for (int i = 0; i < qd; ++i) {
        DnsQuestion q;
        quint16 cls = 0;
        // The limit passed is the end of the packet, as a question has no length field of its own.
        if (!r.name(q.name, r.pos() + r.remaining()) || !r.u16(q.type) || !r.u16(cls))
            return std::nullopt;
        q.unicastResponse = cls & ClassTopBit;
        q.rrClass = cls & ~ClassTopBit;
        m.questions.append(q);
    }
    // The sections in wire order, each with its count from the header. Bytes after the last record
    // are not looked at.
    const std::pair<QList<ResourceRecord> *, int> sections[] = {
        {&m.answers, an}, {&m.authorities, ns}, {&m.additionals, ar}};
    for (const auto &[list, count] : sections) {
        for (int i = 0; i < count; ++i) {
            ResourceRecord rr;
            if (!readRecord(r, rr))
                return std::nullopt;
            list->append(rr);
        }
    }
    return m;
}

DnsMessage DnsMessage::query(const DnsName &name, quint16 type)
{
    DnsMessage m;
    // The id and flags stay 0, which makes this a standard query, and the false leaves the
    // unicast-response bit clear.
    m.questions.append(DnsQuestion{name, type, ClassIN, false});
    return m;
}

} // namespace dns
