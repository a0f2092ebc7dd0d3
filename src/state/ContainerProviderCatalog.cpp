// Catalog loading, bundles, build number and the filters of the home screen.
#include "state/ContainerProvider.h"

#include "catalog/ContainerStatus.h"
#include "catalog/RegistryClient.h"
#include "device/DeviceLink.h"
#include "state/PictureImageProvider.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

const QString &nameOf(const ContainerPtr &e)
{
    static const QString none;
    return e->name ? *e->name : none;
}

// By UTF-16 code units; entries with equal names keep their catalog order.
ContainerList sortedByName(ContainerList list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const ContainerPtr &a, const ContainerPtr &b) { return nameOf(a) < nameOf(b); });
    return list;
}

template<typename Pred> ContainerList keep(const ContainerList &list, Pred pred)
{
    ContainerList out;
    out.reserve(list.size());
    for (const ContainerPtr &e : list) {
        if (pred(*e))
            out.push_back(e);
    }
    return out;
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

} // namespace

void ContainerProvider::getContainers()
{
    getContainers({});
}

void ContainerProvider::getContainers(std::function<void(bool)> done)
{
    RegistryClient *registry = m_service ? m_service->registry() : nullptr;
    if (!registry) {
        if (done)
            done(false);
        emit containersLoaded(false);
        return;
    }
    QPointer<ContainerProvider> self(this);
    registry->getAll([self, done](std::optional<ContainerList> result) {
        if (!self)
            return;
        if (result)
            self->loadCatalog(std::move(*result));
        if (done)
            done(result.has_value());
        emit self->containersLoaded(result.has_value());
    });
}

void ContainerProvider::loadCatalog(ContainerList containers)
{
    m_containers = std::move(containers);
    m_containersModel->setEntries(m_containers);
    m_categories.addAll(m_containers);
    rebuildCategoriesVariant();
    ::updateContainerStatus(m_containers, m_installed, m_processing, m_capabilities, m_architectureFilter);
    // Pictures first: the cards built for the new list ask for them straight away.
    m_pictures->replace(m_containers);
    m_containersByName = sortedByName(m_containers);
    setShownContainers(m_containersByName);
    getFiltersData();
    // Entries in the cart may be shared with the new list; their flags were re-evaluated.
    m_cartModel->refresh();
    notifyListeners();
}

void ContainerProvider::rebuildCategoriesVariant()
{
    QVariantList items;
    for (const CategoryItemPtr &node : m_categories.sortedChildren())
        items.append(nodeVariant(*node));
    m_categoriesVariant = items;
}

void ContainerProvider::getFiltersData()
{
    QSet<QString> archs(m_allArchitectures.cbegin(), m_allArchitectures.cend());
    QSet<QString> licenses(m_allLicenses.cbegin(), m_allLicenses.cend());
    const qsizetype archsBefore = m_allArchitectures.size();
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
}

void ContainerProvider::getBundles()
{
    getBundles({});
}

void ContainerProvider::getBundles(std::function<void(bool)> done)
{
    RegistryClient *registry = m_service ? m_service->registry() : nullptr;
    if (!registry) {
        if (done)
            done(false);
        emit bundlesLoaded(false);
        return;
    }
    QPointer<ContainerProvider> self(this);
    registry->getAllBundle([self, done](std::optional<std::vector<ordered_json>> result) {
        if (!self)
            return;
        if (result) {
            self->m_bundles = std::move(*result);
            self->notifyListeners();
        }
        if (done)
            done(result.has_value());
        emit self->bundlesLoaded(result.has_value());
    });
}

void ContainerProvider::getBuildnumber()
{
    QPointer<ContainerProvider> self(this);
    getBuildnumber([self](const QString &build) {
        if (self)
            emit self->buildnumberReady(build);
    });
}

void ContainerProvider::getBuildnumber(std::function<void(QString)> done)
{
    RegistryClient *registry = m_service ? m_service->registry() : nullptr;
    if (!registry) {
        if (done)
            done(QStringLiteral("-1"));
        return;
    }
    registry->getBuildnumber(std::move(done));
}

void ContainerProvider::setShownContainers(ContainerList list)
{
    m_shownContainers = std::move(list);
    m_shownModel->setEntries(m_shownContainers);
}

// The six tests of the home list, prepared once per pass over the catalog.
struct ContainerProvider::FilterTests {
    const ContainerProvider &p;
    const QStringList &considered;
    bool allowPublic = false;
    bool allowPrivate = false;
    std::function<bool(const ContainerModelArchSpecific &)> isPublic;

    explicit FilterTests(const ContainerProvider &provider)
        : p(provider)
        , considered(provider.m_architectureFilter.isEmpty() ? provider.m_allArchitectures
                                                             : provider.m_architectureFilter)
    {
        for (bool b : p.m_availabilityFilter)
            (b ? allowPublic : allowPrivate) = true;
        isPublic = [this](const ContainerModelArchSpecific &data) {
            return data.isPublic && (*data.isPublic ? allowPublic : allowPrivate);
        };
    }
    FilterTests(const FilterTests &) = delete;

