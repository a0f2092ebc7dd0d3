// Catalog loading, bundles, build number and the filters of the home screen.
#include "state/ContainerProvider.h"

#include "catalog/ContainerStatus.h"
#include "catalog/RegistryClient.h"
#include "device/DeviceLink.h"
#include "utils/Worker.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace {

// Returns the entries that pass, in their old order. Only the pointers are copied, so the result
// shares its entries with the input list.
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
    const quint64 load = ++m_catalogLoad;
    m_catalog->startLoading();
    RegistryClient *registry = m_service ? m_service->registry() : nullptr;
    if (!registry) {
        m_catalog->finishLoading(QStringLiteral("The catalog could not be loaded: no registry connection."));
        if (done)
            done(false);
        emit containersLoaded(false);
        return;
    }
    QPointer<ContainerProvider> self(this);
    // A load may take its catalog more than once: early with the registries that answered while a
    // slow one keeps it waiting, then whole. The user and the caller hear of it once, at the first.
    struct Progress {
        int started = 0;
        int taken = -1;
        bool told = false;
    };
    auto progress = std::make_shared<Progress>();
    // Whatever happens to the load, only the newest one tells the user and the caller.
    auto finish = [self, load, done, progress](bool ok, const QString &error) {
        if (progress->told)
            return;
        progress->told = true;
        if (!self || load != self->m_catalogLoad) {
            if (self && done)
                done(false);
            return;
        }
        self->m_catalog->finishLoading(error);
        if (done)
            done(ok);
        emit self->containersLoaded(ok);
    };
    // Reads and prepares on a worker; `whole` when every registry is in.
    auto read = [self, load, finish, progress](std::vector<RegistryClient::CatalogSource> sources, bool whole) {
        RegistryClient *client = self->m_service ? self->m_service->registry() : nullptr;
        const QDateTime now = client ? client->now() : QDateTime::currentDateTimeUtc();
        const qsizetype registries = qsizetype(sources.size());
        const CatalogInputs inputs = self->catalogInputs();
        struct Loaded {
            ReadyCatalog catalog;
            int read = 0;
        };
        const int step = progress->started++;
        Worker::run(
            self.data(),
            [sources = std::move(sources), now, inputs, categories = self->m_catalog->categoriesCopy(),
             tests = self->shownTests()]() mutable {
                Loaded loaded;
                ContainerList entries = RegistryClient::readCatalogs(std::move(sources), now, &loaded.read);
                loaded.catalog = prepareCatalog(std::move(entries), inputs, std::move(categories), std::move(tests));
                return loaded;
            },
            [self, load, finish, inputs, registries, whole, step, progress](std::shared_ptr<Loaded> loaded) {
                if (!self || load != self->m_catalogLoad) {
                    finish(false, {});
                    return;
                }
                // An early catalog with nothing readable yet waits for the rest, and so does one that
                // would replace a catalog with a cart: an entry in it may be of a registry still out.
                // A late one never replaces what a later step took.
                if (!whole && (!loaded || loaded->read == 0 || self->m_cartModel->count() > 0))
                    return;
                if (step < progress->taken)
                    return;
                if (!loaded) {
                    finish(false, QStringLiteral("The catalog could not be loaded."));
                    return;
                }
                progress->taken = step;
                self->takeCatalog(std::move(loaded->catalog), inputs);
                QString error;
                if (registries == 0)
                    error = QStringLiteral("No registry offers a catalog.");
                else if (loaded->read == 0)
                    error = QStringLiteral("No registry answered with a readable catalog.");
                finish(true, error);
            });
        if (self->catalogReading)
            self->catalogReading();
    };
    registry->fetchCatalogs(
        [self, load, finish, read](std::optional<std::vector<RegistryClient::CatalogSource>> sources) {
            if (!self || load != self->m_catalogLoad) {
                finish(false, {});
                return;
            }
            if (!sources) {
                finish(false,
                       QStringLiteral("The catalog could not be loaded: the registry list is missing or unreadable."));
                return;
            }
            read(std::move(*sources), true);
        },
        [self, load, read](std::vector<RegistryClient::CatalogSource> sources) {
            if (self && load == self->m_catalogLoad && self->m_cartModel->count() == 0)
                read(std::move(sources), false);
        });
}

