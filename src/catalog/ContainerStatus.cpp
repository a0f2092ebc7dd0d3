#include "catalog/ContainerStatus.h"

#include <QSet>

namespace {

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

} // namespace

void updateContainerStatus(const ContainerList &containers, const QStringList &installed, const QStringList &processing,
                           const QStringList &capabilities, const QStringList &architectureFilter)
{
    const QSet<QString> installedSet = toSet(installed);
    const QSet<QString> processingSet = toSet(processing);
    QSet<QString> deviceCapabilities;
    for (const QString &c : capabilities)
        deviceCapabilities.insert(c.toLower().trimmed());

    QSet<QString> namesInCart;
    for (const auto &entry : containers) {
        ContainerModel &e = *entry;
        if (!deviceCapabilities.isEmpty()) {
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
            continue;
        }
        const QString &name = *e.name;
        e.installed = !installedSet.isEmpty() && installedSet.contains(name);
        e.beingInstalled = !processingSet.isEmpty() && processingSet.contains(name);
        if (e.inCart)
            namesInCart.insert(name);
    }

    for (const auto &entry : containers) {
        ContainerModel &e = *entry;
        e.problems.clear();
        if (e.conflicts.isEmpty() && !e.inCart)
            continue;
        const QString name = e.nameOrEmpty();
        for (const QString &c : e.conflicts) {
            if (installedSet.contains(c))
                e.problems.add(name + QStringLiteral(" conflicts with installed package ") + c);
            if (processingSet.contains(c))
                e.problems.add(name + QStringLiteral(" conflicts with package ") + c +
                               QStringLiteral(" currently being installed"));
            if (namesInCart.contains(c))
                e.problems.add(name + QStringLiteral(" conflicts with selected package ") + c);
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
                e.problems.add(name + QStringLiteral(" is not compatible with your device."));
        }
    }
}

std::optional<QString> getSafeArchitecture(const ContainerModel &entry, const QStringList &architectureFilter)
{
    if (!architectureFilter.isEmpty())
        return architectureFilter.first();
    if (!entry.archSpecific.empty())
        return entry.archSpecific.front().first;
    return std::nullopt;
}
