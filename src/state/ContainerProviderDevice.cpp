// Device messages and connection events.
#include "state/ContainerProvider.h"

#include "config/ConfigModel.h"

#include <QDebug>

void ContainerProvider::onMessage(const QString &topic, const QString &message)
{
    const DeviceState::MessageOutcome outcome = m_device->handleMessage(topic, message);
    // A payload of the wrong form leaves everything as it was, without a trace.
    if (outcome.rejected)
        return;
    ++m_notifyHold;
    if (outcome.authenticated) {
        m_session->setAuthenticated(*outcome.authenticated);
        // Only an answer to a login sent from here: the retained report of an earlier session says nothing.
        if (m_loginPending && !*outcome.authenticated)
            showErrorMsg(QStringLiteral("The device refused the login: check the user name and the token."));
        m_loginPending = false;
    }
    if (outcome.errors)
        displayErrors(*outcome.errors);
    if (outcome.checkMessage)
        showErrorDialog();
    if (outcome.architecture) {
        // An empty report means the architecture is unknown: no architecture filter, not [""].
        const QString architecture = m_device->architecture().trimmed();
        m_filters->setArchitectureFilter(architecture.isEmpty() ? QStringList() : QStringList{architecture});
        // Versions, sizes and terms of every entry follow the architecture.
        m_catalog->model()->statusChanged();
    }
    if (topic.startsWith(QLatin1String("/orvale/")))
        evaluateStatus({});
    --m_notifyHold;
    notifyListeners();
}

void ContainerProvider::onConnectionStatusChanged(bool value)
{
    m_device->setConnected(value);
    if (value)
        m_connectDeadline.stop();
    if (!value)
        m_session->setAuthenticated(false);
    if (!m_device->online() && value && appConfig.autoReverseTunnel && reverseTunnelStarter)
        reverseTunnelStarter();
    notifyListeners();
}

void ContainerProvider::onConnectingStatusChanged(bool value)
{
    qDebug().noquote() << "Connecting status :" << value;
    // Queued calls run in the order they were posted, one loop step after the report.
    QMetaObject::invokeMethod(
        this,
        [this, value] {
            m_device->setConnecting(value);
            notifyListeners();
        },
        Qt::QueuedConnection);
}

void ContainerProvider::showErrorDialog()
{
    emit errorDialogRequested();
}

void ContainerProvider::displayErrors(const QStringList &errors)
{
    if (errors.isEmpty())
        return;
    QStringList lines;
    lines.reserve(errors.size());
    for (const QString &e : errors)
        lines.append(QStringLiteral("• ") + e);
    emit noticeRequested(Notice::error(lines.join(QLatin1Char('\n')), errorNoticeMs, Notice::Kind::DeviceErrors));
}
