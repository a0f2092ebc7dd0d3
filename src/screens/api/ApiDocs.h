#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ContainerProvider;
class QQmlEngine;
class QJSEngine;
Q_MOC_INCLUDE("state/ContainerProvider.h")

// What QML asks about a container's API documentation, and the one way to ask for the viewer from
// places that have no page stack of their own (the device panel's container menu).
class ApiDocs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static ApiDocs *create(QQmlEngine *, QJSEngine *);

    // The container's API names in document order.
    Q_INVOKABLE QStringList names(ContainerProvider *provider, const QString &container) const;
    Q_INVOKABLE QStringList choices(const QStringList &names) const;
    Q_INVOKABLE QStringList selectionFor(const QStringList &names, int choice) const;
    // The window opens the viewer on top of its pages.
    Q_INVOKABLE void open(const QString &container, const QStringList &selection);

signals:
    void openRequested(const QString &container, const QStringList &selection);
};
