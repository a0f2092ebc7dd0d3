#include "state/ContainerListModel.h"

#include "catalog/ContainerStatus.h"

#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// A missing text becomes an empty string rather than an invalid QVariant, so QML sees a string in
// both cases and not undefined.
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
    // The list is flat: a valid parent is one of its rows, and rows have no children.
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
        return catalogIndex(index.row());
    return roleValue(*entry, role);
}

QString ContainerListModel::renderedDescription(int row) const
{
    auto cached = m_rendered.find(row);
    if (cached == m_rendered.end()) {
        const ContainerModel &e = *m_entries[size_t(row)];
        Rendered rendered;
        rendered.reads = DescriptionTemplate::readBy(e.description);
        std::optional<QString> text;
        if (m_renderer) {
            ++m_renderCount;
            text = m_renderer(e);
        }
        // A template that fails shows the description as written.
        rendered.text = text ? std::move(*text) : e.description;
        cached = m_rendered.insert(row, std::move(rendered));
    }
    return cached->text;
}

QString ContainerListModel::renderedDescription(const ContainerModel &entry) const
{
    const auto it = m_index.rows.constFind(&entry);
    return it == m_index.rows.cend() ? QString() : renderedDescription(it.value());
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
        // The size follows the chosen architectures. With none chosen it covers all known ones, or
        // is asked for with the empty filter when no source of all architectures is set.
        const QStringList filter = architectureFilter();
        if (!filter.isEmpty() || !m_arch.allArchitectures)
            return e.sizeForArch(filter);
        return e.sizeForArch(m_arch.allArchitectures());
    }
    default:
        break;
    }

    // The roles left depend on one architecture chosen from the filter, which is worked out only
    // here so that the plain roles above do not pay for it.
    const std::optional<QString> arch = getSafeArchitecture(e, architectureFilter());
    if (role == SafeArchitectureRole)
        return optionalText(arch);
    // Null when the entry has no data for that architecture; each role below then gives an empty
    // value of its own.
    const ContainerModelArchSpecific *data = e.getArchSpecific(arch);
    switch (role) {
    case HasArchDataRole:
        return data != nullptr;
    case VersionsRole:
        return data ? data->versions : QStringList();
    case IsPublicRole:
        // Three outcomes: true, false, or an invalid QVariant when the entry does not say, which
        // QML reads as undefined.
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

ContainerListModel::Rows ContainerListModel::Rows::of(const ContainerList &entries, const ContainerList &catalogOrder)
{
    Rows out;
    out.size = entries.size();
    out.rows.reserve(qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        out.rows.insert(entries[i].get(), int(i));
    out.catalogIndex.assign(catalogOrder.empty() ? 0 : entries.size(), 0);
    for (size_t i = 0; i < catalogOrder.size(); ++i) {
        const auto it = out.rows.constFind(catalogOrder[i].get());
        if (it != out.rows.cend())
            out.catalogIndex[size_t(it.value())] = int(i);
    }
    return out;
}

bool ContainerListModel::setEntries(ContainerList entries, const ContainerList &catalogOrder)
{
    return setEntries(std::move(entries), catalogOrder, Rows());
}

bool ContainerListModel::setEntries(ContainerList entries, const ContainerList &catalogOrder, Rows rows)
{
    if (entries == m_entries)
        return false;
    if (rows.size != entries.size() || rows.catalogIndex.size() != (catalogOrder.empty() ? 0 : entries.size()))
        rows = Rows::of(entries, catalogOrder);
    const int before = count();
    const int after = int(entries.size());
    // What the list replaced held is let go of on a worker: a large catalog takes a while to take apart.
    struct Old {
        ContainerList entries;
        Rows index;
        QHash<int, Rendered> rendered;
    };
    auto old = std::make_shared<Old>();
    const auto swapIn = [&] {
        old->entries = std::exchange(m_entries, std::move(entries));
        old->index = std::exchange(m_index, std::move(rows));
        old->rendered = std::exchange(m_rendered, {});
    };
    // The rows both lists have change in place and only the rest comes or goes: a view keeps its
    // cards and its place instead of building every card again. Rows outside each change keep
    // their data until it is told.
    if (before == 0 || after == 0) {
        beginResetModel();
        swapIn();
        m_count = after;
        endResetModel();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_count = after;
        endRemoveRows();
        swapIn();
        emit dataChanged(index(0), index(after - 1));
    } else {
        swapIn();
        emit dataChanged(index(0), index(before - 1));
        if (after > before) {
            beginInsertRows({}, before, after - 1);
            m_count = after;
            endInsertRows();
        }
    }
    if (before != count())
        emit countChanged();
    emit replaced();
    if (!old->entries.empty())
        QThreadPool::globalInstance()->start([old]() mutable { old.reset(); });
    return true;
}

void ContainerListModel::entriesChanged(const std::vector<const ContainerModel *> &changed, const QList<int> &roles)
{
    std::vector<int> rows;
    rows.reserve(changed.size());
    for (const ContainerModel *e : changed) {
        const auto it = m_index.rows.constFind(e);
        if (it != m_index.rows.cend())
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

// Besides the flags and problems, this names the roles that roleValue() derives from the selected
// version or the architecture. A role left out here would keep its old value in the views after
// statusChanged().
QList<int> ContainerListModel::statusRoles()
{
    return {InstalledRole,        BeingInstalledRole, InstallableRole, ProblemsRole, InCartRole, SelectedVersionRole,
            SafeArchitectureRole, HasArchDataRole,    VersionsRole,    IsPublicRole, SizeRole,   SourcesRole,
            AdditionalTermsRole};
}

void ContainerListModel::statusChanged()
{
    // An empty list has no first or last row to name in the signal.
    if (!m_entries.empty())
        emit dataChanged(index(0), index(count() - 1), statusRoles());
}

void ContainerListModel::invalidateDescriptions(DescriptionTemplate::Inputs changed)
{
    // A description never rendered has been shown to no one.
    std::vector<int> rows;
    for (auto it = m_rendered.begin(); it != m_rendered.end();) {
        if (changed == DescriptionTemplate::AllInputs || (it->reads & changed)) {
            rows.push_back(it.key());
            it = m_rendered.erase(it);
        } else {
            ++it;
        }
    }
    rowsChanged(std::move(rows), {RenderedDescriptionRole});
}

QVariantMap ContainerListModel::get(int row) const
{
    QVariantMap out;
    if (row < 0 || row >= count())
        return out;
    // Reads every role, including the rendered description, so this can run the renderer for a row
    // that was not shown yet. A row out of range gives an empty map.
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), data(index(row), it.key()));
    return out;
}

int ContainerListModel::indexOfName(const QString &name) const
{
    for (size_t i = 0; i < size_t(m_count); ++i) {
        if (m_entries[i]->name && *m_entries[i]->name == name)
            return int(i);
    }
    return -1;
}

QString ContainerListModel::pictureUrl(const QString &name)
{
    // Encoding keeps a name with reserved characters in one piece: "a/b" becomes "a%2Fb" and adds
    // no path segment. The encoded bytes are plain ASCII, so fromLatin1() loses nothing.
    return QStringLiteral("image://picture/") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}
