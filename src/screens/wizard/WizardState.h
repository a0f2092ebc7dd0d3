#pragma once

#include "catalog/Wizard.h"

class CatalogState;
Q_MOC_INCLUDE("state/CatalogState.h")

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The demo wizard page's own state: the bundles offered, the chosen one and the answers.
class WizardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{description, icon}] of every bundle offered.
    Q_PROPERTY(QVariantList bundles READ bundles NOTIFY bundlesChanged)
    Q_PROPERTY(int bundleIndex READ bundleIndex NOTIFY bundleChanged)
    // The chosen bundle's questions: [{description, mandatory, options: [{description, icon, package}]}].
    // Picking an answer leaves this list alone, so that the rows (and the open list control) stay.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY bundleChanged)
    // The current answer of each question, -1 for none.
    Q_PROPERTY(QVariantList answers READ answers NOTIFY answersChanged)
public:
    using QObject::QObject;

    // Builds the wizard from the catalog's bundles as the registry delivered them (member order kept);
    // the answers start anew.
    Q_INVOKABLE void load(const CatalogState *catalog);
    void load(const std::vector<nlohmann::ordered_json> &bundleDocuments);
    // Picks a bundle; its questions are shown, each starting from its first answer.
    Q_INVOKABLE void chooseBundle(int index);
    Q_INVOKABLE void choose(int choiceIndex, int answerIndex);
    // Names of the chosen bundle, null where an answer puts no container.
    Q_INVOKABLE QVariantList selectedItems() const;
    // What "Put into cart" adds, in order (logs the whole list first).
    Q_INVOKABLE QStringList cartItems() const;

    QVariantList bundles() const;
    int bundleIndex() const { return m_bundle; }
    QVariantList choices() const;
    QVariantList answers() const;
    const Wizard &wizard() const { return m_wizard; }

signals:
    void bundlesChanged();
    void bundleChanged();
    void answersChanged();

private:
    Wizard m_wizard;
    int m_bundle = -1;
};
