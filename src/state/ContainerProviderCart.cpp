#include "state/ContainerProvider.h"

#include "catalog/ContainerStatus.h"
#include "catalog/LicenseTerms.h"
#include "device/DeviceLink.h"
#include "device/PayloadCodec.h"

#include <QTimer>

#include <nlohmann/json.hpp>

namespace {

// Cart names are compared without outer spaces and case: " Web " and "web" give the same key.
QString cartKey(const QString &name)
{
    return name.trimmed().toLower();
}

bool namesMatch(const QString &a, const QString &b)
{
    return cartKey(a) == cartKey(b);
}

// Cuts a "name:version" item at its first colon: "web:1.2" gives "web", and an item without a
// colon is returned whole.
QString itemName(const QString &item)
{
    const qsizetype colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? item : item.left(colon);
}

// The version is ignored, so a name counts as listed whatever version it was planned with.
bool listHasItemNamed(const QStringList &items, const QString &name)
{
    for (const QString &item : items)
        if (namesMatch(itemName(item), name))
            return true;
    return false;
}

// The architecture the cart uses for an entry: the device's, else the entry's first.
const ContainerModelArchSpecific *cartArchData(const ContainerModel &e, const QStringList &architectureFilter)
{
    // Only the first architecture of the filter counts. The result may be null, which callers have
    // to check.
    if (!architectureFilter.isEmpty())
        return e.getArchSpecific(architectureFilter.first());
    if (e.archSpecific.empty())
        return nullptr;
    return &e.archSpecific.front().second;
}

} // namespace

void ContainerProvider::addToCart(const QString &name)
{
    std::vector<const ContainerModel *> changed;
    addToCartNoNotify(name, changed);
    cartChanged(changed);
}

void ContainerProvider::addAllToCart(const QStringList &names)
{
    std::vector<const ContainerModel *> changed;
    for (const QString &name : names)
        addToCartNoNotify(name, changed);
    cartChanged(changed);
}

// Marks the matching entries and, recursively, their mandatory dependencies. It only collects into
// changed, so that a whole dependency tree costs one cartChanged() in addToCart().
void ContainerProvider::addToCartNoNotify(const QString &name, std::vector<const ContainerModel *> &changed)
{
    const QStringList installed = m_device->installed();
    const QStringList architectureFilter = m_filters->architectureFilter();
    const QString version = m_device->version();
    for (const ContainerPtr &e : m_catalog->containers()) {
        const QString n = e->nameOrEmpty();
        // An installed entry is passed over together with its dependencies. The inCart test ends
        // the recursion when two entries need each other.
        if (e->inCart || installed.contains(n) || !namesMatch(n, name))
            continue;
        e->inCart = true; // first, so dependency cycles end
        changed.push_back(e.get());
        const ContainerModelArchSpecific *data = cartArchData(*e, architectureFilter);
        // The device's own version is preferred if the entry offers it: on device version "2.1",
        // an entry with 2.0 and 2.1 gets "2.1", one with only 2.0 gets "latest".
        if (data && data->versions.contains(version))
            e->selectedVersion = version;
        else
            e->selectedVersion = QStringLiteral("latest");
        for (const QString &dep : e->dependenciesMandatory)
            addToCartNoNotify(dep, changed);
    }
}

void ContainerProvider::cartChanged(const std::vector<const ContainerModel *> &changed)
{
    m_cartModel->refilter();
    // Conflicts between cart entries depend on what else is in the cart.
    if (!evaluateStatus(changed))
        m_cartState->announce();
    notifyListeners();
}

void ContainerProvider::removeFromCartByName(const QString &name)
{
    // Two registries may list the same name: every copy leaves the cart.
    std::vector<const ContainerModel *> changed;
    // Dependencies that came in with the entry stay in the cart, and selectedVersion is left as it
    // is.
    for (const ContainerPtr &e : m_catalog->containers()) {
        if (namesMatch(e->nameOrEmpty(), name)) {
            e->inCart = false;
            changed.push_back(e.get());
        }
    }
    if (changed.empty()) {
        notifyListeners();
        return;
    }
    cartChanged(changed);
}

// The empty list means no entry was edited; statuses and the cart model are still brought up to
// date.
void ContainerProvider::refreshCart()
{
    cartChanged({});
}

void ContainerProvider::clearCart()
{
    std::vector<const ContainerModel *> changed;
    for (const ContainerPtr &e : m_catalog->containers()) {
        // Tested before the fields are reset below. The version counts too, because an entry
        // removed by name is out of the cart but still has one.
        if (e->inCart || e->selectedVersion)
            changed.push_back(e.get());
        e->inCart = false;
        e->selectedVersion.reset();
    }
    cartChanged(changed);
}

// The version is stored as given, without a look at what the entry offers. If no cart entry has
// exactly this name, nothing is announced.
void ContainerProvider::setCartVersion(const QString &name, const QString &version)
{
    std::vector<const ContainerModel *> changed;
    for (const ContainerPtr &e : m_catalog->containers()) {
        if (e->inCart && e->nameOrEmpty() == name) {
            e->selectedVersion = version;
            changed.push_back(e.get());
        }
    }
    if (!changed.empty())
        cartChanged(changed);
}

