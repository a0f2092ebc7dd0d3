#pragma once

#include "catalog/ContainerModel.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ContainerProvider;
Q_MOC_INCLUDE("state/ContainerProvider.h")

// The cards of a row of other containers (recommended or superseding ones), one per name in list
// order. Each card shows the first catalog entry of its name, or only the name when there is none.
class ContainerCardsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ContainerProvider *provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY namesChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY namesChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        FoundRole,
        SummaryRole,
        PictureRole,
        HasPictureRole,
        StripStateRole,
        StripTextRole,
        StripColorRole,
    };
    Q_ENUM(Role)

    explicit ContainerCardsModel(QObject *parent = nullptr);

    ContainerProvider *provider() const { return m_provider; }
    void setProvider(ContainerProvider *provider);
    QStringList names() const { return m_names; }
    void setNames(const QStringList &names);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The cart strip: remove or add the card's entry; nothing for an unknown name or while installing.
    Q_INVOKABLE void tapStrip(int row);
    // The card itself: true when `selectedContainer` now names the card's entry and the caller opens
    // its detail screen; false for an unknown name.
    Q_INVOKABLE bool openCard(int row);
    // Every role of one row, keyed by role name.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void providerChanged();
    void namesChanged();

private:
    // Finds the entry of every name again; the catalog may have been replaced.
    void relink();
    ContainerPtr entryAt(int row) const;
    QVariant roleValue(int row, int role) const;
    void onStateChanged();

    QPointer<ContainerProvider> m_provider;
    QList<QMetaObject::Connection> m_connections;
    QStringList m_names;
    std::vector<ContainerPtr> m_entries;
};
