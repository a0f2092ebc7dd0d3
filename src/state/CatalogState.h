#pragma once

#include "catalog/CategoryModel.h"
#include "catalog/ContainerModel.h"
#include "catalog/ContainerStatus.h"
#include "state/ContainerListModel.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class PictureStore;

// The catalog as the registry last delivered it: the entries, the category tree, the values the
// filters offer, the bundles and the pictures.
class CatalogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    // The one source model of every list of entries, in name order.
    Q_PROPERTY(ContainerListModel *containers READ model CONSTANT)
    // [{name, icon{family, glyph}, priority, children: [...]}] in menu order.
    Q_PROPERTY(QVariantList categories READ categoriesVariant NOTIFY categoriesChanged)
    Q_PROPERTY(QStringList allArchitectures READ allArchitectures NOTIFY filterValuesChanged)
    Q_PROPERTY(QStringList allLicenses READ allLicenses NOTIFY filterValuesChanged)
    // The bundles as a compact JSON array, members in the registry's order.
    Q_PROPERTY(QString bundlesJson READ bundlesJson NOTIFY bundlesChanged)
    Q_PROPERTY(
        QString selectedContainer READ selectedContainer WRITE setSelectedContainer NOTIFY selectedContainerChanged)
public:
    explicit CatalogState(QObject *parent = nullptr);
    ~CatalogState() override;

    // Takes a newly loaded catalog, its status already evaluated with `status`: entries, tree, name
    // order, pictures and filter values.
    void setCatalog(ContainerList containers, ContainerStatusIndex status);
    ContainerStatusIndex &statusIndex() { return m_statusIndex; }

    ContainerListModel *model() const { return m_model; }
    // In the registry's order.
    const ContainerList &containers() const { return m_containers; }
    Categories &categories() { return m_categories; }
    QVariantList categoriesVariant() const { return m_categoriesVariant; }
    QStringList allArchitectures() const { return m_allArchitectures; }
    QStringList allLicenses() const { return m_allLicenses; }
    const std::vector<ordered_json> &bundles() const { return m_bundles; }
    void setBundles(std::vector<ordered_json> bundles);
    QString bundlesJson() const;
    QString selectedContainer() const { return m_selectedContainer; }
    void setSelectedContainer(const QString &value);
    std::shared_ptr<const PictureStore> pictureStore() const;
    // Adds the architectures and licences of the catalog not offered yet.
    void getFiltersData();

    // Entries' status flags or problems were written again by a status evaluation.
    void announceStatus() { emit statusChanged(); }

signals:
    void statusChanged();
    void categoriesChanged();
    void filterValuesChanged();
    void bundlesChanged();
    void selectedContainerChanged();

private:
    ContainerListModel *m_model = nullptr;
    ContainerList m_containers;
    ContainerStatusIndex m_statusIndex;
    Categories m_categories;
    QVariantList m_categoriesVariant;
    QStringList m_allArchitectures;
    QStringList m_allLicenses;
    std::vector<ordered_json> m_bundles;
    QString m_selectedContainer;
    std::shared_ptr<PictureStore> m_pictures;
};
