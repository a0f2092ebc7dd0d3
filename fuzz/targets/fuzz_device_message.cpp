// A message on one of the device's topics (the broker has no credentials: any host may publish),
// decoded as the link decodes it, stored, and then read back the way the screens read it.
#include "FuzzSupport.h"

#include "device/PayloadCodec.h"
#include "state/DeviceState.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // "topic\npayload", the topic as UTF-8 (MQTT topics are), the payload as raw bytes.
    const auto [topic, payload] = fuzz::splitAt(fuzz::bytes(data, size), '\n');
    DeviceState state;
    const DeviceState::MessageOutcome outcome =
        state.handleMessage(QString::fromUtf8(topic), PayloadCodec::decode(payload));
    (void)outcome;
    (void)state.ipAddressesVariant();
    (void)state.installed();
    (void)state.apiDocs().size();
    // A second message on the same topic replaces the first one.
    (void)state.handleMessage(QString::fromUtf8(topic), PayloadCodec::decode(payload));
    (void)state.ipAddressesVariant();
    return 0;
}
