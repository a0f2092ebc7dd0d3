#pragma once

#include "catalog/ContainerModel.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// A list of catalog entries for QML. Several models may show the same entry objects; whoever changes
// an entry in place calls refresh() on every model that may show it.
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
    };
    Q_ENUM(Role)

    // Where the device architecture and the catalog's architectures come from (the state object).
    struct ArchSource {
        std::function<QStringList()> architectureFilter;
        std::function<QStringList()> allArchitectures;
    };

    explicit ContainerListModel(QObject *parent = nullptr);
    void setArchSource(ArchSource source) { m_arch = std::move(source); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const ContainerList &entries() const { return m_entries; }
    // Resets the model unless the list holds the very same entries in the same order.
    bool setEntries(ContainerList entries);
    // The entries were changed in place.
    void refresh();

    // Every role of one row, keyed by role name; empty for a row out of range.
    Q_INVOKABLE QVariantMap get(int row) const;
    // First row whose entry has exactly this name, -1 when none.
    Q_INVOKABLE int indexOfName(const QString &name) const;

    static QString pictureUrl(const QString &name);

signals:
    void countChanged();

private:
    QVariant roleValue(const ContainerModel &entry, int role) const;
    QStringList architectureFilter() const;

    ContainerList m_entries;
    ArchSource m_arch;
};
