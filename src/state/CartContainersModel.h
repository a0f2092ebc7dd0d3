#pragma once

#include "state/ContainerProxyModel.h"

// The cart: the entries whose cart flag is set, in catalog order. Sorted dynamically, so an entry let
// in takes its place without the rows already shown being rebuilt (an open version selector stays
// open).
class CartContainersModel : public ContainerProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
public:
    explicit CartContainersModel(ContainerListModel *source, QObject *parent = nullptr);

protected:
    bool accepts(const ContainerModel &entry) const override { return entry.inCart; }
};