// Works out "name:version" items and the terms to accept, without changing the cart. On an error
// the plan returns half filled, so callers must check error before using items or terms.
ContainerProvider::InstallPlan ContainerProvider::planInstall() const
{
    InstallPlan plan;
    const QStringList installed = m_device->installed();
    const QStringList architectureFilter = m_filters->architectureFilter();
    const QString deviceVersion = m_device->version();
    for (const ContainerPtr &ep : cart()) {
        const ContainerModel &e = *ep;
        if (!e.inCart || e.installed || !e.installable)
            continue;
        const QString en = e.nameOrEmpty();
        if (!e.dependenciesMandatory.isEmpty()) {
            for (const QString &d : e.dependenciesMandatory) {
                // An installed dependency needs neither an item nor consent to its terms.
                if (installed.contains(d))
                    continue;
                // Each dependency on its own: what the previous one was says nothing about this one.
                bool depInstallable = true;
                // Both flags start true, so a dependency no catalog entry matches is still
                // requested, with the device's version.
                bool depSupported = true;
                for (const ContainerPtr &xp : m_catalog->containers()) {
                    const ContainerModel &x = *xp;
                    if (!namesMatch(x.nameOrEmpty(), d))
                        continue;
                    const ContainerModelArchSpecific *data = cartArchData(x, architectureFilter);
                    if (data && !data->additionalTerms.empty())
                        plan.terms.push_back({d, data->additionalTerms});
                    // Two flags, because an installed dependency must not be requested again, yet
                    // is no reason to refuse the plan while it is supported.
                    depInstallable = x.installed ? false : x.installable;
                    depSupported = x.installable;
                }
                // Dependencies go in ahead of the entry that needs them. One already listed is not
                // repeated.
                if (!listHasItemNamed(plan.items, d) && depInstallable) {
                    plan.items << d + QLatin1Char(':') + deviceVersion;
                } else if (!depSupported) {
                    plan.error = en + QStringLiteral(" depend on ") + d +
                                 QStringLiteral(" which isn't supported by the device.");
                    return plan;
                }
            }
        }
        const ContainerModelArchSpecific *data = e.getArchSpecific(getSafeArchitecture(e));
        if (data && !data->additionalTerms.empty())
            plan.terms.push_back({en, data->additionalTerms});
        QString version;
        // The user's choice comes first, then the first version listed for the architecture.
        if (e.selectedVersion)
            version = *e.selectedVersion;
        else if (data && !data->versions.isEmpty())
            version = data->versions.first();
        else
            version = QStringLiteral("latest"); // nothing better is known; the device picks its newest
        // An entry already planned as a dependency keeps the item written there.
        if (!listHasItemNamed(plan.items, en))
            plan.items << en + QLatin1Char(':') + version;
    }
    return plan;
}

void ContainerProvider::onInstall()
{
    if (m_cartState->installPending())
        return; // the terms dialog of an earlier press is still open
    InstallPlan plan = planInstall();
    if (!plan.error.isEmpty()) {
        showErrorMsg(plan.error);
        return;
    }
    if (plan.terms.empty()) {
        finishInstall(plan.items);
        return;
    }
    // Stored before the signal goes out: a directly connected receiver may answer at once, and
    // answerAdditionalLicense() ignores answers while nothing is pending.
    m_cartState->setPending(plan.items);
    QVariantList table;
    for (const auto &[heading, url] : transformTerms(plan.terms))
        table << QVariantMap{{QStringLiteral("title"), heading}, {QStringLiteral("url"), url}};
    emit additionalLicenseRequested(table);
}

void ContainerProvider::answerAdditionalLicense(bool accepted)
{
    if (!m_cartState->installPending())
        return;
    // Taken before the answer is looked at, so a refusal uses up the pending items as well. The
    // cart itself stays as it was.
    const QStringList items = m_cartState->takePending();
    if (!accepted) {
        showErrorMsg(QStringLiteral("Additional terms not accepted."));
        return;
    }
    finishInstall(items);
}

void ContainerProvider::finishInstall(const QStringList &items)
{
    // Reporting an installation that never left would lose the user's cart for nothing.
    if (items.isEmpty()) {
        showErrorMsg(QStringLiteral("None of the containers in the cart can be installed on this device."));
        return;
    }
    if (!installContainers(items)) {
        showErrorMsg(QStringLiteral("The device is not connected. Nothing was installed."));
        return;
    }
    clearCart();
    showInfoMsg(QStringLiteral("Initiated installation of %1 container(s).").arg(items.size()));
    // The provider is the timer's context, so the reload is dropped if the provider is destroyed
    // first.
    QTimer::singleShot(installReloadDelayMs, this, [this] {
        emit homeResetRequested();
        getContainers();
    });
}

// Sends the items as one JSON array, such as ["web:2.1","db:latest"]. False means the command was
// not published, and finishInstall() then keeps the cart.
bool ContainerProvider::installContainers(const QStringList &items)
{
    if (!m_service)
        return false;
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const QString &item : items)
        array.push_back(item.toStdString());
    return m_service->publishCommand(QStringLiteral("/orvale/install"), PayloadCodec::compactJsonText(array));
}
