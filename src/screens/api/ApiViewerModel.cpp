#include "screens/api/ApiViewerModel.h"

#include "config/ConfigModel.h"
#include "markdown/MarkdownRenderer.h"
#include "screens/api/ApiDocuments.h"
#include "screens/api/ApiImageStore.h"
#include "state/ContainerProvider.h"
#include "state/DeviceState.h"
#include "utils/LinkPolicy.h"

#include <QQmlEngine>

ApiViewerModel::ApiViewerModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_isLocal(appConfig.isLocal)
{
    // Queued: a picture that fails at once must not re-enter refresh().
    connect(
        ApiImageStore::instance(), &ApiImageStore::finished, this,
        [this](const QString &address) { pictureLoaded(address); }, Qt::QueuedConnection);
}

void ApiViewerModel::setProvider(ContainerProvider *provider)
{
    if (provider == m_provider)
        return;
    for (const QMetaObject::Connection &c : std::exchange(m_connections, {}))
        disconnect(c);
    m_provider = provider;
    // A null provider makes no connections, and the refresh below then leaves no panels.
    if (m_provider)
        m_connections << connect(m_provider->device(), &DeviceState::documentsChanged, this, &ApiViewerModel::refresh);
    emit providerChanged();
    refresh();
}

void ApiViewerModel::setName(const QString &value)
{
    if (value == m_name)
        return;
    m_name = value;
    emit nameChanged();
    refresh();
}

void ApiViewerModel::setSelection(const QStringList &value)
{
    if (value == m_selection)
        return;
    m_selection = value;
    emit selectionChanged();
    refresh();
}

void ApiViewerModel::setIsLocal(bool value)
{
    if (value == m_isLocal)
        return;
    m_isLocal = value;
    emit isLocalChanged();
    for (Panel &panel : m_panels)
        panel.html.reset();
    if (count() > 0)
        emit dataChanged(index(0, 0), index(count() - 1, 0), {HtmlRole});
}

void ApiViewerModel::setPictureWidth(int value)
{
    if (value == m_pictureWidth)
        return;
    m_pictureWidth = value;
    emit pictureWidthChanged();
    renderAgain([](const Panel &panel) { return panel.drawsPictures; });
}

QStringList ApiViewerModel::apiNames() const
{
    QStringList out;
    for (const Panel &p : m_panels)
        out << p.name;
    return out;
}

void ApiViewerModel::componentComplete()
{
    ApiImageStore::installProvider(qmlEngine(this));
}

void ApiViewerModel::refresh()
{
    std::vector<Panel> next;
    static const std::map<QString, ApiDocuments::ordered_json> none;
    const auto &all = m_provider ? m_provider->apiDocs() : none;
    if (const auto docs = all.find(m_name); docs != all.end()) {
        for (const QString &api : ApiDocuments::shown(docs->second, m_selection)) {
            Panel panel;
            panel.name = api;
            panel.markdown = ApiDocuments::markdownOf(docs->second.at(api.toStdString()));
            next.push_back(std::move(panel));
        }
    }

    const bool sameRows = std::equal(next.begin(), next.end(), m_panels.begin(), m_panels.end(),
                                     [](const Panel &a, const Panel &b) { return a.name == b.name; });
    if (sameRows) {
        for (size_t row = 0; row < next.size(); ++row) {
            Panel &panel = m_panels[row];
            if (next[row].markdown == panel.markdown)
                continue;
            panel = std::move(next[row]);
            emit dataChanged(index(int(row), 0), index(int(row), 0), {HtmlRole});
        }
    } else {
        beginResetModel();
        m_panels = std::move(next);
        endResetModel();
        emit countChanged();
    }
    // One panel stays open while there are panels.
    const int clamped = std::clamp(m_index, 0, std::max(0, count() - 1));
    if (clamped != m_index) {
        m_index = clamped;
        emit indexChanged();
        if (count() > 0)
            emit dataChanged(index(m_index, 0), index(m_index, 0), {OpenRole});
    }
}

void ApiViewerModel::pictureLoaded(const QString &address)
{
    renderAgain([&](const Panel &panel) { return panel.images.contains(address); });
}

void ApiViewerModel::renderAgain(const std::function<bool(const Panel &)> &which)
{
    for (size_t row = 0; row < m_panels.size(); ++row) {
        Panel &panel = m_panels[row];
        if (!panel.html || !which(panel))
            continue;
        // Pictures dropped meanwhile for the budget stay dropped until the document is shown anew.
        panel.html.reset();
        panel.reloadPictures = false;
        emit dataChanged(index(int(row), 0), index(int(row), 0), {HtmlRole});
    }
}

QString ApiViewerModel::html(int row) const
{
    const Panel &panel = m_panels[size_t(row)];
    if (panel.html)
        return *panel.html;
    ApiImageStore *store = ApiImageStore::instance();
    const HtmlSanitizer::ImageLookup lookup = store->lookupNoting(&panel.drawsPictures);
    MarkdownRenderer::Options options = MarkdownRenderer::apiDocOptions();
    options.underlineLinks = !m_isLocal;
    options.maxPictureWidth = m_pictureWidth;
    panel.images.clear();
    panel.html = MarkdownRenderer::toSafeHtml(panel.markdown, options, lookup, &panel.images);
    for (const QString &address : panel.images)
        store->request(address, panel.reloadPictures);
    return *panel.html;
}

void ApiViewerModel::openPanel(int row)
{
    if (row < 0 || row >= count() || row == m_index)
        return;
    const int before = m_index;
    m_index = row;
    emit indexChanged();
    if (before < count())
        emit dataChanged(index(before, 0), index(before, 0), {OpenRole});
    // OpenRole depends on m_index, so both the row that closes and the row that opens must be
    // announced.
    emit dataChanged(index(row, 0), index(row, 0), {OpenRole});
}

bool ApiViewerModel::followLink(const QString &link)
{
    const QUrl url(link);
    if (url.scheme().compare(QLatin1String("launcher"), Qt::CaseInsensitive) == 0) {
        if (url.host().isEmpty() || !m_provider)
            return false;
        m_provider->setSelectedContainer(url.host());
        return true;
    }
    if (LinkPolicy::checkLink(url, "API document") && !m_isLocal && m_provider && m_provider->openUrl)
        m_provider->openUrl(url);
    return false;
}

int ApiViewerModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children.
    return parent.isValid() ? 0 : count();
}

QVariant ApiViewerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Panel &panel = m_panels[size_t(index.row())];
    switch (role) {
    case ApiNameRole:
        return panel.name;
    case HtmlRole:
        return html(index.row());
    case OpenRole:
        return index.row() == m_index;
    default:
        return {};
    }
}

QHash<int, QByteArray> ApiViewerModel::roleNames() const
{
    return {{ApiNameRole, "apiName"}, {HtmlRole, "html"}, {OpenRole, "open"}};
}
