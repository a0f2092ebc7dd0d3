#include "state/CatalogState.h"

#include "device/PayloadCodec.h"
#include "state/PictureImageProvider.h"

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

CatalogState::CatalogState(QObject *parent)
    : QObject(parent)
    , m_model(new ContainerListModel(this))
    , m_pictures(std::make_shared<PictureStore>())
{}

CatalogState::~CatalogState() = default;

void CatalogState::setCatalog(ContainerList containers, ContainerStatusIndex status)
{
    m_containers = std::move(containers);
    m_statusIndex = std::move(status);
    m_categories.addAll(m_containers);
    QVariantList items;
    for (const CategoryItemPtr &node : m_categories.sortedChildren())
        items.append(nodeVariant(*node));
    if (items != m_categoriesVariant) {
        m_categoriesVariant = items;
        emit categoriesChanged();
    }
    // Pictures first: the cards built for the new list ask for them straight away.
    m_pictures->replace(m_containers);
    m_model->setEntries(sortedByName(m_containers), m_containers);
    getFiltersData();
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

QString CatalogState::bundlesJson() const
{
    ordered_json array = ordered_json::array();
    for (const ordered_json &b : m_bundles)
        array.push_back(b);
    return PayloadCodec::compactJsonText(array);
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
