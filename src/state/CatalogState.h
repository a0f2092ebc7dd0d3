#pragma once

#include "catalog/CategoryModel.h"
#include "catalog/ContainerModel.h"
#include "catalog/ContainerStatus.h"
#include "state/ContainerListModel.h"
#include "state/PictureImageProvider.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

// A catalog made ready off the GUI thread: taking it in only swaps data.
struct PreparedCatalog {
    ContainerList containers; // registry order
    ContainerList byName;
    // Where each of byName stands, when made with it (see ContainerListModel::Rows).
    ContainerListModel::Rows rows;
    ContainerStatusIndex status;
    Categories categories;
    QVariantList categoriesVariant;
    PictureStore::Texts pictures;
    // Distinct, in catalog order.
    QStringList architectures;
    QStringList licenses;
};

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
    // The registry offers demo bundles (the wizard reads them through bundles()).
    Q_PROPERTY(bool hasBundles READ hasBundles NOTIFY bundlesChanged)
    Q_PROPERTY(
        QString selectedContainer READ selectedContainer WRITE setSelectedContainer NOTIFY selectedContainerChanged)
    // From the start of a catalog load until its entries are in the models or it failed.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // Why the last catalog load failed, for the user; empty after a success and while a load runs.
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadErrorChanged)
public:
    explicit CatalogState(QObject *parent = nullptr);
    ~CatalogState() override;

    // Takes a catalog prepared elsewhere: entries, tree, name order, pictures and filter values.
    void setCatalog(PreparedCatalog catalog);
    // Builds and evaluates the status index of a catalog's entries. It may run beside the rest of
    // prepare(), and writes nothing of an entry but what it shows of the device and the cart.
    using StatusEvaluation = std::function<ContainerStatusIndex(const ContainerList &)>;
    // Everything of taking a catalog in that does not touch this object; safe on any thread.
    // `categories` is the tree the new entries are added to (see categoriesCopy).
    static PreparedCatalog prepare(ContainerList containers, const StatusEvaluation &evaluate, Categories categories);
    // The category tree with nodes of its own, for a prepare() on another thread.
    Categories categoriesCopy() const;

    bool loading() const { return m_loading; }
    QString loadError() const { return m_loadError; }
    // A load begins: loading, and no error.
    void startLoading();
    // A load has ended; `error` is empty when it succeeded.
    void finishLoading(const QString &error);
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
    bool hasBundles() const { return !m_bundles.empty(); }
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
    void loadingChanged();
    void loadErrorChanged();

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
    bool m_loading = false;
    QString m_loadError;

    void setLoadError(const QString &error);
    // Adds the values of `architectures` and `licenses` not offered yet.
    void mergeFilterValues(const QStringList &architectures, const QStringList &licenses);
};
