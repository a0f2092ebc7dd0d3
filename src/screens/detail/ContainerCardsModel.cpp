#include "screens/detail/ContainerCardsModel.h"

#include "config/ConfigModel.h"
#include "state/ContainerListModel.h"
#include "state/ContainerProvider.h"

namespace {

// Dark enough for white text (6.2:1).
const QColor kInertGrey(0x61, 0x61, 0x61);

} // namespace

ContainerCardsModel::ContainerCardsModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void ContainerCardsModel::setProvider(ContainerProvider *provider)
{
    if (provider == m_provider)
        return;
    // The old provider's callbacks are cut first, so it can no longer refresh cards that show
    // another provider's entries.
    for (const QMetaObject::Connection &c : std::exchange(m_connections, {}))
        disconnect(c);
    beginResetModel();
    m_provider = provider;
    relink();
    endResetModel();
    // Without a provider the connection list stays empty and all cards show just their name.
    if (m_provider)
        m_connections = m_provider->onEntryStateChanged(this, [this] { onStateChanged(); });
    emit providerChanged();
}

void ContainerCardsModel::setNames(const QStringList &names)
{
    if (names == m_names)
        return;
    beginResetModel();
    m_names = names;
    relink();
    endResetModel();
    emit namesChanged();
}

void ContainerCardsModel::onStateChanged()
{
    // The row count depends on the names alone, so a catalog change needs no reset.
    relink();
    // Rows stay, so the row keeps its delegates and its scroll position.
    if (!m_names.isEmpty())
        emit dataChanged(index(0), index(rowCount() - 1));
}

int ContainerCardsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

QHash<int, QByteArray> ContainerCardsModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {NameRole, "name"},           {FoundRole, "found"},           {SummaryRole, "summary"},
        {PictureRole, "picture"},     {HasPictureRole, "hasPicture"}, {StripStateRole, "stripState"},
        {StripTextRole, "stripText"}, {StripColorRole, "stripColor"},
    };
    return names;
}

void ContainerCardsModel::relink()
{
    // Sized to the names and filled with null, so that row i of both lists belongs together and a
    // name without a match keeps a null entry.
    m_entries.assign(size_t(m_names.size()), nullptr);
    if (!m_provider)
        return;
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        for (const ContainerPtr &e : m_provider->containers()) {
            // Names must match exactly, and entries without a name are skipped. The first match
            // wins; a name listed twice gets two cards for the same entry.
            if (e->name && *e->name == m_names[i]) {
                m_entries[size_t(i)] = e;
                break;
            }
        }
    }
}

ContainerPtr ContainerCardsModel::entryAt(int row) const
{
    return row >= 0 && size_t(row) < m_entries.size() ? m_entries[size_t(row)] : nullptr;
}

QVariant ContainerCardsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return roleValue(index.row(), role == Qt::DisplayRole ? int(NameRole) : role);
}

// The row must be in range, because m_names is read without a check when there is no entry. data()
// and get() both test it beforehand.
QVariant ContainerCardsModel::roleValue(int row, int role) const
{
    const ContainerPtr e = entryAt(row);
    // Whether the container is installed does not matter here: the strip is about the cart only.
    const QString state = !e                  ? QStringLiteral("unavailable")
                          : e->beingInstalled ? QStringLiteral("beingInstalled")
                          : e->inCart         ? QStringLiteral("inCart")
                                              : QStringLiteral("add");
    switch (role) {
    case NameRole:
        return e ? e->nameOrEmpty() : m_names[row];
    case FoundRole:
        return e != nullptr;
    case SummaryRole:
        return e ? e->summary.value_or(QString()) : QString();
    case PictureRole:
        return ContainerListModel::pictureUrl(e ? e->nameOrEmpty() : m_names[row]);
    case HasPictureRole:
        return e && e->hasPicture();
    case StripStateRole:
        return state;
    case StripTextRole:
        if (state == QLatin1String("beingInstalled"))
            return QStringLiteral("Being installed");
        // An unavailable card also reads "Add to Cart"; its grey color and the ignored tap set it
        // apart.
        return state == QLatin1String("inCart") ? QStringLiteral("Remove from cart") : QStringLiteral("Add to Cart");
    case StripColorRole:
        if (state == QLatin1String("inCart"))
            return appConfig.primaryPink;
        // Blue covers both the add state and an entry being installed.
        return state == QLatin1String("unavailable") ? kInertGrey : appConfig.primaryBlue;
    default:
        return {};
    }
}

QVariantMap ContainerCardsModel::get(int row) const
{
    QVariantMap out;
    // A row out of range gives an empty map, not one with empty values.
    if (row < 0 || row >= rowCount())
        return out;
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        out.insert(QString::fromLatin1(it.value()), roleValue(row, it.key()));
    return out;
}

// Nothing is signalled here. The strip changes when the provider reports the new state and
// onStateChanged() runs.
void ContainerCardsModel::tapStrip(int row)
{
    const ContainerPtr e = entryAt(row);
    if (!e || e->beingInstalled)
        return;
    if (e->inCart)
        m_provider->removeFromCartByName(e->nameOrEmpty());
    else
        m_provider->addToCart(e->nameOrEmpty());
}

bool ContainerCardsModel::openCard(int row)
{
    const ContainerPtr e = entryAt(row);
    if (!e)
        return false;
    // The selection is set before returning true, so the caller's detail screen finds it in place.
    m_provider->setSelectedContainer(e->nameOrEmpty());
    return true;
}
