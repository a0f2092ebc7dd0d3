#include "catalog/ContainerStatus.h"

#include <QSet>

namespace {

// One look-up for both the hit and the miss.
int intern(QHash<QString, int> &ids, const QString &text)
{
    // operator[] adds a missing key, so a grown size means a new text, which takes the old size as
    // its number: the third distinct text gets 2.
    const qsizetype before = ids.size();
    int &id = ids[text];
    if (ids.size() != before)
        id = int(before);
    return id;
}

// Flags per name number, plus one per name outside the catalog.
struct NameFlags {
    std::vector<char> known;
    std::vector<char> external;
    // ~id undoes the coding of outside names: -1 reads external[0], -2 reads external[1]. An entry
    // without a name also has -1, so its id must not get here.
    bool test(int id) const { return id >= 0 ? known[size_t(id)] : external[size_t(~id)]; }
};

NameFlags flagsFor(const QStringList &names, const QHash<QString, int> &ids, const QStringList &external)
{
    NameFlags flags{std::vector<char>(size_t(ids.size()), 0), std::vector<char>(size_t(external.size()), 0)};
    bool outside = false;
    for (const QString &n : names) {
        const auto it = ids.constFind(n);
        if (it != ids.cend())
            flags.known[size_t(it.value())] = 1;
        else
            outside = true;
    }
    // An outside name can only be listed if some name missed the catalog, so the linear searches
    // are left out when all were found.
    if (outside) {
        for (qsizetype k = 0; k < external.size(); ++k)
            flags.external[size_t(k)] = names.contains(external[k]);
    }
    return flags;
}

// A capability as it is compared: lower case, without blanks around it. Most are that already.
QString capabilityKey(const QString &capability)
{
    const QStringView text(capability);
    bool plain = !text.isEmpty();
    for (qsizetype k = 0; plain && k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        plain = c > u' ' && c < 0x7f && !(c >= u'A' && c <= u'Z');
    }
    return plain ? capability : capability.toLower().trimmed();
}

// Bits, as one conflict can hold for several reasons: installed and in the cart gives 1 | 4 = 5.
enum : quint8 { ConflictInstalled = 1, ConflictProcessing = 2, ConflictInCart = 4 };

} // namespace

ContainerStatusIndex::ContainerStatusIndex(ContainerList &&containers)
    : m_containers(std::move(containers))
{
    build(m_containers, false);
}

ContainerStatusIndex::ContainerStatusIndex(const ContainerList &containers)
{
    // Copied in the pass that reads the entries: a copy of its own would touch every entry once more.
    m_containers.reserve(containers.size());
    build(containers, true);
}

void ContainerStatusIndex::build(const ContainerList &entries, bool copy)
{
    const size_t n = entries.size();
    m_nameId.resize(n, -1);
    m_conflicts.resize(n);
    m_capabilities.resize(n);
    m_problemInputs.resize(n);
    m_nameIds.reserve(qsizetype(n));
    // One pass over the entries, which on a large catalog waits on memory more than it computes:
    // the conflicts are looked up once every name has its number, from this list.
    std::vector<std::pair<size_t, const QString *>> conflicts;
    for (size_t i = 0; i < n; ++i) {
        prefetchAhead(entries, i + 8, &ContainerModel::name, &ContainerModel::conflicts, &ContainerModel::capabilities);
        if (i + 8 < n) {
            if (const auto &ahead = entries[i + 8]->name)
                __builtin_prefetch(ahead->constData());
        }
        if (copy)
            m_containers.push_back(entries[i]);
        const ContainerModel &e = *entries[i];
        if (e.name)
            m_nameId[i] = intern(m_nameIds, *e.name);
        for (const QString &c : e.conflicts)
            conflicts.emplace_back(i, &c);
        for (const QString &required : e.capabilities) {
            if (!required.isEmpty())
                m_capabilities[i].push_back(intern(m_capabilityIds, capabilityKey(required)));
        }
    }
    QHash<QString, int> externalIds;
    for (const auto &[i, c] : conflicts) {
        const auto it = m_nameIds.constFind(*c);
        if (it != m_nameIds.cend()) {
            m_conflicts[i].push_back(it.value());
        } else {
            const int k = intern(externalIds, *c);
            if (k == m_external.size())
                m_external.append(*c);
            m_conflicts[i].push_back(~k);
        }
    }
}

void ContainerStatusIndex::updateFresh(const StatusInputs &inputs)
{
    for (const ContainerPtr &e : m_containers)
        e->installable = true;
    update(inputs);
}

