#pragma once

#include "state/ContainerProxyModel.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The cart: the entries marked for installation, in catalog order, and an installation that waits
// for the user's answer to additional licence terms.
class CartState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(ContainerProxyModel *entries READ entries CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY contentsChanged)
    Q_PROPERTY(bool installPending READ installPending NOTIFY installPendingChanged)
public:
    explicit CartState(ContainerProxyModel *entries, QObject *parent = nullptr)
        : QObject(parent)
        , m_entries(entries)
    {}

    ContainerProxyModel *entries() const { return m_entries; }
    int count() const { return m_entries->count(); }
    bool installPending() const { return m_installPending; }

    void setPending(QStringList items)
    {
        m_pendingItems = std::move(items);
        if (!m_installPending) {
            m_installPending = true;
            emit installPendingChanged();
        }
    }
    QStringList takePending()
    {
        m_installPending = false;
        emit installPendingChanged();
        return std::exchange(m_pendingItems, {});
    }
    // The entries, a chosen version or a problem of the cart changed.
    void announce() { emit contentsChanged(); }

signals:
    void contentsChanged();
    void installPendingChanged();

private:
    ContainerProxyModel *m_entries = nullptr;
    bool m_installPending = false;
    QStringList m_pendingItems;
};
