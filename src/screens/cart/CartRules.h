#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Layout and wording of the cart screen. Entries are the row maps of the cart list model
// (name, installed, installable, problems, capabilities, versions, selectedVersion, isPublic, ...).
class CartRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static constexpr qreal wideListThreshold = 650;
    static constexpr qreal rowDetailsThreshold = 510;

    Q_INVOKABLE static qreal panelWidth(qreal windowWidth);
    Q_INVOKABLE static qreal panelHeight(qreal windowHeight);
    Q_INVOKABLE static bool wideList(qreal windowWidth) { return windowWidth >= wideListThreshold; }
    // Card width over card height in the two-column grid.
    Q_INVOKABLE static qreal gridRatio(qreal windowWidth);
    Q_INVOKABLE static bool rowDetails(qreal windowWidth) { return windowWidth > rowDetailsThreshold; }
    // The licence dialog's width.
    Q_INVOKABLE static qreal termsDialogWidth(qreal windowWidth);

    // "[a, b]"
    Q_INVOKABLE static QString listText(const QStringList &items);
    Q_INVOKABLE static bool showVersionSelector(const QVariantMap &entry);
    // The wide row's warning marker; the narrow card ignores problems.
    Q_INVOKABLE static bool showWarning(const QVariantMap &entry);
    // The wide row's version: the chosen one, else the first listed.
    Q_INVOKABLE static QString wideSelectedVersion(const QVariantMap &entry);

    // "• " lines of every problem of every cart entry, in cart order.
    Q_INVOKABLE static QStringList conflictLines(const QVariantList &cart);
    Q_INVOKABLE static QStringList warningLines(const QVariantMap &entry, const QVariantList &cart,
                                                const QStringList &deviceCapabilities);
    Q_INVOKABLE static QStringList installTooltipLines(bool authenticated, const QVariantList &cart);
    Q_INVOKABLE static QString dependencyToolTipText(const QVariantMap &entry);

    // Some entry can be installed as it is (run after the status evaluation).
    Q_INVOKABLE static bool canInstall(const QVariantList &cart);
    // The install button: canInstall, or once the architecture is known, any public entry or a login.
    Q_INVOKABLE static bool checkInstallSanity(bool canInstall, const QVariantList &cart,
                                               const QStringList &architectureFilter, bool authenticated);
};
