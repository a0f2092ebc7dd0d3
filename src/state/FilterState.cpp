#include "state/FilterState.h"

#include <algorithm>

QVariantList FilterState::availabilityFilterVariant() const
{
    QVariantList out;
    for (bool b : m_availabilityFilter)
        out.append(b);
    return out;
}

// Each setter runs the tests again even for an unchanged value: callers rely on the list being
// filtered again after a set.
void FilterState::setSectionFilter(const QString &value)
{
    setSection(value, m_subSectionFilter);
}

void FilterState::setSubSectionFilter(const QString &value)
{
    setSection(m_sectionFilter, value);
}

// Both fields are written before either signal, so no listener sees a new section paired with the
// old subsection. The two single setters come through here and pass the other field's current
// value.
void FilterState::setSection(const QString &section, const QString &subsection)
{
    const bool changed = section != m_sectionFilter || subsection != m_subSectionFilter;
    m_sectionFilter = section;
    m_subSectionFilter = subsection;
    if (changed)
        emit sectionFilterChanged();
    emit testsChanged();
}

void FilterState::setArchitectureFilter(const QStringList &value)
{
    if (value != m_architectureFilter) {
        m_architectureFilter = value;
        emit architectureFilterChanged();
    }
    emit testsChanged();
}

void FilterState::setLicenseFilter(const QStringList &value)
{
    if (value != m_licenseFilter) {
        m_licenseFilter = value;
        emit licenseFilterChanged();
    }
    emit testsChanged();
}

void FilterState::setNameFilter(const QString &value)
{
    if (value != m_nameFilter) {
        m_nameFilter = value;
        emit nameFilterChanged();
    }
    emit testsChanged();
}

void FilterState::setAvailabilityFilter(std::vector<bool> value)
{
    if (value != m_availabilityFilter) {
        m_availabilityFilter = std::move(value);
        emit availabilityFilterChanged();
    }
    emit testsChanged();
}

// The list is converted in full before it is compared, so QML values that convert to the same
// booleans do not count as a change.
void FilterState::setAvailabilityFilterVariant(const QVariantList &value)
{
    std::vector<bool> filter;
    filter.reserve(size_t(value.size()));
    for (const QVariant &v : value)
        filter.push_back(v.toBool());
    setAvailabilityFilter(std::move(filter));
}

void FilterState::clearAll()
{
    const std::vector<bool> start{true, false};
    if (m_availabilityFilter != start) {
        m_availabilityFilter = start;
        emit availabilityFilterChanged();
    }
    if (!m_nameFilter.isEmpty()) {
        m_nameFilter.clear();
        emit nameFilterChanged();
    }
    if (!m_sectionFilter.isEmpty() || !m_subSectionFilter.isEmpty()) {
        m_sectionFilter.clear();
        m_subSectionFilter.clear();
        emit sectionFilterChanged();
    }
    if (!m_licenseFilter.isEmpty()) {
        m_licenseFilter.clear();
        emit licenseFilterChanged();
    }
    emit cleared();
}

// The availability values are compared in order and by length, so [true] and [false, true] both
// count as in force.
bool FilterState::anyInForce() const
{
    return !m_sectionFilter.isEmpty() || !m_subSectionFilter.isEmpty() || !m_architectureFilter.isEmpty() ||
           !m_licenseFilter.isEmpty() || !m_nameFilter.isEmpty() ||
           m_availabilityFilter != std::vector<bool>{true, false};
}

FilterState::Tests::Tests(const FilterState &filters, const QStringList &allArchitectures)
    : m_section(filters.m_sectionFilter)
    , m_subSection(filters.m_subSectionFilter)
    , m_architecture(filters.m_architectureFilter)
    , m_license(filters.m_licenseFilter)
    , m_name(filters.m_nameFilter)
    , m_considered(filters.m_architectureFilter.isEmpty() ? allArchitectures : filters.m_architectureFilter)
{
    // Each element names a kind to let through: true allows public entries and false private ones.
    // Thus [true, false] allows both, [true] only public, and an empty list neither.
    for (bool b : filters.m_availabilityFilter)
        (b ? m_allowPublic : m_allowPrivate) = true;
}

FilterState::Tests FilterState::Tests::withCatalogArchitectures(const QStringList &architectures) const
{
    Tests out = *this;
    if (!m_architecture.isEmpty())
        return out;
    const qsizetype before = out.m_considered.size();
    for (const QString &a : architectures)
        if (!out.m_considered.contains(a))
            out.m_considered.append(a);
    if (out.m_considered.size() != before)
        std::sort(out.m_considered.begin(), out.m_considered.end());
    return out;
}

bool FilterState::Tests::section(const ContainerModel &e) const
{
    return m_section.isEmpty() || std::any_of(e.section.cbegin(), e.section.cend(),
                                              [this](const CategoryData &c) { return c.name == m_section; });
}

// Tested apart from the section: an entry listed under A/x and B/y passes section A together with
// subsection y.
bool FilterState::Tests::subSection(const ContainerModel &e) const
{
    return m_subSection.isEmpty() || std::any_of(e.section.cbegin(), e.section.cend(), [this](const CategoryData &c) {
               return c.subsection == m_subSection;
           });
}

bool FilterState::Tests::architecture(const ContainerModel &e) const
{
    // Without a filter an entry must still name at least one architecture; one with none is not
    // shown.
    if (m_architecture.isEmpty())
        return !e.arch.isEmpty();
    // operator== checks the length first; QStringList::contains runs a full comparison each time.
    for (const QString &a : e.arch) {
        for (const QString &f : m_architecture) {
            if (a == f)
                return true;
        }
    }
    return false;
}

// An entry without a license passes only while no license is asked for.
bool FilterState::Tests::license(const ContainerModel &e) const
{
    return m_license.isEmpty() || (e.license && m_license.contains(*e.license));
}

bool FilterState::Tests::availability(const ContainerModel &e) const
{
    // Only the architectures under consideration count: the filtered ones, or all of them when no
    // filter is set. Data whose isPublic is unset does not match, even when both kinds are
    // allowed.
    return e.trueForAnyArch(m_considered, [this](const ContainerModelArchSpecific &data) {
        return data.isPublic && (*data.isPublic ? m_allowPublic : m_allowPrivate);
    });
}

bool FilterState::Tests::name(const ContainerModel &e) const
{
    // A case-sensitive substring match; an entry without a name fails as soon as a filter text is
    // set.
    return m_name.isEmpty() || (e.name && e.name->contains(m_name));
}
