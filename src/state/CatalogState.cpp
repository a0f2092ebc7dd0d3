#include "state/CatalogState.h"

#include "state/PictureImageProvider.h"

#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <bit>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>

namespace {

// A missing name counts as empty. The static string gives the returned reference, and the views
// sortedByName() takes of it, something that outlives the call.
const QString &nameOf(const ContainerPtr &e)
{
    static const QString none;
    return e->name ? *e->name : none;
}

// From this many entries part of prepare() runs on a thread of its own.
constexpr std::size_t kBesideFrom = 1000;

// -1, 0 or 1 as `a` orders before, with or after `b` by UTF-16 code units; four units at a time.
int compareUnits(const char16_t *a, std::size_t na, const char16_t *b, std::size_t nb)
{
    const std::size_t n = std::min(na, nb);
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= n; i += 4) {
            quint64 x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) {
                // The lowest differing bit is in the first differing unit.
                const std::size_t k = i + std::size_t(std::countr_zero(x ^ y) / 16);
                return a[k] < b[k] ? -1 : 1;
            }
        }
    }
    for (; i < n; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

struct SortName {
    quint64 head; // four code units of the name from where its run is looked at
    quint32 offset, size, place;
};

// Packs the four units of `n` from `at`, so that the numbers order as the units do.
quint64 unitsAt(const char16_t *text, const SortName &n, std::size_t at)
{
    quint64 head = 0;
    for (std::size_t k = at; k < at + 4; ++k)
        head = head << 16 | (k < n.size ? text[n.offset + k] : 0u);
    return head;
}

// Orders names four units a step: each step sorts a run of names that agree on their first `at`
// units by the next four, and goes on in each group that agrees on those. A small group, or one where
// a name ends within them, is put in order by comparing the rest of the names. The runs left wait on a list, not the
// stack: names may share a prefix of any length.
void sortNames(const char16_t *text, std::vector<SortName> &names)
{
    // A group this small is sorted by comparing the rest of its names instead of step by step.
    constexpr std::ptrdiff_t kFewNames = 32;
    struct Run {
        SortName *begin, *end;
        std::size_t at;
    };
    std::vector<Run> runs{{names.data(), names.data() + names.size(), 0}};
    while (!runs.empty()) {
        const auto [begin, end, at] = runs.back();
        runs.pop_back();
        for (SortName *n = begin; n != end; ++n)
            n->head = unitsAt(text, *n, at);
        std::stable_sort(begin, end, [](const SortName &a, const SortName &b) { return a.head < b.head; });
        for (SortName *group = begin; group != end;) {
            SortName *next = group + 1;
            bool ends = group->size <= at + 4;
            while (next != end && next->head == group->head) {
                ends = ends || next->size <= at + 4;
                ++next;
            }
            if (next - group > kFewNames && !ends)
                runs.push_back({group, next, at + 4});
            else if (next - group > 1)
                // Every name of the run is longer than `at` and agrees on the units before it.
                std::stable_sort(group, next, [text, at](const SortName &a, const SortName &b) {
                    return compareUnits(text + a.offset + at, a.size - at, text + b.offset + at, b.size - at) < 0;
                });
            group = next;
        }
    }
}

// By UTF-16 code units; entries with equal names keep their catalog order.
ContainerList sortedByName(const ContainerList &list)
{
    // The names are copied side by side into one buffer first: comparing through every entry's
    // pointers missed the cache on each step and took most of the sort.
    std::vector<SortName> names;
    names.reserve(list.size());
    std::vector<char16_t> units;
    units.reserve(list.size() * 32);
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Two steps ahead: the entry, then the name's text once the entry is in the cache.
        if (i + 2 * kAhead < list.size())
            __builtin_prefetch(&list[i + 2 * kAhead]->name);
        if (i + kAhead < list.size()) {
            if (const auto &ahead = list[i + kAhead]->name)
                __builtin_prefetch(ahead->constData());
        }
        const QString &name = nameOf(list[i]);
        names.push_back({0, quint32(units.size()), quint32(name.size()), quint32(i)});
        const auto *from = reinterpret_cast<const char16_t *>(name.constData()); // one copy, not unit by unit
        units.insert(units.end(), from, from + name.size());
    }
    sortNames(units.data(), names);
    ContainerList sorted;
    sorted.reserve(list.size());
    for (const SortName &n : names)
        sorted.push_back(list[n.place]);
    return sorted;
}

