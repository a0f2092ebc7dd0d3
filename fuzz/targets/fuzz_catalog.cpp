// A registry's catalog reply over plain HTTP: the Content-Type header and the body, decoded and read
// straight into entries as the launcher's worker does, then read the way the screens read the
// entries, pictures (slices of the text) included.
#include "FuzzSupport.h"

#include "catalog/CatalogReader.h"
#include "catalog/RegistryClient.h"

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
    std::vector<CatalogReader::Member> members;
    try {
        QByteArray text = RegistryClient::catalogUtf8(body, contentType);
        members = CatalogReader::readCatalog(std::make_shared<const QByteArray>(std::move(text)), now);
    } catch (const std::runtime_error &) {}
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
