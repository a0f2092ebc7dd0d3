/*
 * Holds the one event object that C++ and QML share and calls its subscribers in subscription
 * order.
 */
#include "utils/UserEvent.h"

#include <QJSEngine>
#include <QQmlEngine>

UserEvent *UserEvent::instance()
{
    static UserEvent *event = new UserEvent();
    return event;
}

UserEvent *UserEvent::create(QQmlEngine *, QJSEngine *)
{
    UserEvent *e = instance();
    // Otherwise the QML engine could delete the object while C++ still uses it.
    QJSEngine::setObjectOwnership(e, QJSEngine::CppOwnership);
    return e;
}

void UserEvent::subscribe(std::function<void()> action)
{
    m_subscribers.push_back(std::move(action));
}

void UserEvent::raiseEvent()
{
    // A subscriber that subscribes another must not invalidate this walk.
    const auto subscribers = m_subscribers;
    for (const auto &s : subscribers)
        s();
}
