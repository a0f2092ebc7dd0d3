#include "device/MqttPacket.h"

namespace MqttPacket {

quint16 readUint16(QByteArrayView in, qsizetype at)
{
    return quint16((quint8(in.at(at)) << 8) | quint8(in.at(at + 1)));
}

Frame nextFrame(QByteArrayView stream)
{
    Frame frame;
    if (stream.size() < 2)
        return frame;
    quint32 length = 0;
    qsizetype pos = 1;
    bool complete = false;
    for (int shift = 0; pos < stream.size() && pos <= 4; shift += 7) {
        const quint8 b = quint8(stream.at(pos++));
        length |= quint32(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            complete = true;
            break;
        }
    }
    if (!complete) {
        if (pos > 4)
            frame.status = Frame::Status::Malformed;
        return frame;
    }
    frame.header = quint8(stream.at(0));
    frame.length = length;
    frame.bodyOffset = pos;
    if (stream.size() < pos + qsizetype(length))
        return frame;
    frame.status = Frame::Status::Complete;
    frame.body = stream.sliced(pos, length).toByteArray();
    frame.size = pos + qsizetype(length);
    return frame;
}

PublishHead publishHead(quint8 header, QByteArrayView bodyStart, quint32 bodyLength)
{
    PublishHead head;
    head.qos = (header >> 1) & 0x03;
    if (head.qos == 3) {
        head.status = Frame::Status::Malformed;
        return head;
    }
    if (bodyStart.size() < 2)
        return head;
    const quint16 topicLength = readUint16(bodyStart, 0);
    const qsizetype needed = 2 + topicLength + (head.qos > 0 ? 2 : 0);
    if (qsizetype(bodyLength) < needed) {
        head.status = Frame::Status::Malformed;
        return head;
    }
    if (bodyStart.size() < needed)
        return head;
    head.topic = QString::fromUtf8(bodyStart.sliced(2, topicLength));
    if (head.qos > 0)
        head.packetId = readUint16(bodyStart, 2 + topicLength);
    head.status = Frame::Status::Complete;
    return head;
}

std::optional<Publish> parsePublish(quint8 header, const QByteArray &body)
{
    const PublishHead head = publishHead(header, body, quint32(body.size()));
    if (head.status != Frame::Status::Complete)
        return std::nullopt;
    Publish publish;
    publish.qos = head.qos;
    publish.packetId = head.packetId;
    publish.topic = head.topic;
    const qsizetype pos = 2 + readUint16(body, 0) + (head.qos > 0 ? 2 : 0);
    publish.payload = body.mid(pos);
    return publish;
}

} // namespace MqttPacket
