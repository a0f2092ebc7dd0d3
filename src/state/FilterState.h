#pragma once

#include "catalog/ContainerModel.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The six filters of the home list. Every change ends in testsChanged, once.
class FilterState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContainerProvider")
    Q_PROPERTY(QString sectionFilter READ sectionFilter WRITE setSectionFilter NOTIFY sectionFilterChanged)
    Q_PROPERTY(QString subSectionFilter READ subSectionFilter WRITE setSubSectionFilter NOTIFY sectionFilterChanged)
    // The device's architecture once it reported one.
    Q_PROPERTY(QStringList architectureFilter READ architectureFilter NOTIFY architectureFilterChanged)
    Q_PROPERTY(QStringList licenseFilter READ licenseFilter WRITE setLicenseFilter NOTIFY licenseFilterChanged)
    Q_PROPERTY(QString nameFilter READ nameFilter WRITE setNameFilter NOTIFY nameFilterChanged)
    // [public allowed, private allowed] in the order chosen; [true, false] at start.
    Q_PROPERTY(QVariantList availabilityFilter READ availabilityFilterVariant WRITE setAvailabilityFilterVariant NOTIFY
                   availabilityFilterChanged)
public:
    using QObject::QObject;

    QString sectionFilter() const { return m_sectionFilter; }
    QString subSectionFilter() const { return m_subSectionFilter; }
    QStringList architectureFilter() const { return m_architectureFilter; }
    QStringList licenseFilter() const { return m_licenseFilter; }
    QString nameFilter() const { return m_nameFilter; }
    const std::vector<bool> &availabilityFilter() const { return m_availabilityFilter; }
    QVariantList availabilityFilterVariant() const;

    void setSectionFilter(const QString &value);
    void setSubSectionFilter(const QString &value);
    // Both at once, so the list is filtered once.
    void setSection(const QString &section, const QString &subsection);
    void setArchitectureFilter(const QStringList &value);
    void setLicenseFilter(const QStringList &value);
    void setNameFilter(const QString &value);
    void setAvailabilityFilter(std::vector<bool> value);
    void setAvailabilityFilterVariant(const QVariantList &value);
    // Every filter but the architecture back to its start value; ends in cleared, not testsChanged.
    void clearAll();
    // Some filter differs from its start value (the architecture included).
    bool anyInForce() const;

    // The tests of the home list, prepared once per pass over the catalog.
    class Tests {
    public:
        Tests(const FilterState &filters, const QStringList &allArchitectures);
        bool section(const ContainerModel &e) const;
        bool subSection(const ContainerModel &e) const;
        bool architecture(const ContainerModel &e) const;
        bool license(const ContainerModel &e) const;
        bool availability(const ContainerModel &e) const;
        bool name(const ContainerModel &e) const;
        // The tests have no side effects, so the cheap ones go first; the outcome is the same.
        bool all(const ContainerModel &e) const
        {
            return name(e) && section(e) && subSection(e) && license(e) && architecture(e) && availability(e);
        }
        // These tests once the architectures of a new catalog are offered too (added, then sorted).
        Tests withCatalogArchitectures(const QStringList &architectures) const;
        bool operator==(const Tests &) const = default;

    private:
        QString m_section;
        QString m_subSection;
        QStringList m_architecture;
        QStringList m_license;
        QString m_name;
        QStringList m_considered;
        bool m_allowPublic = false;
        bool m_allowPrivate = false;
    };

signals:
    void sectionFilterChanged();
    void architectureFilterChanged();
    void licenseFilterChanged();
    void nameFilterChanged();
    void availabilityFilterChanged();
    // Some filter changed: the shown list must be filtered again.
    void testsChanged();
    // The filters were cleared: the shown list is the whole catalog until the next change.
    void cleared();

private:
    QString m_sectionFilter;
    QString m_subSectionFilter;
    QStringList m_architectureFilter;
    QStringList m_licenseFilter;
    QString m_nameFilter;
    std::vector<bool> m_availabilityFilter{true, false};
};
