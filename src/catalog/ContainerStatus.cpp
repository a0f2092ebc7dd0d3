#include "catalog/ContainerStatus.h"

#include <QSet>

namespace {

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

std::vector<const ContainerModel *> updateContainerStatus(const ContainerList &containers, const QStringList &installed,
                                                          const QStringList &processing,
                                                          const QStringList &capabilities,
                                                          const QStringList &architectureFilter)
{
    const QSet<QString> installedSet = toSet(installed);
    const QSet<QString> processingSet = toSet(processing);
    QSet<QString> deviceCapabilities;
    for (const QString &c : capabilities)
        deviceCapabilities.insert(c.toLower().trimmed());

    std::vector<char> changed(containers.size(), 0);
    QSet<QString> namesInCart;
    for (size_t i = 0; i < containers.size(); ++i) {
        ContainerModel &e = *containers[i];
        const bool wasInstalled = e.installed;
        const bool wasBeingInstalled = e.beingInstalled;
        const bool wasInstallable = e.installable;
        if (!deviceCapabilities.isEmpty() && e.installable) {
            for (const QString &required : e.capabilities) {
                if (required.isEmpty())
                    continue;
                if (!deviceCapabilities.contains(required.toLower().trimmed())) {
                    // Only a new catalog load makes an entry installable again.
                    e.installable = false;
                    break;
                }
            }
        }
        if (!e.name) {
            e.installed = e.beingInstalled = false;
        } else {
            const QString &name = *e.name;
            e.installed = !installedSet.isEmpty() && installedSet.contains(name);
            e.beingInstalled = !processingSet.isEmpty() && processingSet.contains(name);
            if (e.inCart)
                namesInCart.insert(name);
        }
        changed[i] =
            e.installed != wasInstalled || e.beingInstalled != wasBeingInstalled || e.installable != wasInstallable;
    }

    OrderedTextSet problems;
    for (size_t i = 0; i < containers.size(); ++i) {
        ContainerModel &e = *containers[i];
        if (e.conflicts.isEmpty() && !e.inCart) {
            if (!e.problems.isEmpty()) {
                e.problems.clear();
                changed[i] = 1;
            }
            continue;
        }
        problems.clear();
        const QString name = e.nameOrEmpty();
        for (const QString &c : e.conflicts) {
            if (installedSet.contains(c))
                problems.add(name + QStringLiteral(" conflicts with installed package ") + c);
            if (processingSet.contains(c))
                problems.add(name + QStringLiteral(" conflicts with package ") + c +
                             QStringLiteral(" currently being installed"));
            if (namesInCart.contains(c))
                problems.add(name + QStringLiteral(" conflicts with selected package ") + c);
        }
        if (e.inCart) {
            bool compatible = false;
            for (const QString &a : e.arch) {
                if (architectureFilter.contains(a)) {
                    compatible = true;
                    break;
                }
            }
            if (!compatible)
                problems.add(name + QStringLiteral(" is not compatible with your device."));
        }
        if (problems.items() != e.problems.items()) {
            std::swap(e.problems, problems);
            changed[i] = 1;
        }
    }

    std::vector<const ContainerModel *> out;
    for (size_t i = 0; i < containers.size(); ++i) {
        if (changed[i])
            out.push_back(containers[i].get());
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
