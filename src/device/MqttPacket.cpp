/*
 * Cuts the first MQTT packet off the front of a byte stream and takes the body of a PUBLISH apart.
 * nextFrame leaves the stream as it is and reports in size how many bytes the packet took; its
 * header byte and body are what parsePublish expects.
 */
#include "device/MqttPacket.h"

namespace MqttPacket {

quint16 readUint16(const QByteArray &in, qsizetype at)
{
    return quint16((quint8(in.at(at)) << 8) | quint8(in.at(at + 1)));
}

Frame nextFrame(const QByteArray &stream)
{
    Frame frame;
    if (stream.size() < 2)
        return frame;
    quint32 length = 0;
    qsizetype pos = 1;
    bool complete = false;
    // Each byte adds seven bits, lowest group first: 0xC1 0x02 gives 0x41 + (2 << 7) = 321.
    for (int shift = 0; pos < stream.size() && pos <= 4; shift += 7) {
        const quint8 b = quint8(stream.at(pos++));
        length |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            complete = true;
            break;
        }
    }
    if (!complete) {
        // pos passes 4 only when all four length bytes had the continuation bit set; a shorter run
        // just needs more bytes.
        if (pos > 4)
            frame.status = Frame::Status::Malformed;
        return frame;
    }
    frame.length = length;
    if (stream.size() < pos + qsizetype(length))
        return frame;
    frame.status = Frame::Status::Complete;
    frame.header = quint8(stream.at(0));
    frame.body = stream.mid(pos, length);
    frame.size = pos + qsizetype(length);
    return frame;
}

std::optional<Publish> parsePublish(quint8 header, const QByteArray &body)
{
    Publish publish;
    publish.qos = (header >> 1) & 0x03;
    if (publish.qos == 3 || body.size() < 2)
        return std::nullopt;
    const quint16 topicLength = readUint16(body, 0);
    qsizetype pos = 2 + topicLength;
    if (body.size() < pos + (publish.qos > 0 ? 2 : 0))
        return std::nullopt;
    publish.topic = QString::fromUtf8(body.mid(2, topicLength));
    if (publish.qos > 0) {
        publish.packetId = readUint16(body, pos);
        pos += 2;
    }
    publish.payload = body.mid(pos);
    return publish;
}

} // namespace MqttPacket
