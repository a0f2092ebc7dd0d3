/*
 * Ends the launcher after a stretch without user activity. Activity arrives two ways, through the
 * user-event subscription made in start() and through the event filter on watched windows, and
 * both restart one single-shot timer. When it runs out, onIdle() exits the process, but only in
 * local mode.
 */
#include "app/MyApp.h"

#include "config/ConfigModel.h"
#include "state/ContainerProvider.h"
#include "utils/UserEvent.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QWindow>

MyApp::MyApp(QObject *parent)
    : QObject(parent)
    , exitProcess([](int status) { QCoreApplication::exit(status); })
{}

MyApp::~MyApp()
{
    if (m_idleTimer)
        m_idleTimer->stop();
}

void MyApp::start()
{
    containerProvider = ContainerProvider::instance();
    // The subscription holds a guarded pointer, so an event raised after this object is gone does
    // nothing.
    QPointer<MyApp> self(this);
    userEvent().subscribe([self] {
        if (self)
            self->_resetTimer();
    });
    _startTimer();
}

void MyApp::watchWindow(QWindow *window)
{
    if (window)
        window->installEventFilter(this);
}

void MyApp::_startTimer()
{
    if (m_idleTimer) {
        // Stopped at once, since deleteLater() frees it only back in the event loop.
        m_idleTimer->stop();
        m_idleTimer->deleteLater();
    }
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleTimeoutMs);
    connect(m_idleTimer, &QTimer::timeout, this, &MyApp::onIdle);
    m_idleTimer->start();
}

void MyApp::_resetTimer()
{
    qDebug().noquote() << "Reset Timer";
    _startTimer();
}

void MyApp::onIdle()
{
    if (appConfig.isLocal && exitProcess)
        exitProcess(0);
}

bool MyApp::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
        _resetTimer();
        break;
    case QEvent::MouseButtonPress: {
        // A touch also arrives as a synthesized press; count the tap once.
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->source() == Qt::MouseEventNotSynthesized)
            _resetTimer();
        break;
    }
    default:
        break;
    }
    // The base returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}
