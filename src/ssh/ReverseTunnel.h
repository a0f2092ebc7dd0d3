#pragma once

#include <QObject>
#include <QStringList>

// The automatic way: the system's `ssh` command asks the device to listen on 127.0.n.1 port 443
// and carries those connections to port 443 of tunnelled host n. One command per host, each waited
// for (it returns once logged in and in the background) before the next; outcomes are not examined.
class ReverseTunnel : public QObject {
    Q_OBJECT
public:
    explicit ReverseTunnel(const QStringList &hosts, QObject *parent = nullptr);

    bool created = false;
    QString program = QStringLiteral("ssh");

    // Does nothing once created.
    void createReverseTunnel(const QString &ip);

    // The arguments for host n (counted from 1); the -p option only when sshPort is not 22.
    static QStringList arguments(int n, const QString &host, const QString &ip, quint16 sshPort = 22);

signals:
    // The last command returned.
    void finished();

private:
    void runNext();

    QStringList m_hosts;
    QString m_ip;
    int m_next = 0;
};
