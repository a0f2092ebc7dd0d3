#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// One installed container of the device panel: what its row shows and its command menu. The menu
// rows are this model's rows; they are made by rebuild() when the menu opens, from the state of
// that moment, and stay as they are while it is open.
class ContainerMenu : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QStringList running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QStringList locked READ locked WRITE setLocked NOTIFY lockedChanged)
    Q_PROPERTY(QStringList screens READ screens WRITE setScreens NOTIFY screensChanged)
    // The store has configuration documents for the container.
    Q_PROPERTY(bool configurable READ configurable WRITE setConfigurable NOTIFY configurableChanged)
    // The container publishes at least one API document.
    Q_PROPERTY(bool hasApiDocs READ hasApiDocs WRITE setHasApiDocs NOTIFY hasApiDocsChanged)
    // Long names keep their end, where container names differ.
    Q_PROPERTY(QString shortName READ shortName NOTIFY nameChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
public:
    enum Action { Stop, Start, Remove, Screen, Configure, ViewApi };
    Q_ENUM(Action)
    enum Role { TextRole = Qt::UserRole + 1, ActionRole, ScreenRole };

    struct Item {
        QString text;
        Action action;
        // For Screen: the screen to use, empty to let the device choose.
        QString screen;
        bool operator==(const Item &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    QString name() const { return m_name; }
    void setName(const QString &value);
    QStringList running() const { return m_running; }
    void setRunning(const QStringList &value);
    QStringList locked() const { return m_locked; }
    void setLocked(const QStringList &value);
    QStringList screens() const { return m_screens; }
    void setScreens(const QStringList &value);
    bool configurable() const { return m_configurable; }
    void setConfigurable(bool value);
    bool hasApiDocs() const { return m_hasApiDocs; }
    void setHasApiDocs(bool value);

    QString shortName() const { return shortName(m_name); }
    static QString shortName(const QString &name);
    bool isRunning() const { return m_running.contains(m_name); }

    static std::vector<Item> items(const QString &name, const QStringList &running, const QStringList &locked,
                                   const QStringList &screens, bool configurable = false, bool hasApiDocs = false);
    const std::vector<Item> &items() const { return m_items; }
    // Takes the current state into the menu rows.
    Q_INVOKABLE void rebuild();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void nameChanged();
    void runningChanged();
    void lockedChanged();
    void screensChanged();
    void configurableChanged();
    void hasApiDocsChanged();
    void isRunningChanged();

private:
    QString m_name;
    QStringList m_running;
    QStringList m_locked;
    QStringList m_screens;
    bool m_configurable = false;
    bool m_hasApiDocs = false;
    std::vector<Item> m_items;
};
