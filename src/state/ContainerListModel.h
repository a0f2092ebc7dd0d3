#pragma once

#include "catalog/ContainerModel.h"
#include "state/DescriptionTemplate.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QHash>

#include <functional>
#include <optional>
#include <vector>

// The catalog for QML, in name order: the one source model of every list of entries. The shown list
// and the cart are proxies over it. Whoever changes entries in place reports them with
// entriesChanged(), which redraws only those rows. A new list changes the rows in place.
class ContainerListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SummaryRole,
        DescriptionRole,
        LicenseRole,
        VideoRole,
        InstalledRole,
        BeingInstalledRole,
        InCartRole,
        InstallableRole,
        IsNewRole,
        ProblemsRole,
        CategoriesRole,
        SectionRole,
        ArchRole,
        CapabilitiesRole,
        ConflictsRole,
        DependenciesMandatoryRole,
        DependenciesRecommendedRole,
        SupersededByRole,
        HasPictureRole,
        PictureRole,
        SelectedVersionRole,
        SafeArchitectureRole,
        HasArchDataRole,
        VersionsRole,
        IsPublicRole,
        SizeRole,
        SourcesRole,
        AdditionalTermsRole,
        // The description with its template rendered; cached per entry.
        RenderedDescriptionRole,
        // Position in the catalog as the registry listed it.
        CatalogIndexRole,
    };
    Q_ENUM(Role)

    // Where the device architecture and the catalog's architectures come from (the state object).
    struct ArchSource {
        std::function<QStringList()> architectureFilter;
        std::function<QStringList()> allArchitectures;
    };

    // Renders an entry's description template; nullopt when the template fails.
    using Renderer = std::function<std::optional<QString>(const ContainerModel &)>;

    explicit ContainerListModel(QObject *parent = nullptr);
    void setArchSource(ArchSource source) { m_arch = std::move(source); }
    void setRenderer(Renderer renderer) { m_renderer = std::move(renderer); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Where each entry of a list stands, made with the list wherever it was made: taking a list in
    // then only swaps these in.
    struct Rows {
        QHash<const ContainerModel *, int> rows;
        std::vector<int> catalogIndex;
        std::size_t size = 0;
        // `entries` in the model's order; catalogOrder gives each entry's position in the registry's list.
        static Rows of(const ContainerList &entries, const ContainerList &catalogOrder);
    };

    int count() const { return m_count; }
    const ContainerList &entries() const { return m_entries; }
    const ContainerPtr &entryAt(int row) const { return m_entries[size_t(row)]; }
    // The entry's position in the registry's list.
    int catalogIndex(int row) const { return m_index.catalogIndex.empty() ? row : m_index.catalogIndex[size_t(row)]; }
    // Resets the model unless the list holds the very same entries in the same order.
    // catalogOrder gives each entry's position in the registry's list; `rows`, when made of these very
    // entries and that order, spares working it out here.
    bool setEntries(ContainerList entries, const ContainerList &catalogOrder, Rows rows);
    bool setEntries(ContainerList entries, const ContainerList &catalogOrder = {});
    // These entries were changed in place: dataChanged for their rows and these roles only.
    void entriesChanged(const std::vector<const ContainerModel *> &changed, const QList<int> &roles);
    // Every row's status and cart roles changed (a new architecture, a cleared cart).
    void statusChanged();
    static QList<int> statusRoles();
    // These template variables changed: the rendered descriptions that read any of them are dropped
    // and their rows told; they render again when asked for. AllInputs drops every one.
    void invalidateDescriptions(DescriptionTemplate::Inputs changed = DescriptionTemplate::AllInputs);
    // The rendered description of an entry of this model; the description as written when its
    // template fails, empty for an entry not in the model.
    QString renderedDescription(const ContainerModel &entry) const;
    // How many templates this model has rendered; the cache keeps it from growing on redraws.
    quint64 renderCount() const { return m_renderCount; }

    // Every role of one row, keyed by role name; empty for a row out of range.
    Q_INVOKABLE QVariantMap get(int row) const;
    // First row whose entry has exactly this name, -1 when none.
    Q_INVOKABLE int indexOfName(const QString &name) const;

    static QString pictureUrl(const QString &name);

signals:
    void countChanged();
    // setEntries took a different list in.
    void replaced();

private:
    QVariant roleValue(const ContainerModel &entry, int role) const;
    // dataChanged for these rows and roles, one signal per run of neighbouring rows.
    void rowsChanged(std::vector<int> rows, const QList<int> &roles);
    QString renderedDescription(int row) const;
    QStringList architectureFilter() const;

    ContainerList m_entries;
    // The rows the views know of; differs from the entries' only while a new list comes in.
    int m_count = 0;
    Rows m_index;
    // The descriptions rendered so far, by row, with the template variables each read.
    struct Rendered {
        QString text;
        DescriptionTemplate::Inputs reads = 0;
    };
    mutable QHash<int, Rendered> m_rendered;
    mutable quint64 m_renderCount = 0;
    ArchSource m_arch;
    Renderer m_renderer;
};
