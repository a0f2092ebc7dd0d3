#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

class QQmlEngine;
class QJSEngine;

// Activity that produces no pointer input (typing) reaches the idle timer through this event.
class UserEvent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static UserEvent *instance();
    static UserEvent *create(QQmlEngine *, QJSEngine *);

    void subscribe(std::function<void()> action);
    Q_INVOKABLE void raiseEvent();

private:
    explicit UserEvent(QObject *parent = nullptr)
        : QObject(parent)
    {}
    std::vector<std::function<void()>> m_subscribers;
};

inline UserEvent &userEvent()
{
    return *UserEvent::instance();
}
