#include "state/CatalogState.h"

#include "state/PictureImageProvider.h"

#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <future>
#include <system_error>
#include <utility>

namespace {

const QString &nameOf(const ContainerPtr &e)
{
    static const QString none;
    return e->name ? *e->name : none;
}

// From this many entries part of prepare() runs on a thread of its own.
constexpr std::size_t kBesideFrom = 1000;

// By UTF-16 code units; entries with equal names keep their catalog order.
ContainerList sortedByName(const ContainerList &list)
{
    // The names are gathered side by side first: comparing through every entry's pointer missed the
    // cache on each step and took most of the sort. Each comes with the four code units after the
    // prefix all names share, packed so that the numbers order as the units do; most comparisons end
    // there without reading the names.
    struct Name {
        quint64 head;
        QStringView name;
        std::size_t place;
    };
    std::vector<Name> names;
    names.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        prefetchAhead(list, i, &ContainerModel::name);
        names.push_back({0, nameOf(list[i]), i});
    }
    qsizetype shared = names.empty() ? 0 : names.front().name.size();
    for (const Name &n : names) {
        const QStringView first = names.front().name;
        qsizetype same = 0;
        while (same < shared && same < n.name.size() && n.name[same] == first[same])
            ++same;
        shared = same;
    }
    for (Name &n : names) {
        for (qsizetype k = shared; k < shared + 4; ++k)
            n.head = n.head << 16 | (k < n.name.size() ? n.name[k].unicode() : 0u);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const Name &a, const Name &b) { return a.head != b.head ? a.head < b.head : a.name < b.name; });
    ContainerList sorted;
    sorted.reserve(list.size());
    for (const Name &n : names)
        sorted.push_back(list[n.place]);
    return sorted;
}

QVariantMap iconVariant(const Icon &icon)
{
    return {{QStringLiteral("family"), icon.family}, {QStringLiteral("glyph"), icon.glyph}};
}

QVariantMap nodeVariant(CategoryItem &node)
{
    QVariantList children;
    for (const CategoryItemPtr &child : node.sortedChildren())
        children.append(nodeVariant(*child));
    return {
        {QStringLiteral("name"), node.name},
        {QStringLiteral("icon"), iconVariant(node.categoryIcon)},
        {QStringLiteral("priority"), node.priority},
        {QStringLiteral("children"), children},
    };
}

CategoryItemPtr copyNode(const CategoryItem &node)
{
    auto copy = std::make_shared<CategoryItem>(node);
    for (CategoryItemPtr &child : copy->children)
        child = copyNode(*child);
    return copy;
}

} // namespace

CatalogState::CatalogState(QObject *parent)
    : QObject(parent)
    , m_model(new ContainerListModel(this))
    , m_pictures(std::make_shared<PictureStore>())
{}

CatalogState::~CatalogState() = default;

PreparedCatalog CatalogState::prepare(ContainerList containers, const StatusEvaluation &evaluate, Categories categories)
{
    PreparedCatalog out;
    out.categories = std::move(categories);
    // The name order, the pictures and the category tree are gathered beside the rest on a large
    // catalog. None of them reads what the status writes.
    const auto gather = [&containers, &out] {
        out.byName = sortedByName(containers);
        out.pictures = PictureStore::collect(out.byName);
        out.categories.addAll(containers);
        for (const CategoryItemPtr &node : out.categories.sortedChildren())
            out.categoriesVariant.append(nodeVariant(*node));
    };
    std::future<void> beside;
    if (containers.size() >= kBesideFrom) {
        try {
            beside = std::async(std::launch::async, gather);
        } catch (const std::system_error &) {
            // No thread to be had: gathered below instead.
        }
    }
    out.status = evaluate(containers);
    QSet<QString> archs, licenses;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        prefetchAhead(containers, i, &ContainerModel::arch, &ContainerModel::license);
        const ContainerPtr &e = containers[i];
        for (const QString &a : e->arch)
            if (!archs.contains(a)) {
                archs.insert(a);
                out.architectures.append(a);
            }
        if (e->license && !licenses.contains(*e->license)) {
            licenses.insert(*e->license);
            out.licenses.append(*e->license);
        }
    }
    if (beside.valid())
        beside.get();
    else
        gather();
    out.containers = std::move(containers);
    return out;
}

