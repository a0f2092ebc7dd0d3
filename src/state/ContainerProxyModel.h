#pragma once

#include "catalog/ContainerModel.h"

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

class ContainerListModel;

// A filtered view of the catalog model: the home list or the cart. Each kind decides in accepts()
// which entries it shows; its owner calls refilter() when what that reads has changed. Changed rows
// of the source pass through. Sorted, it is in catalog order.
class ContainerProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit ContainerProxyModel(ContainerListModel *source, QObject *parent = nullptr);

    void refilter();
    // The source rows accepts() lets in, worked out in one pass beforehand (for a list coming in, on
    // its worker): until endExpected() they answer for accepts() while the source holds that many
    // entries, so that filtering asks no entry row by row. Empty: none are known.
    void expectRows(std::vector<bool> accepted);
    void endExpected();

    int count() const { return rowCount(); }
    // The entries shown, in the proxy's order.
    ContainerList entries() const;
    // The entry of one row in range.
    const ContainerPtr &entryAt(int row) const;

    // Every role of one row, keyed by role name; empty for a row out of range.
    Q_INVOKABLE QVariantMap get(int row) const;
    // First row whose entry has exactly this name, -1 when none.
    Q_INVOKABLE int indexOfName(const QString &name) const;

signals:
    void countChanged();

protected:
    virtual bool accepts(const ContainerModel &entry) const = 0;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    ContainerListModel *m_source = nullptr;
    int m_lastCount = 0;
    std::vector<bool> m_expected;
};
