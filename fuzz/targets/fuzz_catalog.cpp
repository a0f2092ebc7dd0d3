// A registry's catalog reply over plain HTTP: the Content-Type header and the body, decoded, parsed
// and turned into entries as the launcher does, then read the way the screens read the entries.
#include "FuzzSupport.h"

#include "catalog/RegistryClient.h"

#include <nlohmann/json.hpp>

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
    ContainerList entries;
    try {
        const QString text = RegistryClient::decodeBody(body, contentType);
        RegistryClient::CatalogMembers members = RegistryClient::parseCatalog(text.toStdString());
        RegistryClient::appendCatalog(members, entries, now);
    } catch (const nlohmann::json::exception &) {
    } catch (const std::runtime_error &) {}
    for (const ContainerPtr &entry : entries) {
        (void)entry->sizeForArch({QStringLiteral("arm64"), QStringLiteral("amd64")});
        (void)entry->getArchSpecific(QStringLiteral("arm64"));
        (void)entry->getArchSpecific(std::nullopt);
    }
    return 0;
}
