#pragma once

#include "FakeDeviceLink.h"
#include "state/ContainerProvider.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

// A real provider over a fake device link, for Qt Quick tests of screens that read the state.
class CartFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(ContainerProvider *provider READ provider CONSTANT)
public:
    explicit CartFixture(QObject *parent = nullptr);

    ContainerProvider *provider() { return &m_provider; }

    // Loads arm64 catalog entries: [{name, isPublic, versions, capabilities, conflicts, dependencies}];
    // only the name is required.
    Q_INVOKABLE void load(const QVariantList &entries);
    // A device message, as the broker would deliver it.
    Q_INVOKABLE void deliver(const QString &topic, const QString &message);
    // The registry's demo bundles, from their JSON text.
    Q_INVOKABLE void setBundles(const QString &json);
    // The names in the cart, in cart order.
    Q_INVOKABLE QStringList cartNames() const;
    // What went out through the link, "topic payload" each.
    Q_INVOKABLE QStringList published() const;

private:
    FakeDeviceLink m_link;
    ContainerProvider m_provider{&m_link};
};
