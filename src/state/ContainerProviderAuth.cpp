// Logging in to the device.
#include "state/ContainerProvider.h"

#include "config/ConfigModel.h"
#include "device/DeviceLink.h"
#include "device/PayloadCodec.h"

#include <QPointer>
#include <QTimer>

// Same login without a completion callback; the empty function means nobody is told whether it was
// sent.
void ContainerProvider::authentication(const QString &user, const QString &token, const QString &ip)
{
    authentication(user, token, ip, {});
}

// The bool given to done says only whether the login command was sent. Whether the device accepted
// it comes later, as a message that onMessage() passes on to the session.
void ContainerProvider::authentication(const QString &user, const QString &token, const QString &ip,
                                       std::function<void(bool)> done)
{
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

    if (appConfig.isLocal) {
        const bool sent = publishLogin(user, token, ip);
        if (done)
            done(sent);
        return;
    }

    // The link may run reconnect after the provider is gone; it then returns without calling done.
    QPointer<ContainerProvider> self(this);
    auto reconnect = [self, user, token, ip, done] {
        if (!self)
            return;
        self->m_service->connectLink({});
        // With self as context object, the timer is dropped if the provider dies during the delay,
        // so the inner lambda uses self unchecked.
        QTimer::singleShot(loginDelayMs, Qt::PreciseTimer, self, [self, user, token, ip, done] {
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

bool ContainerProvider::publishLogin(const QString &user, const QString &token, const QString &ip)
{
    if (!m_service || !m_service->clientConnected())
        return false;
    ordered_json login = ordered_json::object();
    login["user"] = user.toStdString();
    // The token travels as Base64 of its UTF-8 bytes: "abc" is sent as "YWJj".
    login["pwd"] = token.toUtf8().toBase64().toStdString();
    login["ip"] = ip.toStdString();
    return m_service->publishCommand(QStringLiteral("/orvale/authenticate"), PayloadCodec::compactJsonText(login));
}