    bool section(const ContainerModel &e) const
    {
        return p.m_sectionFilter.isEmpty() ||
               std::any_of(e.section.cbegin(), e.section.cend(),
                           [this](const CategoryData &c) { return c.name == p.m_sectionFilter; });
    }
    bool subSection(const ContainerModel &e) const
    {
        return p.m_subSectionFilter.isEmpty() ||
               std::any_of(e.section.cbegin(), e.section.cend(),
                           [this](const CategoryData &c) { return c.subsection == p.m_subSectionFilter; });
    }
    bool architecture(const ContainerModel &e) const
    {
        if (p.m_architectureFilter.isEmpty())
            return !e.arch.isEmpty();
        // operator== checks the length first; QStringList::contains runs a full comparison each time.
        for (const QString &a : e.arch) {
            for (const QString &f : p.m_architectureFilter) {
                if (a == f)
                    return true;
            }
        }
        return false;
    }
    bool license(const ContainerModel &e) const
    {
        return p.m_licenseFilter.isEmpty() || (e.license && p.m_licenseFilter.contains(*e.license));
    }
    bool availability(const ContainerModel &e) const { return e.trueForAnyArch(considered, isPublic); }
    bool name(const ContainerModel &e) const
    {
        return p.m_nameFilter.isEmpty() || (e.name && e.name->contains(p.m_nameFilter));
    }
    // The tests have no side effects, so the cheap ones go first; the outcome is the same.
    bool all(const ContainerModel &e) const
    {
        return name(e) && section(e) && subSection(e) && license(e) && architecture(e) && availability(e);
    }
};

void ContainerProvider::computeShownContainers()
{
    // One pass over the catalog already in name order: filtering keeps that order, so no sort.
    const FilterTests tests(*this);
    setShownContainers(keep(m_containersByName, [&](const ContainerModel &e) { return tests.all(e); }));
}

void ContainerProvider::applyFilters()
{
    computeShownContainers();
    notifyListeners();
}

void ContainerProvider::clearAllFilters()
{
    m_availabilityFilter = {true, false};
    m_nameFilter.clear();
    m_sectionFilter.clear();
    m_subSectionFilter.clear();
    m_licenseFilter.clear();
    setShownContainers(m_containersByName);
    notifyListeners();
}

void ContainerProvider::set_section_filter(const QString &section, const QString &subsection)
{
    m_sectionFilter = section;
    m_subSectionFilter = subsection;
    applyFilters();
}

void ContainerProvider::setSectionFilter(const QString &value)
{
    m_sectionFilter = value;
    applyFilters();
}

void ContainerProvider::setSubSectionFilter(const QString &value)
{
    m_subSectionFilter = value;
    applyFilters();
}

void ContainerProvider::setLicenseFilter(const QStringList &value)
{
    m_licenseFilter = value;
    applyFilters();
}

void ContainerProvider::setNameFilter(const QString &value)
{
    m_nameFilter = value;
    applyFilters();
}

void ContainerProvider::setAvailabilityFilter(std::vector<bool> value)
{
    m_availabilityFilter = std::move(value);
    applyFilters();
}

void ContainerProvider::setAvailabilityFilterVariant(const QVariantList &value)
{
    std::vector<bool> filter;
    filter.reserve(size_t(value.size()));
    for (const QVariant &v : value)
        filter.push_back(v.toBool());
    setAvailabilityFilter(std::move(filter));
}

ContainerList ContainerProvider::filterBySection(const ContainerList &list) const
{
    const FilterTests tests(*this);
    return keep(list, [&](const ContainerModel &e) { return tests.section(e); });
}

ContainerList ContainerProvider::filterBySubSection(const ContainerList &list) const
{
    const FilterTests tests(*this);
    return keep(list, [&](const ContainerModel &e) { return tests.subSection(e); });
}

ContainerList ContainerProvider::filterByArchitecture(const ContainerList &list) const
{
    const FilterTests tests(*this);
    return keep(list, [&](const ContainerModel &e) { return tests.architecture(e); });
}

ContainerList ContainerProvider::filterByLicense(const ContainerList &list) const
{
    const FilterTests tests(*this);
    return keep(list, [&](const ContainerModel &e) { return tests.license(e); });
}

ContainerList ContainerProvider::filterByPublic(const ContainerList &list) const
{
    const FilterTests tests(*this);
    return keep(list, [&](const ContainerModel &e) { return tests.availability(e); });
}

ContainerList ContainerProvider::filterByName(const ContainerList &list) const
{
    const FilterTests tests(*this);
    return keep(list, [&](const ContainerModel &e) { return tests.name(e); });
}
