#include "state/DeviceListModel.h"

#include <algorithm>

QString DeviceListModel::shortName(const QString &name)
{
    if (name.size() < kNameLimit)
        return name;
    return QStringLiteral("...") + name.right(kNameLimit);
}

QStringList DeviceListModel::names() const
{
    QStringList out;
    out.reserve(m_rows.size());
    for (const Row &r : m_rows)
        out.append(r.name);
    return out;
}

QStringList DeviceListModel::values() const
{
    QStringList out;
    out.reserve(m_rows.size());
    for (const Row &r : m_rows)
        out.append(r.value);
    return out;
}

void DeviceListModel::setNames(const QStringList &names)
{
    setRows(names, values().mid(0, names.size()));
}

void DeviceListModel::setValues(const QStringList &values)
{
    setRows(names(), values);
}

void DeviceListModel::setRows(const QStringList &names, const QStringList &values)
{
    QList<Row> next;
    next.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        next.append({name, values.value(i), m_runningSet.contains(name), m_lockedSet.contains(name)});
    }
    const qsizetype oldSize = m_rows.size();
    const qsizetype newSize = next.size();
    // The rows both lists start and end with stay; in between, rows are changed in place and the
    // difference in length inserted or removed at the end of that part.
    qsizetype head = 0;
    while (head < oldSize && head < newSize && m_rows.at(head) == next.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head &&
           m_rows.at(oldSize - 1 - tail) == next.at(newSize - 1 - tail))
        ++tail;
    if (head == oldSize && head == newSize)
        return;
    const qsizetype oldMiddle = oldSize - head - tail;
    const qsizetype newMiddle = newSize - head - tail;
    const qsizetype common = std::min(oldMiddle, newMiddle);

    qsizetype first = -1;
    auto flush = [&](qsizetype end) {
        if (first >= 0)
            emit dataChanged(index(int(first)), index(int(end - 1)));
        first = -1;
    };
    for (qsizetype i = head; i < head + common; ++i) {
        const bool differs = !(m_rows.at(i) == next.at(i)) || m_rows.at(i).running != next.at(i).running ||
                             m_rows.at(i).locked != next.at(i).locked;
        if (differs) {
            m_rows[i] = next.at(i);
            if (first < 0)
                first = i;
        } else {
            flush(i);
        }
    }
    flush(head + common);
    if (newMiddle > oldMiddle) {
        const qsizetype at = head + common;
        beginInsertRows({}, int(at), int(at + newMiddle - common - 1));
        m_rows.insert(at, newMiddle - common, Row());
        std::copy(next.cbegin() + at, next.cbegin() + at + (newMiddle - common), m_rows.begin() + at);
        endInsertRows();
    } else if (oldMiddle > newMiddle) {
        const qsizetype at = head + common;
        beginRemoveRows({}, int(at), int(at + oldMiddle - common - 1));
        m_rows.remove(at, oldMiddle - common);
        endRemoveRows();
    }
    // A long list that shrank gives its memory back.
    if (m_rows.capacity() > 2 * m_rows.size() + 64)
        m_rows.squeeze();
    emit namesChanged();
    if (oldSize != newSize)
        emit countChanged();
}

void DeviceListModel::updateFlag(bool Row::*flag, const QSet<QString> &set, int role)
{
    qsizetype first = -1;
    auto flush = [&](qsizetype end) {
        if (first >= 0)
            emit dataChanged(index(int(first)), index(int(end - 1)), {role});
        first = -1;
    };
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        const bool value = set.contains(row.name);
        if (row.*flag != value) {
            row.*flag = value;
            if (first < 0)
                first = i;
        } else {
            flush(i);
        }
    }
    flush(m_rows.size());
}

void DeviceListModel::setRunning(const QStringList &value)
{
    if (value == m_running)
        return;
    m_running = value;
    m_runningSet = QSet<QString>(value.cbegin(), value.cend());
    updateFlag(&Row::running, m_runningSet, RunningRole);
    emit runningChanged();
}

void DeviceListModel::setLocked(const QStringList &value)
{
    if (value == m_locked)
        return;
    m_locked = value;
    m_lockedSet = QSet<QString>(value.cbegin(), value.cend());
    updateFlag(&Row::locked, m_lockedSet, LockedRole);
    emit lockedChanged();
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case ShortNameRole:
        return shortName(row.name);
    case ValueRole:
        return row.value;
    case RunningRole:
        return row.running;
    case LockedRole:
        return row.locked;
    default:
        return {};
    }
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    return {{NameRole, "name"},
            {ShortNameRole, "shortName"},
            {ValueRole, "value"},
            {RunningRole, "running"},
            {LockedRole, "locked"}};
}
