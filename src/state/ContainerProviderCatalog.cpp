// Catalog loading, bundles, build number and the filters of the home screen.
#include "state/ContainerProvider.h"

#include "catalog/ContainerStatus.h"
#include "catalog/RegistryClient.h"
#include "device/DeviceLink.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {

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
    // The user's cart outlives a reload: entries of the same name stay in it with their versions.
    QHash<QString, std::optional<QString>> kept;
    for (const ContainerPtr &e : m_catalog->containers()) {
        if (e->inCart && e->name)
            kept.insert(*e->name, e->selectedVersion);
    }
    for (const ContainerPtr &e : containers) {
        const auto it = e->name ? kept.constFind(*e->name) : kept.cend();
        if (it != kept.cend() && !e->inCart) {
            e->inCart = true;
            e->selectedVersion = it.value();
        }
    }
    ContainerStatusIndex status(containers);
    status.update(m_device->installed(), m_device->processing(), m_device->capabilities(),
                  m_filters->architectureFilter());
    m_shownTests.reset();
    m_catalog->setCatalog(std::move(containers), std::move(status));
    // The filters in force apply to the new catalog too (an architecture reported before it came, the
    // choices kept across an installation's reload); without any, the whole catalog shows.
    if (m_filters->anyInForce())
        m_shownTests.emplace(filterTests());
    m_shownModel->refilter();
    m_cartModel->refilter();
    m_cartState->announce();
    notifyListeners();
}

void ContainerProvider::getFiltersData()
{
    m_catalog->getFiltersData();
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
            self->m_catalog->setBundles(std::move(*result));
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

FilterState::Tests ContainerProvider::filterTests() const
{
    return FilterState::Tests(*m_filters, m_catalog->allArchitectures());
}

void ContainerProvider::applyFilters()
{
    if (m_clearingFilters)
        return;
    m_shownTests.emplace(filterTests());
    m_shownModel->refilter();
    notifyListeners();
}

void ContainerProvider::clearAllFilters()
{
    m_clearingFilters = true;
    m_filters->clearAll();
    m_clearingFilters = false;
    m_shownTests.reset();
    m_shownModel->refilter();
    notifyListeners();
}

void ContainerProvider::set_section_filter(const QString &section, const QString &subsection)
{
    m_filters->setSection(section, subsection);
}

void ContainerProvider::setSectionFilter(const QString &value)
{
    m_filters->setSectionFilter(value);
}

void ContainerProvider::setSubSectionFilter(const QString &value)
{
    m_filters->setSubSectionFilter(value);
}

void ContainerProvider::setLicenseFilter(const QStringList &value)
{
    m_filters->setLicenseFilter(value);
}

void ContainerProvider::setNameFilter(const QString &value)
{
    m_filters->setNameFilter(value);
}

void ContainerProvider::setAvailabilityFilter(std::vector<bool> value)
{
    m_filters->setAvailabilityFilter(std::move(value));
}

void ContainerProvider::setAvailabilityFilterVariant(const QVariantList &value)
{
    m_filters->setAvailabilityFilterVariant(value);
}

ContainerList ContainerProvider::filterBySection(const ContainerList &list) const
{
    const FilterState::Tests tests = filterTests();
    return keep(list, [&](const ContainerModel &e) { return tests.section(e); });
}

ContainerList ContainerProvider::filterBySubSection(const ContainerList &list) const
{
    const FilterState::Tests tests = filterTests();
    return keep(list, [&](const ContainerModel &e) { return tests.subSection(e); });
}

ContainerList ContainerProvider::filterByArchitecture(const ContainerList &list) const
{
    const FilterState::Tests tests = filterTests();
    return keep(list, [&](const ContainerModel &e) { return tests.architecture(e); });
}

ContainerList ContainerProvider::filterByLicense(const ContainerList &list) const
{
    const FilterState::Tests tests = filterTests();
    return keep(list, [&](const ContainerModel &e) { return tests.license(e); });
}

ContainerList ContainerProvider::filterByPublic(const ContainerList &list) const
{
    const FilterState::Tests tests = filterTests();
    return keep(list, [&](const ContainerModel &e) { return tests.availability(e); });
}

ContainerList ContainerProvider::filterByName(const ContainerList &list) const
{
    const FilterState::Tests tests = filterTests();
    return keep(list, [&](const ContainerModel &e) { return tests.name(e); });
}
