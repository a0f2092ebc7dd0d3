#include "state/CartContainersModel.h"

#include "state/ContainerListModel.h"

CartContainersModel::CartContainersModel(ContainerListModel *source, QObject *parent)
    : ContainerProxyModel(source, parent)
{
    setDynamicSortFilter(true);
    setSortRole(ContainerListModel::CatalogIndexRole);
    sort(0);
}
