#pragma once

#include "catalog/ContainerModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class CartRowsModel;
class ContainerProvider;
Q_MOC_INCLUDE("state/ContainerProvider.h")
Q_MOC_INCLUDE("screens/cart/CartRowsModel.h")

// What the cart screen shows and whether it may install, from the provider's cart, device, session
// and filters. The answers for one entry are roles of its row in `entries`.
class CartBackend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContainerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    // The cart's rows, in cart order, with the answers for each.
    Q_PROPERTY(CartRowsModel *entries READ entries CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    // Some entry can be installed as it is.
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY canInstallChanged)
    Q_PROPERTY(bool installEnabled READ installEnabled NOTIFY installEnabledChanged)
    Q_PROPERTY(QStringList conflictLines READ conflictLines NOTIFY conflictLinesChanged)
    Q_PROPERTY(QStringList installTooltipLines READ installTooltipLines NOTIFY installTooltipLinesChanged)
public:
    explicit CartBackend(QObject *parent = nullptr);

    ContainerProvider *provider() const { return m_provider; }
    void setProvider(ContainerProvider *provider);
    CartRowsModel *entries() const { return m_rows; }

    bool empty() const { return m_cart.empty(); }
    bool canInstall() const { return m_canInstall; }
    bool installEnabled() const { return m_installEnabled; }
    QStringList conflictLines() const { return m_conflictLines; }
    QStringList installTooltipLines() const { return m_installTooltipLines; }
    // What the answers were last read from.
    const ContainerList &cart() const { return m_cart; }
    const QStringList &deviceCapabilities() const { return m_capabilities; }
    const QStringList &architectureFilter() const { return m_architectureFilter; }

    // The decisions over typed entries.
    static bool showVersionSelector(const ContainerModel &entry) { return !entry.installed && entry.installable; }
    // The wide row's warning marker; the narrow card ignores problems.
    static bool showWarning(const ContainerModel &entry);
    // The chosen version, else the first listed for the device's architecture.
    static QString selectedVersion(const ContainerModel &entry, const QStringList &architectureFilter);
    static QString dependencyToolTipText(const ContainerModel &entry);
    // "• " lines of every problem of every cart entry, in cart order.
    static QStringList conflictLines(const ContainerList &cart);
    static QStringList warningLines(const ContainerModel &entry, const ContainerList &cart,
                                    const QStringList &deviceCapabilities);
    static QStringList installTooltipLines(bool authenticated, const ContainerList &cart);
    static bool canInstall(const ContainerList &cart);
    // canInstall, or once the architecture is known, any public entry or a login.
    static bool checkInstallSanity(bool canInstall, const ContainerList &cart, const QStringList &architectureFilter,
                                   bool authenticated);
    // "[a, b]"
    static QString listText(const QStringList &items);

signals:
    void providerChanged();
    void emptyChanged();
    void canInstallChanged();
    void installEnabledChanged();
    void conflictLinesChanged();
    void installTooltipLinesChanged();

private:
    // Reads the cart again and notifies what changed.
    void update();

    QPointer<ContainerProvider> m_provider;
    CartRowsModel *m_rows = nullptr;
    QList<QMetaObject::Connection> m_connections;
    ContainerList m_cart;
    QStringList m_capabilities;
    QStringList m_architectureFilter;
    bool m_canInstall = false;
    bool m_installEnabled = false;
    QStringList m_conflictLines;
    QStringList m_installTooltipLines;
};
