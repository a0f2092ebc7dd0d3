// A registry's catalog reply over plain HTTP: the Content-Type header and the body, decoded and read
// straight into entries as the launcher's worker does, then read the way the screens read the
// entries, pictures (slices of the text) included. Read once by one thread and once by two, which must
// give the same members.
#include "FuzzSupport.h"

#include "catalog/CatalogReader.h"
#include "catalog/RegistryClient.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // "Content-Type\nbody"
    const auto [contentType, body] = fuzz::splitAt(fuzz::bytes(data, size), '\n');
    static const QDateTime now = QDateTime::fromString(QStringLiteral("2026-06-01T12:00:00Z"), Qt::ISODate);
    std::vector<CatalogReader::Member> members, inTwo;
    bool read = false, readInTwo = false;
    try {
        members = RegistryClient::readCatalogBody(body, contentType, now, 1);
        read = true;
    } catch (const std::runtime_error &) {}
    // A large catalog is read by two threads; they must agree with one on every text.
    try {
        inTwo = RegistryClient::readCatalogBody(body, contentType, now, 2);
        readInTwo = true;
    } catch (const std::runtime_error &) {}
    if (read != readInTwo || members.size() != inTwo.size())
        std::abort();
    for (std::size_t i = 0; i < members.size(); ++i) {
        const CatalogReader::Member &a = members[i], &b = inTwo[i];
        if (a.name() != b.name() || a.error != b.error || bool(a.entry) != bool(b.entry) ||
            (a.entry && (a.entry->name != b.entry->name || a.entry->description != b.entry->description ||
                         a.entry->archSpecific.size() != b.entry->archSpecific.size())))
            std::abort();
    }
    for (const CatalogReader::Member &member : members) {
        if (!member.entry)
            continue;
        (void)member.entry->sizeForArch({QStringLiteral("arm64"), QStringLiteral("amd64")});
        (void)member.entry->getArchSpecific(QStringLiteral("arm64"));
        (void)member.entry->getArchSpecific(std::nullopt);
        if (member.entry->picture)
            (void)ContainerModel::decodePicture(member.entry->picture->view(), member.entry->nameOrEmpty());
    }
    return 0;
}
