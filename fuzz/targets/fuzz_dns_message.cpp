// A multicast DNS packet from anyone on the link, decoded and, when accepted, encoded again.
#include "FuzzSupport.h"

#include "discovery/DnsMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<dns::DnsMessage> message = dns::DnsMessage::decode(fuzz::bytes(data, size));
    if (!message)
        return 0;
    for (const auto *section : {&message->answers, &message->authorities, &message->additionals})
        for (const dns::ResourceRecord &record : *section) {
            (void)record.name.toString();
            (void)record.target.toString();
            (void)record.addressText();
            (void)record.sameRecord(record);
        }
    for (const dns::DnsQuestion &question : message->questions)
        (void)question.name.toString();
    // What decoding accepted re-encodes to a packet that decodes to the same questions.
    const QByteArray again = message->encode();
    if (!again.isEmpty()) {
        const std::optional<dns::DnsMessage> reread = dns::DnsMessage::decode(again);
        if (!reread || reread->questions != message->questions || reread->answers.size() != message->answers.size())
            std::abort();
    }
    return 0;
}
