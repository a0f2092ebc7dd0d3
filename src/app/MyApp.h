#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class ContainerProvider;
Q_MOC_INCLUDE("state/ContainerProvider.h")
class QWindow;

// The application root: owns the application state and the idle timer.
class MyApp : public QObject {
    Q_OBJECT
public:
    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    // Creates the application state, subscribes to the user-activity event and starts the idle timer.
    void start();
    // Every tap or pointer press in this window counts as activity.
    void watchWindow(QWindow *window);

    void _startTimer();
    void _resetTimer();

    QTimer *idleTimer() const { return m_idleTimer; }
    int idleTimeoutMs = 15000;
    // How the launcher ends when idle in local mode; replaced by tests.
    std::function<void(int)> exitProcess;
    // The one application state, kept for the whole run.
    ContainerProvider *containerProvider = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onIdle();
    QPointer<QTimer> m_idleTimer;
};