// The distinct architectures and licences of `containers`, in catalog order. Entries read together
// share the texts of equal values, so a text met just before is known without hashing it again.
void filterValues(const ContainerList &containers, QStringList &architectures, QStringList &licenses)
{
    QSet<QString> archs, seenLicenses;
    using Seen = std::pair<const QChar *, qsizetype>;
    Seen lastArch[2] = {}, lastLicense = {};
    const auto known = [](const QString &text, Seen &last) {
        const Seen now(text.constData(), text.size());
        return std::exchange(last, now) == now;
    };
    for (std::size_t i = 0; i < containers.size(); ++i) {
        prefetchAhead(containers, i, &ContainerModel::arch, &ContainerModel::license);
        const ContainerPtr &e = containers[i];
        for (qsizetype k = 0; k < e->arch.size(); ++k) {
            const QString &a = e->arch[k];
            if (known(a, lastArch[k % 2]))
                continue;
            if (!archs.contains(a)) {
                archs.insert(a);
                architectures.append(a);
            }
        }
        if (e->license && !known(*e->license, lastLicense) && !seenLicenses.contains(*e->license)) {
            seenLicenses.insert(*e->license);
            licenses.append(*e->license);
        }
    }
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

// Copying a node copies only the pointers to its children, so each child is replaced by a copy of
// its own, down to the leaves.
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
    // The name order with the pictures, the category tree and the filter values are each gathered on
    // a thread of their own on a large catalog, beside the status: every pass over the entries waits
    // on memory more than it computes. None of them reads what the status writes.
    const auto names = [&containers, &out] {
        out.byName = sortedByName(containers);
        out.pictures = PictureStore::collect(out.byName);
    };
    const auto tree = [&containers, &out] {
        out.categories.addAll(containers);
        for (const CategoryItemPtr &node : out.categories.sortedChildren())
            out.categoriesVariant.append(nodeVariant(*node));
    };
    const auto filters = [&containers, &out] { filterValues(containers, out.architectures, out.licenses); };
    std::future<void> besideNames, besideTree, besideFilters;
    if (containers.size() >= kBesideFrom) {
        try {
            besideNames = std::async(std::launch::async, names);
            besideTree = std::async(std::launch::async, tree);
            besideFilters = std::async(std::launch::async, filters);
        } catch (const std::system_error &) {
            // No thread to be had: gathered below instead.
        }
    }
    out.status = evaluate(containers);
    const auto join = [](std::future<void> &beside, const auto &gather) {
        if (beside.valid())
            beside.get();
        else
            gather();
    };
    join(besideNames, names);
    join(besideTree, tree);
    join(besideFilters, filters);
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
    // Cleared before loading changes, so a handler of loadingChanged does not read the error of
    // the load before.
    setLoadError(QString());
    if (!m_loading) {
        m_loading = true;
        emit loadingChanged();
    }
}

void CatalogState::finishLoading(const QString &error)
{
    // Set before loading drops, so a handler of loadingChanged already reads the outcome of this
    // load.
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
    // Values are only appended, so a different size is enough to show a change. Architectures are
    // kept sorted, while licences stay in the order they were met.
    if (m_allArchitectures.size() != archsBefore)
        std::sort(m_allArchitectures.begin(), m_allArchitectures.end());
    if (m_allArchitectures.size() != archsBefore || m_allLicenses.size() != licensesBefore)
        emit filterValuesChanged();
}

void CatalogState::getFiltersData()
{
    // Does the work of mergeFilterValues() straight from the entries held. The sets avoid
    // searching the growing lists once for every entry.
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
