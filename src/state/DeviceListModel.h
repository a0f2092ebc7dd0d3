#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A list the device reports, one row per item, for views that make only the rows they show: the
// installed containers with their running and locked flags, or the network interfaces with their
// addresses. The device replaces its lists whole; each new list inserts, removes and changes only
// the rows that differ, so the rows a view has made stay as long as they show the same item.
class DeviceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList names READ names WRITE setNames NOTIFY namesChanged)
    // Shown beside each name (an interface's address); empty for none.
    Q_PROPERTY(QStringList values READ values WRITE setValues NOTIFY namesChanged)
    Q_PROPERTY(QStringList running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(QStringList locked READ locked WRITE setLocked NOTIFY lockedChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, ShortNameRole, ValueRole, RunningRole, LockedRole };

    using QAbstractListModel::QAbstractListModel;

    // Long names keep their end, where container names differ.
    static constexpr int kNameLimit = 30;
    static QString shortName(const QString &name);

    QStringList names() const;
    void setNames(const QStringList &names);
    QStringList values() const;
    void setValues(const QStringList &values);
    // Names and values together, one pair a row.
    void setRows(const QStringList &names, const QStringList &values);
    QStringList running() const { return m_running; }
    void setRunning(const QStringList &value);
    QStringList locked() const { return m_locked; }
    void setLocked(const QStringList &value);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void namesChanged();
    void runningChanged();
    void lockedChanged();
    void countChanged();

private:
    struct Row {
        QString name;
        QString value;
        bool running = false;
        bool locked = false;
        bool operator==(const Row &o) const { return name == o.name && value == o.value; }
    };
    // Re-reads one flag of every row from its list and reports the rows whose flag changed.
    void updateFlag(bool Row::*flag, const QSet<QString> &set, int role);

    QList<Row> m_rows;
    QStringList m_running;
    QStringList m_locked;
    QSet<QString> m_runningSet;
    QSet<QString> m_lockedSet;
};
