/*
 * Starts one ssh command per host in a chain: createReverseTunnel() begins it, and the end of each
 * process leads back to runNext() until the list is used up and finished() is emitted. `created`
 * is set at the start of the chain and not reset here, so it says that the commands were begun,
 * not that they worked.
 */
#include "ssh/ReverseTunnel.h"

#include "ssh/SshLog.h"
#include "ssh/SshSession.h"

#include <QProcess>

#include <memory>

ReverseTunnel::ReverseTunnel(const QStringList &hosts, QObject *parent)
    : QObject(parent)
    , m_hosts(hosts)
{}

QStringList ReverseTunnel::arguments(int n, const QString &host, const QString &ip, quint16 sshPort)
{
    QStringList args{QStringLiteral("-Nf"), QStringLiteral("-R"),
                     QStringLiteral("127.0.%1.1:443:%2:443").arg(n).arg(host)};
    if (sshPort != 22)
        args << QStringLiteral("-p") << QString::number(sshPort);
    args << QStringLiteral("root@") + ip;
    return args;
}

void ReverseTunnel::createReverseTunnel(const QString &ip)
{
    if (created)
        return;
    created = true;
    m_ip = ip;
    m_next = 0;
    runNext();
}

void ReverseTunnel::runNext()
{
    if (m_next >= m_hosts.size()) {
        emit finished();
        return;
    }
    // m_next counts the hosts already started, so after the increment it is the number of this
    // one, found at index n - 1.
    const int n = ++m_next;
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments(n, m_hosts.at(n - 1), m_ip, SshSession::devicePort()));
    // `ssh -f` leaves a child behind that must not hold our pipes open.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by both copies of the lambda below, so that one process advances the chain only once.
    auto advanced = std::make_shared<bool>(false);
    auto next = [this, process, advanced] {
        if (*advanced)
            return;
        *advanced = true;
        process->deleteLater();
        runNext();
    };
    connect(process, &QProcess::finished, this, next);
    connect(process, &QProcess::errorOccurred, this, [next, process](QProcess::ProcessError e) {
        // A process that failed to start emits no finished(), so the chain must go on from here.
        // After a crash finished() does come.
        if (e == QProcess::FailedToStart) {
            qCWarning(lcSsh).noquote() << "Cannot run" << process->program() << ":" << process->errorString();
            next();
        }
    });
    qCInfo(lcSsh).noquote() << "Running" << program << process->arguments().join(QLatin1Char(' '));
    process->start();
}
