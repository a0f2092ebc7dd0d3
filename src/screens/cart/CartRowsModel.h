#pragma once

#include <QIdentityProxyModel>
#include <QtQml/qqmlregistration.h>

class CartBackend;
class ContainerProxyModel;

// The cart's rows as the cart screen draws them: every role of the cart and, per row, the screen's
// answers for that entry. The answers change with the backend's reading of the state.
class CartRowsModel : public QIdentityProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CartBackend")
public:
    enum Role {
        // Past the catalog model's roles.
        ShowVersionSelectorRole = Qt::UserRole + 1000,
        ShowWarningRole,
        WarningLinesRole,
        ShownVersionRole,
        DependencyToolTipTextRole,
    };
    Q_ENUM(Role)

    explicit CartRowsModel(const CartBackend *backend, QObject *parent = nullptr);
    void setCart(ContainerProxyModel *cart);

    QHash<int, QByteArray> roleNames() const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The answers of every row may differ now.
    void answersChanged();

private:
    const CartBackend *m_backend = nullptr;
    ContainerProxyModel *m_cart = nullptr;
};