ContainerProvider::ReadyCatalog ContainerProvider::prepareCatalog(ContainerList containers, const CatalogInputs &inputs,
                                                                  Categories categories,
                                                                  std::optional<FilterState::Tests> tests)
{
    const auto evaluate = [&inputs](const ContainerList &entries) {
        ContainerStatusIndex status(entries);
        evaluateNewCatalog(entries, status, inputs);
        return status;
    };
    ReadyCatalog out;
    out.catalog = CatalogState::prepare(std::move(containers), evaluate, std::move(categories));
    const ContainerList &byName = out.catalog.byName;
    out.catalog.rows = ContainerListModel::Rows::of(byName, out.catalog.containers);
    if (tests) {
        out.tests = tests->withCatalogArchitectures(out.catalog.architectures);
        out.shown = ShownContainersModel::acceptedRows(byName, *out.tests);
    }
    out.cart.resize(byName.size());
    for (std::size_t i = 0; i < byName.size(); ++i) {
        prefetchAhead(byName, i, &ContainerModel::inCart);
        out.cart[i] = byName[i]->inCart;
    }
    return out;
}

std::optional<FilterState::Tests> ContainerProvider::shownTests() const
{
    if (!m_filters->anyInForce())
        return std::nullopt;
    return m_shownModel->tests();
}

void ContainerProvider::loadCatalog(ContainerList containers)
{
    const CatalogInputs inputs = catalogInputs();
    takeCatalog(prepareCatalog(std::move(containers), inputs, m_catalog->categoriesCopy(), shownTests()), inputs);
}

void ContainerProvider::takeCatalog(ReadyCatalog ready, const CatalogInputs &inputs)
{
    PreparedCatalog &catalog = ready.catalog;
    // The cart or the device changed while the catalog was prepared: evaluate again from what is now.
    const CatalogInputs current = catalogInputs();
    const bool sameInputs = current == inputs;
    if (!sameInputs)
        evaluateNewCatalog(catalog.containers, catalog.status, current);
    // Each list takes the rows worked out with the catalog; what changed since (a filter, the cart)
    // is caught up after it.
    m_shownModel->setFiltered(false);
    m_shownModel->expectRows(ready.tests ? std::move(ready.shown) : std::vector<bool>());
    m_cartModel->expectRows(sameInputs ? std::move(ready.cart) : std::vector<bool>());
    m_catalog->setCatalog(std::move(catalog));
    // The filters in force apply to the new catalog too (an architecture reported before it came, the
    // choices kept across an installation's reload); without any, the whole catalog shows.
    m_shownModel->setFiltered(m_filters->anyInForce());
    if (m_shownModel->filterTests() != ready.tests)
        m_shownModel->endExpected();
    for (ContainerProxyModel *list :
         {static_cast<ContainerProxyModel *>(m_shownModel), static_cast<ContainerProxyModel *>(m_cartModel)}) {
        list->refilter();
        list->endExpected();
    }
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

// On failure the bundles loaded earlier stay. Both done and the signal report the outcome, unless
// the provider is gone by the time the reply comes.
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
            // Moving the vector out leaves the optional engaged, so has_value() below still tells
            // success.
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

// Without a registry the answer is the text "-1", given before this call returns. The overload
// above passes that on as a build number too.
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

void ContainerProvider::applyFilters()
{
    m_shownModel->setFiltered(true);
    // One pass over the entries costs less than the proxy asking for each row on its own.
    m_shownModel->expectRows(
        ShownContainersModel::acceptedRows(m_catalog->model()->entries(), *m_shownModel->filterTests()));
    m_shownModel->refilter();
    m_shownModel->endExpected();
    notifyListeners();
}

void ContainerProvider::clearAllFilters()
{
    m_filters->clearAll();
}

// This and the setters below only hand the value to m_filters; none of them filters the list here.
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
    const FilterState::Tests tests = m_shownModel->tests();
    return keep(list, [&](const ContainerModel &e) { return tests.section(e); });
}

ContainerList ContainerProvider::filterBySubSection(const ContainerList &list) const
{
    const FilterState::Tests tests = m_shownModel->tests();
    return keep(list, [&](const ContainerModel &e) { return tests.subSection(e); });
}

ContainerList ContainerProvider::filterByArchitecture(const ContainerList &list) const
{
    const FilterState::Tests tests = m_shownModel->tests();
    return keep(list, [&](const ContainerModel &e) { return tests.architecture(e); });
}

ContainerList ContainerProvider::filterByLicense(const ContainerList &list) const
{
    const FilterState::Tests tests = m_shownModel->tests();
    return keep(list, [&](const ContainerModel &e) { return tests.license(e); });
}

ContainerList ContainerProvider::filterByPublic(const ContainerList &list) const
{
    const FilterState::Tests tests = m_shownModel->tests();
    return keep(list, [&](const ContainerModel &e) { return tests.availability(e); });
}

ContainerList ContainerProvider::filterByName(const ContainerList &list) const
{
    const FilterState::Tests tests = m_shownModel->tests();
    return keep(list, [&](const ContainerModel &e) { return tests.name(e); });
}
