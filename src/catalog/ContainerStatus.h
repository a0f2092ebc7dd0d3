#pragma once

#include "catalog/ContainerModel.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Writes installed, beingInstalled, installable and problems of every entry from the device mirror
// and the cart flags, and returns the entries where one of them changed, in catalog order.
// Linear in the catalog size plus the total number of conflicts.
std::vector<const ContainerModel *> updateContainerStatus(const ContainerList &containers, const QStringList &installed,
                                                          const QStringList &processing,
                                                          const QStringList &capabilities,
                                                          const QStringList &architectureFilter);

// The device architecture when known, else the entry's first per-architecture key, else none.
std::optional<QString> getSafeArchitecture(const ContainerModel &entry, const QStringList &architectureFilter);