std::vector<const ContainerModel *> ContainerStatusIndex::update(const StatusInputs &status)
{
    const QStringList &installed = status.installed;
    const QStringList &processing = status.processing;
    const QStringList &capabilities = status.capabilities;
    const QStringList &architectureFilter = status.architectureFilter;
    const NameFlags installedFlags = flagsFor(installed, m_nameIds, m_external);
    const NameFlags processingFlags = flagsFor(processing, m_nameIds, m_external);
    std::vector<char> deviceHas(size_t(m_capabilityIds.size()), 0);
    for (const QString &c : capabilities) {
        const auto it = m_capabilityIds.constFind(capabilityKey(c));
        if (it != m_capabilityIds.cend())
            deviceHas[size_t(it.value())] = 1;
    }
    const size_t n = m_containers.size();
    std::vector<char> changed(n, 0);
    NameFlags inCart{std::vector<char>(size_t(m_nameIds.size()), 0), std::vector<char>(size_t(m_external.size()), 0)};

    // Entries with neither conflicts nor a place in the cart have no problems, settled in the same
    // pass; the others wait until every cart flag is known.
    std::vector<size_t> withProblems;
    for (size_t i = 0; i < n; ++i) {
        prefetchAhead(m_containers, i, &ContainerModel::installed, &ContainerModel::problems);
        ContainerModel &e = *m_containers[i];
        const bool wasInstalled = e.installed;
        const bool wasBeingInstalled = e.beingInstalled;
        const bool wasInstallable = e.installable;
        // Only a new catalog load makes an entry installable again.
        if (!capabilities.isEmpty() && e.installable) {
            for (int required : m_capabilities[i]) {
                if (!deviceHas[size_t(required)]) {
                    e.installable = false;
                    break;
                }
            }
        }
        const int id = m_nameId[i];
        e.installed = id >= 0 && installedFlags.test(id);
        e.beingInstalled = id >= 0 && processingFlags.test(id);
        if (id >= 0 && e.inCart)
            inCart.known[size_t(id)] = 1;
        changed[i] =
            e.installed != wasInstalled || e.beingInstalled != wasBeingInstalled || e.installable != wasInstallable;
        if (m_conflicts[i].empty() && !e.inCart) {
            if (!e.problems.isEmpty()) {
                e.problems.clear();
                changed[i] = 1;
            }
            m_problemInputs[i].clear();
        } else {
            withProblems.push_back(i);
        }
    }

    std::vector<quint8> inputs;
    OrderedTextSet problems;
    for (const size_t i : withProblems) {
        ContainerModel &e = *m_containers[i];
        bool compatible = true;
        if (e.inCart) {
            compatible = false;
            for (const QString &a : e.arch) {
                if (architectureFilter.contains(a)) {
                    compatible = true;
                    break;
                }
            }
        }
        inputs.clear();
        for (int c : m_conflicts[i]) {
            inputs.push_back(quint8((installedFlags.test(c) ? ConflictInstalled : 0) |
                                    (processingFlags.test(c) ? ConflictProcessing : 0) |
                                    (inCart.test(c) ? ConflictInCart : 0)));
        }
        // Never 0, so it differs from the empty inputs of an entry not written yet.
        inputs.push_back(quint8(0x10 | (e.inCart ? 1 : 0) | (compatible ? 2 : 0)));
        if (inputs == m_problemInputs[i])
            continue;
        m_problemInputs[i] = inputs;

        problems.clear();
        const QString name = e.nameOrEmpty();
        for (size_t k = 0; k < m_conflicts[i].size(); ++k) {
            const QString &c = e.conflicts[qsizetype(k)];
            if (inputs[k] & ConflictInstalled)
                problems.add(name + QStringLiteral(" conflicts with installed package ") + c);
            if (inputs[k] & ConflictProcessing)
                problems.add(name + QStringLiteral(" conflicts with package ") + c +
                             QStringLiteral(" currently being installed"));
            if (inputs[k] & ConflictInCart)
                problems.add(name + QStringLiteral(" conflicts with selected package ") + c);
        }
        if (!compatible)
            problems.add(name + QStringLiteral(" is not compatible with your device."));
        if (problems.items() != e.problems.items()) {
            std::swap(e.problems, problems);
            changed[i] = 1;
        }
    }

    std::vector<const ContainerModel *> out;
    for (size_t i = 0; i < n; ++i) {
        if (changed[i])
            out.push_back(m_containers[i].get());
    }
    return out;
}

std::optional<QString> getSafeArchitecture(const ContainerModel &entry, const QStringList &architectureFilter)
{
    if (!architectureFilter.isEmpty())
        return architectureFilter.first();
    if (!entry.archSpecific.empty())
        return entry.archSpecific.front().first;
    return std::nullopt;
}
