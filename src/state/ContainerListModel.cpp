#include "state/ContainerListModel.h"

#include "catalog/ContainerStatus.h"

#include <QUrl>

#include <algorithm>

namespace {

QVariant optionalText(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant(QString());
}

QVariantMap iconMap(const Icon &icon)
{
    return {{QStringLiteral("family"), icon.family}, {QStringLiteral("glyph"), icon.glyph}};
}

QVariantList sectionList(const std::vector<CategoryData> &section)
{
    QVariantList out;
    out.reserve(qsizetype(section.size()));
    for (const CategoryData &c : section) {
        out.append(QVariantMap{
            {QStringLiteral("name"), c.name},
            {QStringLiteral("icon"), iconMap(c.icon)},
            {QStringLiteral("subsection"), c.subsection},
            {QStringLiteral("subicon"), iconMap(c.subicon)},
        });
    }
    return out;
}

} // namespace

ContainerListModel::ContainerListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int ContainerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> ContainerListModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {NameRole, "name"},
        {SummaryRole, "summary"},
        {DescriptionRole, "description"},
        {LicenseRole, "license"},
        {VideoRole, "video"},
        {InstalledRole, "installed"},
        {BeingInstalledRole, "beingInstalled"},
        {InCartRole, "inCart"},
        {InstallableRole, "installable"},
        {IsNewRole, "isNew"},
        {ProblemsRole, "problems"},
        {CategoriesRole, "categories"},
        {SectionRole, "section"},
        {ArchRole, "arch"},
        {CapabilitiesRole, "capabilities"},
        {ConflictsRole, "conflicts"},
        {DependenciesMandatoryRole, "dependenciesMandatory"},
        {DependenciesRecommendedRole, "dependenciesRecommended"},
        {SupersededByRole, "supersededBy"},
        {HasPictureRole, "hasPicture"},
        {PictureRole, "picture"},
        {SelectedVersionRole, "selectedVersion"},
        {SafeArchitectureRole, "safeArchitecture"},
        {HasArchDataRole, "hasArchData"},
        {VersionsRole, "versions"},
        {IsPublicRole, "isPublic"},
        {SizeRole, "size"},
        {SourcesRole, "sources"},
        {AdditionalTermsRole, "additionalTerms"},
        {RenderedDescriptionRole, "renderedDescription"},
        {CatalogIndexRole, "catalogIndex"},
    };
    return names;
}

QVariant ContainerListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ContainerPtr &entry = m_entries[size_t(index.row())];
    if (role == Qt::DisplayRole)
        role = NameRole;
    if (role == RenderedDescriptionRole)
        return renderedDescription(index.row());
    if (role == CatalogIndexRole)
        return m_catalogIndex.empty() ? index.row() : m_catalogIndex[size_t(index.row())];
    return roleValue(*entry, role);
}

QString ContainerListModel::renderedDescription(int row) const
{
    std::optional<QString> &cached = m_rendered[size_t(row)];
    if (!cached) {
        const ContainerModel &e = *m_entries[size_t(row)];
        std::optional<QString> text;
        m_reads[size_t(row)] = DescriptionTemplate::readBy(e.description);
        if (m_renderer) {
            ++m_renderCount;
            text = m_renderer(e);
        }
        // A template that fails shows the description as written.
        cached = text ? std::move(*text) : e.description;
    }
    return *cached;
}

QString ContainerListModel::renderedDescription(const ContainerModel &entry) const
{
    const auto it = m_rows.constFind(&entry);
    return it == m_rows.cend() ? QString() : renderedDescription(it.value());
}

QStringList ContainerListModel::architectureFilter() const
{
    return m_arch.architectureFilter ? m_arch.architectureFilter() : QStringList();
}

