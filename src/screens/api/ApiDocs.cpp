/*
 * Gives QML access to the ApiDocuments rules and passes on requests to open the viewer as a
 * signal.
 */
#include "screens/api/ApiDocs.h"

#include "screens/api/ApiDocuments.h"
#include "state/ContainerProvider.h"

#include <QJSEngine>

ApiDocs *ApiDocs::create(QQmlEngine *, QJSEngine *)
{
    static ApiDocs *instance = new ApiDocs();
    // Later calls return this same static instance, so the QML engine must not take ownership and
    // delete it.
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

QStringList ApiDocs::names(ContainerProvider *provider, const QString &container) const
{
    if (!provider)
        return {};
    // A missing provider and a container without documentation both give an empty list.
    const auto &docs = provider->apiDocs();
    const auto it = docs.find(container);
    return it == docs.end() ? QStringList() : ApiDocuments::names(it->second);
}

QStringList ApiDocs::choices(const QStringList &names) const
{
    return ApiDocuments::choices(names);
}

QStringList ApiDocs::selectionFor(const QStringList &names, int choice) const
{
    return ApiDocuments::selectionFor(names, choice);
}

void ApiDocs::open(const QString &container, const QStringList &selection)
{
    emit openRequested(container, selection);
}
