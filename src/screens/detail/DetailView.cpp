#include "screens/detail/DetailView.h"
#include "utils/Logging.h"

#include "config/AssetFinder.h"
#include "config/ConfigModel.h"
#include "markdown/MarkdownRenderer.h"
#include "screens/api/ApiDocuments.h"
#include "screens/api/ApiImageStore.h"
#include "state/ContainerListModel.h"
#include "state/ContainerProvider.h"
#include "utils/LinkPolicy.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlEngine>

namespace {

// Grey of the inert cart controls.
// Dark enough for white text (6.2:1).
const QColor kInertGrey(0x61, 0x61, 0x61);

// Linear scan in list order; the first entry with exactly this name wins, and entries without a
// name are skipped. The list must hold no null pointers, since each element is dereferenced.
ContainerPtr findEntry(const ContainerList &containers, const QString &name)
{
    for (const ContainerPtr &e : containers) {
        if (e->name && *e->name == name)
            return e;
    }
    return nullptr;
}

} // namespace

DetailView::DetailView(QObject *parent)
    : QObject(parent)
{
    // Queued: a picture that fails at once must not re-enter the rendering.
    connect(
        ApiImageStore::instance(), &ApiImageStore::finished, this,
        [this](const QString &address) {
            if (m_pictures.contains(address)) {
                renderDescription(true, false);
                emit changed();
            }
        },
        Qt::QueuedConnection);
}

void DetailView::setProvider(ContainerProvider *provider)
{
    if (provider == m_provider)
        return;
    // The member list is emptied before the old connections are cut, so it stays empty when the
    // new provider is null and the old one can no longer trigger a refresh.
    for (const QMetaObject::Connection &c : std::exchange(m_connections, {}))
        disconnect(c);
    m_provider = provider;
    if (m_provider)
        m_connections = m_provider->onEntryStateChanged(this, [this] { onStateChanged(); });
    emit providerChanged();
    // Before a name is known there is nothing to look up; during QML creation the refresh comes
    // from componentComplete through setName.
    if (m_named)
        onStateChanged();
}

void DetailView::setName(const QString &name)
{
    m_name = name;
    m_named = true;
    // Unlike onStateChanged, this replaces an entry already held, even with null when the new name
    // isn't in the list.
    m_entry = m_provider ? findEntry(m_provider->containers(), name) : nullptr;
    onStateChanged();
}

void DetailView::setPictureWidth(int value)
{
    if (value == m_pictureWidth)
        return;
    m_pictureWidth = value;
    emit pictureWidthChanged();
    if (m_drawsPictures) {
        renderDescription(true, false);
        emit changed();
    }
}

void DetailView::componentComplete()
{
    ApiImageStore::installProvider(qmlEngine(this));
    if (!m_named && m_provider)
        setName(m_provider->selectedContainer());
}

void DetailView::onStateChanged()
{
    // The entry stays the one found at creation; a screen opened before the catalog arrived
    // picks its entry up once it is there.
    if (!m_entry && m_provider)
        m_entry = findEntry(m_provider->containers(), m_name);
    // The description goes first because its getter returns the cached string; emitting earlier
    // would let bindings read the old text.
    renderDescription();
    emit changed();
}

void DetailView::renderDescription(bool force, bool reloadPictures)
{
    if (!m_entry || !m_provider) {
        m_descriptionHtml.clear();
        m_descriptionText.clear();
        m_pictures.clear();
        m_drawsPictures = false;
        return;
    }
    // The catalog model renders the template again only when a variable it reads changed.
    const QString text = m_provider->formattedDescription(m_name);
    if (text == m_descriptionText && !m_descriptionHtml.isEmpty() && !force)
        return;
    m_descriptionText = text;
    // Pictures only through the launcher's loader, as in API documents; until one is here, its
    // alternative text stands in its place.
    ApiImageStore *store = ApiImageStore::instance();
    const HtmlSanitizer::ImageLookup lookup = store->lookupNoting(&m_drawsPictures);
    MarkdownRenderer::Options options = MarkdownRenderer::appOptions();
    options.maxPictureWidth = m_pictureWidth;
    QStringList pictures;
    m_descriptionHtml = MarkdownRenderer::toHtml(text, options, lookup, &pictures);
    m_pictures = pictures;
    for (const QString &address : pictures)
        store->request(address, reloadPictures);
}

// Looks the entry up again rather than using m_entry, so the flags come from the provider's
// present list. The pointer is borrowed: use it at once and don't store it.
const ContainerModel *DetailView::currentEntry() const
{
    return m_provider ? findEntry(m_provider->containers(), m_name).get() : nullptr;
}

bool DetailView::isInstalled() const
{
    return m_provider && m_provider->installed().contains(m_name);
}

QString DetailView::summary() const
{
    return m_entry ? m_entry->summary.value_or(QString()) : QString();
}

QString DetailView::pictureUrl() const
{
    return ContainerListModel::pictureUrl(m_name);
}

bool DetailView::hasPicture() const
{
    return m_entry && m_entry->hasPicture();
}

QString DetailView::sizeText() const
{
    if (!m_entry || !m_provider)
        return {};
    // An empty filter means no restriction, so the size is then asked for all architectures.
    const QStringList filter = m_provider->architectureFilter();
    return m_entry->sizeForArch(filter.isEmpty() ? m_provider->allArchitectures() : filter);
}

QStringList DetailView::categories() const
{
    return m_entry ? m_entry->categories : QStringList();
}