QVariant ContainerListModel::roleValue(const ContainerModel &e, int role) const
{
    switch (role) {
    case NameRole:
        return e.nameOrEmpty();
    case SummaryRole:
        return optionalText(e.summary);
    case DescriptionRole:
        return e.description;
    case LicenseRole:
        return optionalText(e.license);
    case VideoRole:
        return optionalText(e.video);
    case InstalledRole:
        return e.installed;
    case BeingInstalledRole:
        return e.beingInstalled;
    case InCartRole:
        return e.inCart;
    case InstallableRole:
        return e.installable;
    case IsNewRole:
        return e.isNew;
    case ProblemsRole:
        return e.problems.items();
    case CategoriesRole:
        return e.categories;
    case SectionRole:
        return sectionList(e.section);
    case ArchRole:
        return e.arch;
    case CapabilitiesRole:
        return e.capabilities;
    case ConflictsRole:
        return e.conflicts;
    case DependenciesMandatoryRole:
        return e.dependenciesMandatory;
    case DependenciesRecommendedRole:
        return e.dependenciesRecommended;
    case SupersededByRole:
        return e.supersededBy;
    case HasPictureRole:
        return e.hasPicture();
    case PictureRole:
        return pictureUrl(e.nameOrEmpty());
    case SelectedVersionRole:
        return optionalText(e.selectedVersion);
    case SizeRole: {
        const QStringList filter = architectureFilter();
        if (!filter.isEmpty() || !m_arch.allArchitectures)
            return e.sizeForArch(filter);
        return e.sizeForArch(m_arch.allArchitectures());
    }
    default:
        break;
    }

    const std::optional<QString> arch = getSafeArchitecture(e, architectureFilter());
    if (role == SafeArchitectureRole)
        return optionalText(arch);
    const ContainerModelArchSpecific *data = e.getArchSpecific(arch);
    switch (role) {
    case HasArchDataRole:
        return data != nullptr;
    case VersionsRole:
        return data ? data->versions : QStringList();
    case IsPublicRole:
        return data && data->isPublic ? QVariant(*data->isPublic) : QVariant();
    case SourcesRole:
        return data ? optionalText(data->sources) : QVariant(QString());
    case AdditionalTermsRole: {
        QVariantList terms;
        if (data) {
            for (const auto &[title, url] : data->additionalTerms)
                terms.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("url"), url}});
        }
        return terms;
    }
    default:
        return {};
    }
}

bool ContainerListModel::setEntries(ContainerList entries, const ContainerList &catalogOrder)
{
    if (entries == m_entries)
        return false;
    const int before = count();
    beginResetModel();
    m_entries = std::move(entries);
    m_rows.clear();
    m_rows.reserve(qsizetype(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_rows.insert(m_entries[i].get(), int(i));
    m_catalogIndex.assign(catalogOrder.empty() ? 0 : m_entries.size(), 0);
    for (size_t i = 0; i < catalogOrder.size(); ++i) {
        const auto it = m_rows.constFind(catalogOrder[i].get());
        if (it != m_rows.cend())
            m_catalogIndex[size_t(it.value())] = int(i);
    }
    m_rendered.assign(m_entries.size(), std::nullopt);
    m_reads.assign(m_entries.size(), 0);
    endResetModel();
    if (before != count())
        emit countChanged();
    return true;
}

void ContainerListModel::entriesChanged(const std::vector<const ContainerModel *> &changed, const QList<int> &roles)
{
    std::vector<int> rows;
    rows.reserve(changed.size());
    for (const ContainerModel *e : changed) {
        const auto it = m_rows.constFind(e);
        if (it != m_rows.cend())
            rows.push_back(it.value());
    }
    rowsChanged(std::move(rows), roles);
}

void ContainerListModel::rowsChanged(std::vector<int> rows, const QList<int> &roles)
{
    std::sort(rows.begin(), rows.end());
    // One signal per run of neighbouring rows.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] <= rows[j] + 1)
            ++j;
        emit dataChanged(index(rows[i]), index(rows[j]), roles);
        i = j + 1;
    }
}

QList<int> ContainerListModel::statusRoles()
{
    return {InstalledRole,        BeingInstalledRole, InstallableRole, ProblemsRole, InCartRole, SelectedVersionRole,
            SafeArchitectureRole, HasArchDataRole,    VersionsRole,    IsPublicRole, SizeRole,   SourcesRole,
            AdditionalTermsRole};
}

void ContainerListModel::statusChanged()
{
    if (!m_entries.empty())
        emit dataChanged(index(0), index(count() - 1), statusRoles());
}

void ContainerListModel::invalidateDescriptions(DescriptionTemplate::Inputs changed)
{
    // A description never rendered has been shown to no one.
    std::vector<int> rows;
    for (size_t row = 0; row < m_rendered.size(); ++row) {
        if (m_rendered[row] && (changed == DescriptionTemplate::AllInputs || (m_reads[row] & changed))) {
            m_rendered[row].reset();
            rows.push_back(int(row));
        }
    }
    rowsChanged(std::move(rows), {RenderedDescriptionRole});
}

QVariantMap ContainerListModel::get(int row) const
{
    QVariantMap out;
    if (row < 0 || row >= count())
        return out;
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return out;
}

int ContainerListModel::indexOfName(const QString &name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->name && *m_entries[i]->name == name)
            return int(i);
    }
    return -1;
}

QString ContainerListModel::pictureUrl(const QString &name)
{
    return QStringLiteral("image://picture/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}
