#include "screens/cart/CartRowsModel.h"

#include "screens/cart/CartBackend.h"
#include "state/ContainerProvider.h"

CartRowsModel::CartRowsModel(const CartBackend *backend, QObject *parent)
    : QIdentityProxyModel(parent)
    , m_backend(backend)
{}

void CartRowsModel::setCart(ContainerProxyModel *cart)
{
    m_cart = cart;
    setSourceModel(cart);
}

QHash<int, QByteArray> CartRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = QIdentityProxyModel::roleNames();
    names.insert(ShowVersionSelectorRole, "showVersionSelector");
    names.insert(ShowWarningRole, "showWarning");
    names.insert(WarningLinesRole, "warningLines");
    names.insert(ShownVersionRole, "shownVersion");
    names.insert(DependencyToolTipTextRole, "dependencyToolTipText");
    return names;
}

QVariant CartRowsModel::data(const QModelIndex &index, int role) const
{
    if (role < ShowVersionSelectorRole || role > DependencyToolTipTextRole)
        return QIdentityProxyModel::data(index, role);
    if (!m_cart || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContainerModel &e = *m_cart->entryAt(index.row());
    switch (role) {
    case ShowVersionSelectorRole:
        return CartBackend::showVersionSelector(e);
    case ShowWarningRole:
        return CartBackend::showWarning(e);
    case WarningLinesRole:
        return CartBackend::warningLines(e, m_backend->cart(), m_backend->deviceCapabilities());
    case ShownVersionRole:
        return CartBackend::selectedVersion(e, m_backend->architectureFilter());
    default:
        return CartBackend::dependencyToolTipText(e);
    }
}

void CartRowsModel::answersChanged()
{
    if (rowCount() > 0)
        emit dataChanged(
            index(0, 0), index(rowCount() - 1, 0),
            {ShowVersionSelectorRole, ShowWarningRole, WarningLinesRole, ShownVersionRole, DependencyToolTipTextRole});
}
