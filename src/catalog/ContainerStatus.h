#pragma once

#include "catalog/ContainerModel.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What the status evaluation reads of the device and the filters; the cart flags are on the entries.
struct StatusInputs {
    QStringList installed, processing, capabilities, architectureFilter;
    bool operator==(const StatusInputs &) const = default;
};

// What the status evaluation needs of one catalog, prepared once per load: names and capabilities
// become numbers, so an evaluation reads flags from arrays instead of hashing every conflict name,
// and an entry's problem texts are written again only when what they say has changed.
class ContainerStatusIndex {
public:
    ContainerStatusIndex() = default;
    explicit ContainerStatusIndex(ContainerList &&containers);
    explicit ContainerStatusIndex(const ContainerList &containers);

    // Writes installed, beingInstalled, installable and problems of every entry from the device mirror
    // and the cart flags, and returns the entries where one of them changed, in catalog order.
    std::vector<const ContainerModel *> update(const StatusInputs &inputs);
    // The same for entries as the catalog's reading left them: every entry installable again first.
    // Only for a catalog not shown yet, whose evaluation an input overtook while it was prepared.
    void updateFresh(const StatusInputs &inputs);

private:
    // Numbers the names and capabilities of `entries`, copying each entry into m_containers on the way
    // when `copy`.
    void build(const ContainerList &entries, bool copy);

    ContainerList m_containers;
    QHash<QString, int> m_nameIds;
    // Per entry: its name's number, -1 without a name.
    std::vector<int> m_nameId;
    // Per entry: each conflict's name number; names outside the catalog are ~k, k into m_external.
    std::vector<std::vector<int>> m_conflicts;
    QStringList m_external;
    QHash<QString, int> m_capabilityIds;
    // Per entry: numbers of the capabilities it needs, lower-case and trimmed.
    std::vector<std::vector<int>> m_capabilities;
    // Per entry: the inputs its problem texts were last written from; empty before the first time.
    std::vector<std::vector<quint8>> m_problemInputs;
};

// The device architecture when known, else the entry's first per-architecture key, else none.
std::optional<QString> getSafeArchitecture(const ContainerModel &entry, const QStringList &architectureFilter);
