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
// entriesChanged(), which redraws only those rows.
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

    int count() const { return int(m_entries.size()); }
    const ContainerList &entries() const { return m_entries; }
    const ContainerPtr &entryAt(int row) const { return m_entries[size_t(row)]; }
    // Resets the model unless the list holds the very same entries in the same order.
    // catalogOrder gives each entry's position in the registry's list.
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

private:
    QVariant roleValue(const ContainerModel &entry, int role) const;
    // dataChanged for these rows and roles, one signal per run of neighbouring rows.
    void rowsChanged(std::vector<int> rows, const QList<int> &roles);
    QString renderedDescription(int row) const;
    QStringList architectureFilter() const;

    ContainerList m_entries;
    QHash<const ContainerModel *, int> m_rows;
    std::vector<int> m_catalogIndex;
    mutable std::vector<std::optional<QString>> m_rendered;
    // Per row: the template variables its rendered description read.
    mutable std::vector<DescriptionTemplate::Inputs> m_reads;
    mutable quint64 m_renderCount = 0;
    ArchSource m_arch;
    Renderer m_renderer;
};