Categories CatalogState::categoriesCopy() const
{
    Categories copy;
    copy.items.reserve(m_categories.items.size());
    for (const CategoryItemPtr &node : m_categories.items)
        copy.items.push_back(copyNode(*node));
    return copy;
}

void CatalogState::setCatalog(PreparedCatalog catalog)
{
    // The catalog replaced is freed on a worker: ten thousand entries take a while to take apart.
    auto old = std::make_shared<PreparedCatalog>();
    old->containers = std::exchange(m_containers, std::move(catalog.containers));
    old->status = std::exchange(m_statusIndex, std::move(catalog.status));
    m_categories = std::move(catalog.categories);
    if (catalog.categoriesVariant != m_categoriesVariant) {
        m_categoriesVariant = std::move(catalog.categoriesVariant);
        emit categoriesChanged();
    }
    // Pictures first: the cards built for the new list ask for them straight away.
    m_pictures->replace(std::move(catalog.pictures));
    m_model->setEntries(std::move(catalog.byName), m_containers, std::move(catalog.rows));
    mergeFilterValues(catalog.architectures, catalog.licenses);
    if (!old->containers.empty())
        QThreadPool::globalInstance()->start([old] { *old = PreparedCatalog(); });
}

void CatalogState::startLoading()
{
    setLoadError(QString());
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
}

void CatalogState::finishLoading(const QString &error)
{
    setLoadError(error);
    if (m_loading) {
        m_loading = false;
        emit loadingChanged();
    }
}

void CatalogState::setLoadError(const QString &error)
{
    if (error == m_loadError)
        return;
    m_loadError = error;
    emit loadErrorChanged();
}

void CatalogState::mergeFilterValues(const QStringList &architectures, const QStringList &licenses)
{
    const qsizetype archsBefore = m_allArchitectures.size();
    const qsizetype licensesBefore = m_allLicenses.size();
    for (const QString &a : architectures)
        if (!m_allArchitectures.contains(a))
            m_allArchitectures.append(a);
    for (const QString &l : licenses)
        if (!m_allLicenses.contains(l))
            m_allLicenses.append(l);
    if (m_allArchitectures.size() != archsBefore)
        std::sort(m_allArchitectures.begin(), m_allArchitectures.end());
    if (m_allArchitectures.size() != archsBefore || m_allLicenses.size() != licensesBefore)
        emit filterValuesChanged();
}

void CatalogState::getFiltersData()
{
    QSet<QString> archs(m_allArchitectures.cbegin(), m_allArchitectures.cend());
    QSet<QString> licenses(m_allLicenses.cbegin(), m_allLicenses.cend());
    const qsizetype archsBefore = m_allArchitectures.size();
    const qsizetype licensesBefore = m_allLicenses.size();
    for (const ContainerPtr &e : m_containers) {
        for (const QString &a : e->arch) {
            if (!archs.contains(a)) {
                archs.insert(a);
                m_allArchitectures.append(a);
            }
        }
        if (e->license && !licenses.contains(*e->license)) {
            licenses.insert(*e->license);
            m_allLicenses.append(*e->license);
        }
    }
    if (m_allArchitectures.size() != archsBefore)
        std::sort(m_allArchitectures.begin(), m_allArchitectures.end());
    if (m_allArchitectures.size() != archsBefore || m_allLicenses.size() != licensesBefore)
        emit filterValuesChanged();
}

void CatalogState::setBundles(std::vector<ordered_json> bundles)
{
    m_bundles = std::move(bundles);
    emit bundlesChanged();
}

void CatalogState::setSelectedContainer(const QString &value)
{
    if (value == m_selectedContainer)
        return;
    m_selectedContainer = value;
    emit selectedContainerChanged();
}

std::shared_ptr<const PictureStore> CatalogState::pictureStore() const
{
    return m_pictures;
}
