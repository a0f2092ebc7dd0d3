#include "screens/wizard/WizardState.h"
#include "state/CatalogState.h"
#include "utils/Logging.h"

#include <QDebug>
#include <QVariantMap>

using nlohmann::ordered_json;

void WizardState::load(const CatalogState *catalog)
{
    load(catalog ? catalog->bundles() : std::vector<ordered_json>{});
}

void WizardState::load(const std::vector<ordered_json> &bundleDocuments)
{
    m_wizard = Wizard::FromDynamic(bundleDocuments);
    // The old index could lie outside the new bundles, so it is dropped before any signal lets a
    // listener read the state.
    m_bundle = -1;
    emit bundlesChanged();
    emit bundleChanged();
    emit answersChanged();
}

void WizardState::chooseBundle(int index)
{
    if (index < 0 || index >= int(m_wizard.options.size()))
        return;
    m_bundle = index;
    // Runs before the signals, so listeners read the choices as show() leaves them. Choosing the
    // same bundle again repeats all of this.
    for (WizardChoice &choice : m_wizard.options[size_t(index)].options)
        choice.show();
    emit bundleChanged();
    emit answersChanged();
}

void WizardState::choose(int choiceIndex, int answerIndex)
{
    if (m_bundle < 0)
        return;
    auto &choices = m_wizard.options[size_t(m_bundle)].options;
    if (choiceIndex < 0 || choiceIndex >= int(choices.size()))
        return;
    WizardChoice &choice = choices[size_t(choiceIndex)];
    // An index outside the answers is ignored and the current answer stays, so -1 cannot be used
    // to clear it.
    if (answerIndex < 0 || answerIndex >= int(choice.options.size()))
        return;
    choice.current = answerIndex;
    emit answersChanged();
}

QVariantList WizardState::selectedItems() const
{
    QVariantList out;
    if (m_bundle < 0)
        return out;
    // An item without a value stays in the list as a null, which keeps the positions of the
    // others.
    for (const auto &item : m_wizard.options[size_t(m_bundle)].selectedItems())
        out << (item ? QVariant(*item) : QVariant::fromValue(nullptr));
    return out;
}

QStringList WizardState::cartItems() const
{
    const QVariantList items = selectedItems();
    QStringList shown;
    QStringList names;
    for (const QVariant &item : items) {
        // Nulls appear in the log line but not in the result: items x, null, y are logged as [x,
        // null, y] and returned as x, y.
        const bool isNull = item.typeId() == QMetaType::Nullptr;
        shown << (isNull ? QStringLiteral("null") : item.toString());
        if (!isNull)
            names << item.toString();
    }
    qDebug().noquote() << QLatin1Char('[') + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
    return names;
}

QVariantList WizardState::bundles() const
{
    QVariantList out;
    for (const WizardBundle &b : m_wizard.options)
        out << QVariantMap{{QStringLiteral("description"), b.description}, {QStringLiteral("icon"), b.icon}};
    return out;
}

QVariantList WizardState::choices() const
{
    QVariantList out;
    if (m_bundle < 0)
        return out;
    for (const WizardChoice &c : m_wizard.options[size_t(m_bundle)].options) {
        QVariantList answers;
        for (const WizardSelection &s : c.options)
            answers << QVariantMap{
                {QStringLiteral("description"), s.description},
                {QStringLiteral("icon"), s.icon},
                {QStringLiteral("package"), s.package ? QVariant(*s.package) : QVariant::fromValue(nullptr)}};
        out << QVariantMap{{QStringLiteral("description"), c.description},
                           {QStringLiteral("mandatory"), c.mandatory},
                           {QStringLiteral("options"), answers}};
    }
    return out;
}

QVariantList WizardState::answers() const
{
    QVariantList out;
    if (m_bundle < 0)
        return out;
    // One number per choice, in the order of choices(); -1 marks a choice without a current
    // answer.
    for (const WizardChoice &c : m_wizard.options[size_t(m_bundle)].options)
        out << (c.current ? *c.current : -1);
    return out;
}
