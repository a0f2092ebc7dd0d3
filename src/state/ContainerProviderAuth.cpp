// Logging in to the device.
#include "state/ContainerProvider.h"

#include "config/ConfigModel.h"
#include "device/DeviceLink.h"
#include "device/PayloadCodec.h"
#include "utils/Logging.h"

#include <QPointer>
#include <QTimer>

// Same login without a completion callback; the empty function means nobody is told whether it was
// sent.
void ContainerProvider::authentication(const QString &user, const QString &token, const QString &ip)
{
    authentication(user, token, ip, {});
}

void ContainerProvider::authentication(const QString &user, const QString &token, const QString &typedIp,
                                       std::function<void(bool)> done)
{
    // An empty address while a link is up (the automatic connection leaves the field empty) means the
    // device already connected to: reconnecting to "" would only drop the working link.
    const bool loginOnLink = typedIp.isEmpty() && m_service && m_service->linkUp() && !appConfig.isLocal;
    const QString ip = loginOnLink ? m_service->address() : typedIp;
    if (m_session->ip() != ip) {
        m_session->setIp(ip);
        notifyListeners();
    }
    if (!m_service) {
        if (done)
            done(false);
        return;
    }
    m_service->setAddress(ip);

    if (appConfig.isLocal || loginOnLink) {
        const bool sent = publishLogin(user, token, ip);
        if (done)
            done(sent);
        return;
    }

    QPointer<ContainerProvider> self(this);
    auto reconnect = [self, user, token, ip, done] {
        if (!self)
            return;
        self->m_connectDeadline.setSingleShot(true);
        connect(&self->m_connectDeadline, &QTimer::timeout, self, &ContainerProvider::onConnectDeadline,
                Qt::UniqueConnection);
        self->m_connectDeadline.start(self->connectDeadline);
        self->m_service->connectLink({});
        QTimer::singleShot(self->loginDelay, Qt::PreciseTimer, self, [self, user, token, ip, done] {
            const bool sent = self->publishLogin(user, token, ip);
            if (done)
                done(sent);
        });
    };
    if (m_service->linkUp()) {
        // Runs from the link's disconnected report; connecting again there only schedules the old
        // client's deletion.
        m_service->disconnectLink(std::move(reconnect));
    } else {
        reconnect();
    }
}

void ContainerProvider::cancelConnection()
{
    m_connectDeadline.stop();
    if (m_service && !m_service->linkUp())
        m_service->disconnectLink({});
}

void ContainerProvider::onConnectDeadline()
{
    if (!m_service || m_service->linkUp())
        return;
    const QString address = m_service->address();
    qCWarning(lcState).noquote() << "No connection to" << address << "after" << connectDeadline << "ms";
    m_service->disconnectLink({});
    showErrorMsg(address.isEmpty() ? QStringLiteral("Could not connect: no device address was given.")
                                   : QStringLiteral("Could not connect to %1.").arg(address));
}

bool ContainerProvider::publishLogin(const QString &user, const QString &token, const QString &ip)
{
    if (!m_service || !m_service->clientConnected())
        return false;
    m_loginPending = true;
    ordered_json login = ordered_json::object();
    login["user"] = user.toStdString();
    login["pwd"] = token.toUtf8().toBase64().toStdString();
    login["ip"] = ip.toStdString();
    return m_service->publishCommand(QStringLiteral("/orvale/authenticate"), PayloadCodec::compactJsonText(login));
}
