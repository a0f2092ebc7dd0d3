#pragma once

#include "catalog/ContainerModel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ContainerProvider;
class ContainerProxyModel;
Q_MOC_INCLUDE("state/ContainerProvider.h")
Q_MOC_INCLUDE("state/ContainerProxyModel.h")

// What the cart screen shows and whether it may install, from the provider's cart, device, session
// and filters. The answers for one entry are asked by name; they change together with `revision`.
class CartBackend : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContainerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    // The cart's rows, in cart order.
    Q_PROPERTY(ContainerProxyModel *entries READ entries NOTIFY providerChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    // Some entry can be installed as it is.
    Q_PROPERTY(bool canInstall READ canInstall NOTIFY canInstallChanged)
    Q_PROPERTY(bool installEnabled READ installEnabled NOTIFY installEnabledChanged)
    Q_PROPERTY(QStringList conflictLines READ conflictLines NOTIFY conflictLinesChanged)
    Q_PROPERTY(QStringList installTooltipLines READ installTooltipLines NOTIFY installTooltipLinesChanged)
    // Counts the re-evaluations after which the per-entry answers may differ.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    using QObject::QObject;

    ContainerProvider *provider() const { return m_provider; }
    void setProvider(ContainerProvider *provider);
    ContainerProxyModel *entries() const;

    bool empty() const { return m_cart.empty(); }
    bool canInstall() const { return m_canInstall; }
    bool installEnabled() const { return m_installEnabled; }
    QStringList conflictLines() const { return m_conflictLines; }
    QStringList installTooltipLines() const { return m_installTooltipLines; }
    int revision() const { return m_revision; }

    // One entry of the cart by name; false, empty or the plain texts for a name not in the cart.
    Q_INVOKABLE bool showVersionSelector(const QString &name) const;
    Q_INVOKABLE bool showWarning(const QString &name) const;
    Q_INVOKABLE QString selectedVersion(const QString &name) const;
    Q_INVOKABLE QStringList warningLines(const QString &name) const;
    Q_INVOKABLE QString dependencyToolTipText(const QString &name) const;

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
    void revisionChanged();

private:
    // Reads the cart again and notifies what changed.
    void update();
    const ContainerModel *find(const QString &name) const;

    QPointer<ContainerProvider> m_provider;
    QList<QMetaObject::Connection> m_connections;
    ContainerList m_cart;
    QStringList m_capabilities;
    QStringList m_architectureFilter;
    bool m_canInstall = false;
    bool m_installEnabled = false;
    QStringList m_conflictLines;
    QStringList m_installTooltipLines;
    int m_revision = 0;
};
