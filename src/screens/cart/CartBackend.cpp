#include "screens/cart/CartBackend.h"

#include "catalog/ContainerStatus.h"
#include "screens/cart/CartRowsModel.h"
#include "state/ContainerProvider.h"

namespace {

// Stores the value and returns true only if it differed, so callers emit a change signal just for
// real changes.
template<typename T> bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

CartBackend::CartBackend(QObject *parent)
    : QObject(parent)
    , m_rows(new CartRowsModel(this, this))
{}

void CartBackend::setProvider(ContainerProvider *provider)
{
    if (provider == m_provider)
        return;
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_provider = provider;
    m_rows->setCart(provider ? provider->cartModel() : nullptr);
    if (provider) {
        auto reread = [this] { update(); };
        m_connections = {
            connect(provider->cartState(), &CartState::contentsChanged, this, reread),
            connect(provider->device(), &DeviceState::capabilitiesChanged, this, reread),
            connect(provider->session(), &SessionState::authenticatedChanged, this, reread),
            connect(provider->filters(), &FilterState::architectureFilterChanged, this, reread),
        };
    }
    emit providerChanged();
    // Opening the screen evaluates the status first, so the entries show what the device has now.
    if (provider)
        provider->updateContainerStatus();
    update();
}

void CartBackend::update()
{
    const bool wasEmpty = empty();
    m_cart = m_provider ? m_provider->cart() : ContainerList{};
    m_capabilities = m_provider ? m_provider->capabilities() : QStringList{};
    m_architectureFilter = m_provider ? m_provider->architectureFilter() : QStringList{};
    const bool authenticated = m_provider && m_provider->authenticated();

    const bool can = canInstall(m_cart);
    const bool enabled = checkInstallSanity(can, m_cart, m_architectureFilter, authenticated);
    if (wasEmpty != empty())
        emit emptyChanged();
    if (assign(m_canInstall, can))
        emit canInstallChanged();
    if (assign(m_installEnabled, enabled))
        emit installEnabledChanged();
    if (assign(m_conflictLines, conflictLines(m_cart)))
        emit conflictLinesChanged();
    if (assign(m_installTooltipLines, installTooltipLines(authenticated, m_cart)))
        emit installTooltipLinesChanged();
    m_rows->answersChanged();
}

// One reason is enough: already installed, not installable, or problems of its own.
bool CartBackend::showWarning(const ContainerModel &entry)
{
    return entry.installed || !entry.installable || !entry.problems.isEmpty();
}

QString CartBackend::selectedVersion(const ContainerModel &entry, const QStringList &architectureFilter)
{
    // An explicit choice wins; an empty string counts as no choice.
    if (entry.selectedVersion && !entry.selectedVersion->isEmpty())
        return *entry.selectedVersion;
    const ContainerModelArchSpecific *data = entry.getArchSpecific(getSafeArchitecture(entry, architectureFilter));
    // Falls back to the first version listed for the architecture, or to an empty text when there
    // is no data or the list is empty.
    return data ? data->versions.value(0) : QString();
}

QString CartBackend::dependencyToolTipText(const ContainerModel &entry)
{
    return entry.dependenciesMandatory.isEmpty()
               ? QStringLiteral("This container have no additional dependencies.")
               : QStringLiteral("This container will require installation of following containers.");
}

// Gives "[a, b]" for two items and "[]" for none.
QString CartBackend::listText(const QStringList &items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Lines follow cart order and are not merged, so a problem reported by two entries appears twice.
QStringList CartBackend::conflictLines(const ContainerList &cart)
{
    QStringList lines;
    for (const ContainerPtr &e : cart)
        for (const QString &problem : e->problems.items())
            lines << QStringLiteral("• ") + problem;
    return lines;
}

QStringList CartBackend::warningLines(const ContainerModel &entry, const ContainerList &cart,
                                      const QStringList &deviceCapabilities)
{
    QStringList lines;
    if (entry.installed)
        lines << QStringLiteral("• This container is already installed on the device.");
    if (!entry.installable)
        lines << QStringLiteral("• Some of the capabilities aren't support by the device(Capabilities ") +
                     listText(deviceCapabilities) + QStringLiteral(") as required by this container(Capabilities ") +
                     listText(entry.capabilities) + QStringLiteral(").");
    // Adds the problems of the whole cart, not just those of this entry.
    return lines + conflictLines(cart);
}

// The authentication line comes before the conflicts; the list is empty when the device is
// authenticated and the cart has no problems.
QStringList CartBackend::installTooltipLines(bool authenticated, const ContainerList &cart)
{
    QStringList lines;
    if (!authenticated)
        lines << QStringLiteral("• The device isn't authenticated to install containers.");
    return lines + conflictLines(cart);
}

// One qualifying entry is enough: a cart with one installed and one installable, problem-free
// entry gives true. An empty cart gives false.
bool CartBackend::canInstall(const ContainerList &cart)
{
    for (const ContainerPtr &e : cart) {
        if (e->inCart && !e->installed && e->installable && e->problems.isEmpty())
            return true;
    }
    return false;
}

bool CartBackend::checkInstallSanity(bool canInstall, const ContainerList &cart, const QStringList &architectureFilter,
                                     bool authenticated)
{
    // With no architecture chosen, neither the public flags nor the authentication are consulted.
    if (architectureFilter.isEmpty())
        return canInstall;
    bool result = canInstall;
    for (const ContainerPtr &e : cart) {
        // The public flag of the device architecture's data; an entry without data or flag counts for
        // nothing, logged in or not.
        const ContainerModelArchSpecific *data = e->getArchSpecific(getSafeArchitecture(*e, architectureFilter));
        // isPublic is optional, so this tests whether the flag is present, not its value. An entry
        // whose flag is present but false goes on to the next test, where it counts only with
        // authentication.
        if (!data || !data->isPublic)
            continue;
        if (*data->isPublic || authenticated)
            result = true;
    }
    return result;
}