QString DetailView::sourcesUrl() const
{
    if (!m_entry || !m_provider)
        return {};
    // The lookup can give null for the chosen architecture, and the sources field can be unset;
    // both end as an empty string, which checkCode takes as nothing to open.
    const ContainerModelArchSpecific *data = m_entry->getArchSpecific(m_provider->getSafeArchitecture(*m_entry));
    return data ? data->sources.value_or(QString()) : QString();
}

bool DetailView::showStartStop() const
{
    return isInstalled();
}

bool DetailView::running() const
{
    return m_provider && m_provider->running().contains(m_name);
}

DetailView::CartControlState DetailView::cartControlState() const
{
    const ContainerModel *e = currentEntry();
    if (e ? e->beingInstalled : (m_provider && m_provider->processing().contains(m_name)))
        return CartControlState::BeingInstalled;
    if (isInstalled())
        return CartControlState::Installed;
    if (!e)
        return CartControlState::Unavailable;
    return e->inCart ? CartControlState::InCart : CartControlState::Add;
}

QString DetailView::cartControlStateText() const
{
    switch (cartControlState()) {
    case CartControlState::BeingInstalled:
        return QStringLiteral("beingInstalled");
    case CartControlState::Installed:
        return QStringLiteral("installed");
    case CartControlState::InCart:
        return QStringLiteral("inCart");
    case CartControlState::Add:
        return QStringLiteral("add");
    case CartControlState::Unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

QString DetailView::cartText() const
{
    switch (cartControlState()) {
    case CartControlState::BeingInstalled:
        return QStringLiteral("Being installed");
    case CartControlState::Installed:
        return QStringLiteral("Already installed");
    case CartControlState::InCart:
        return QStringLiteral("Remove from cart");
    case CartControlState::Add:
    case CartControlState::Unavailable:
        break;
    }
    return QStringLiteral("Add to Cart");
}

QColor DetailView::cartColor() const
{
    switch (cartControlState()) {
    case CartControlState::BeingInstalled:
        return appConfig.primaryBlueShade;
    case CartControlState::InCart:
        return appConfig.primaryPink;
    case CartControlState::Add:
        return appConfig.primaryBlue;
    case CartControlState::Installed:
    case CartControlState::Unavailable:
        break;
    }
    return kInertGrey;
}

QStringList DetailView::supersededBy() const
{
    return m_entry ? m_entry->supersededBy : QStringList();
}

QStringList DetailView::recommended() const
{
    return m_entry ? m_entry->dependenciesRecommended : QStringList();
}

QString DetailView::shareText() const
{
    return appConfig.launcherWebBaseUrl + QStringLiteral("?showItem=") + m_name;
}

bool DetailView::showConfigure() const
{
    return m_provider && m_provider->dynamicConfiguration().hasDynamicConfiguration(m_name);
}

bool DetailView::showSaveConfiguration() const
{
    return showConfigure() && !appConfig.isLocal;
}

QStringList DetailView::apiNames() const
{
    if (!m_provider)
        return {};
    const auto &docs = m_provider->apiDocs();
    const auto it = docs.find(m_name);
    return it == docs.end() ? QStringList() : ApiDocuments::names(it->second);
}

QUrl DetailView::logoUrl() const
{
    try {
        // findAsset throws when it fails; the exception is turned into a log line and an empty URL
        // so it doesn't escape into the QML property read.
        return QUrl::fromLocalFile(findAsset(appConfig.logo));
    } catch (const AssetError &e) {
        qCWarning(lcUi).noquote() << QString::fromUtf8(e.what());
        return {};
    }
}

void DetailView::tapCart()
{
    if (!m_provider)
        return;
    switch (cartControlState()) {
    case CartControlState::InCart:
        m_provider->removeFromCartByName(m_name);
        break;
    case CartControlState::Add:
        m_provider->addToCart(m_name);
        break;
    default:
        break;
    }
}

void DetailView::startOrStop()
{
    // The second argument is the wanted state: a running container passes false to stop, a stopped
    // one passes true to start.
    if (m_provider && showStartStop())
        m_provider->startOrStop({m_name}, !running());
}

bool DetailView::share()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QString text = shareText();
    // The name comes from a catalog: what is shared must be a link others can follow safely.
    if (!LinkPolicy::checkLink(QUrl(text), "Share"))
        return false;
    clipboard->setText(text);
    if (clipboard->text() != text)
        return false;
    if (m_provider)
        m_provider->showInfoMsg(QStringLiteral("Copied to your clipboard !"));
    return true;
}

bool DetailView::checkCode()
{
    const QString sources = sourcesUrl();
    if (sources.isEmpty() || appConfig.isLocal || !m_provider || !m_provider->openUrl)
        return false;
    const QUrl url(sources);
    if (!LinkPolicy::checkLink(url, "Check Code"))
        return false;
    m_provider->openUrl(url);
    return true;
}

bool DetailView::followLink(const QString &link)
{
    const QUrl url(link);
    if (url.scheme() == QLatin1String("launcher")) {
        if (url.host().isEmpty() || !m_provider)
            return false;
        m_provider->setSelectedContainer(url.host());
        return true;
    }
    if (LinkPolicy::checkLink(url, "description") && !appConfig.isLocal && m_provider && m_provider->openUrl)
        m_provider->openUrl(url);
    return false;
}

// Undoes the selection change that followLink makes when another detail screen is opened above
// this one.
void DetailView::activate()
{
    if (m_provider && m_named)
        m_provider->setSelectedContainer(m_name);
}
