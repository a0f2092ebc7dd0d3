// The broker's byte stream as the client reads it: packet framing, then each packet's fields.
#include "FuzzSupport.h"

#include "device/MqttPacket.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray stream = fuzz::bytes(data, size);
    while (stream.size() >= 2) {
        const MqttPacket::Frame frame = MqttPacket::nextFrame(stream);
        if (frame.status == MqttPacket::Frame::Status::Incomplete && frame.bodyOffset > 0) {
            // What the reader takes from a packet too long to keep: its head only.
            if (frame.bodyOffset > stream.size())
                std::abort();
            const auto head =
                MqttPacket::publishHead(frame.header, QByteArrayView(stream).sliced(frame.bodyOffset), frame.length);
            if (head.status == MqttPacket::Frame::Status::Complete && (head.qos < 0 || head.qos > 2))
                std::abort();
        }
        if (frame.status != MqttPacket::Frame::Status::Complete)
            break;
        if (frame.size < 2 || frame.size > stream.size() || frame.body.size() != qsizetype(frame.length) ||
            frame.body.size() > frame.size)
            std::abort();
        stream.remove(0, frame.size);
        const int type = frame.header >> 4;
        if (type == 3) {
            const auto publish = MqttPacket::parsePublish(frame.header, frame.body);
            if (publish && (publish->qos < 0 || publish->qos > 2 || publish->payload.size() > frame.body.size()))
                std::abort();
        } else if (frame.body.size() >= 2) {
            (void)MqttPacket::readUint16(frame.body, 0);
        }
    }
    return 0;
}
