#pragma once

#include <QByteArray>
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
    // The announced remaining length, as soon as its field is complete (also while Incomplete), so
    // the reader can refuse a packet too large to buffer before its body arrives.
    quint32 length = 0;
};

// The first packet of `stream`: Incomplete while more bytes are needed, Malformed when the
// remaining-length field is longer than its four bytes.
Frame nextFrame(const QByteArray &stream);

struct Publish {
    int qos = 0;
    quint16 packetId = 0; // QoS 1 and 2 only
    QString topic;
    QByteArray payload;
};

// The fields of a PUBLISH packet; nothing when the packet is malformed.
std::optional<Publish> parsePublish(quint8 header, const QByteArray &body);

quint16 readUint16(const QByteArray &in, qsizetype at);

} // namespace MqttPacket
