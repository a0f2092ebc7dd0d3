#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

// Reading MQTT 3.1.1 packets from the broker's byte stream, apart from the socket so that every
// byte a peer can send is checked in one place (and fuzzed there).
namespace MqttPacket {

struct Frame {
    enum class Status { Incomplete, Complete, Malformed };
    Status status = Status::Incomplete;
    quint8 header = 0;
    QByteArray body;
    qsizetype size = 0; // bytes of the stream the packet takes, header included
    // The announced remaining length and where the body starts, as soon as the length field is
    // complete (also while Incomplete), so the reader can pass over a packet too large to buffer
    // before its body arrives.
    quint32 length = 0;
    qsizetype bodyOffset = 0;
};

// The first packet of `stream`: Incomplete while more bytes are needed, Malformed when the
// remaining-length field is longer than its four bytes.
Frame nextFrame(QByteArrayView stream);

struct Publish {
    int qos = 0;
    quint16 packetId = 0; // QoS 1 and 2 only
    QString topic;
    QByteArray payload;
};

// The fields of a PUBLISH packet; nothing when the packet is malformed.
std::optional<Publish> parsePublish(quint8 header, const QByteArray &body);

// The topic, QoS and packet id of a PUBLISH from the first bytes of its body (the payload stays
// unread, so a packet too large to keep can still be acknowledged). Incomplete while `bodyStart`
// is too short for them, Malformed for a QoS of 3 or a body too short for its own fields.
struct PublishHead {
    Frame::Status status = Frame::Status::Incomplete;
    int qos = 0;
    quint16 packetId = 0;
    QString topic;
};
PublishHead publishHead(quint8 header, QByteArrayView bodyStart, quint32 bodyLength);

quint16 readUint16(QByteArrayView in, qsizetype at);

} // namespace MqttPacket
