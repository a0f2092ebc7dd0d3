/*
 * Filters a window's key events and replaces an unmodified Enter or Return with a Space event
 * while a button has the focus. Both press and release are translated, since a button clicks on
 * the release.
 */
#include "screens/common/ButtonKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

void ButtonKeys::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

bool ButtonKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad's Enter carries KeypadModifier, so that flag alone is ignored; Ctrl+Enter and the
    // like pass through.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QQuickItem *focus = m_window->activeFocusItem();
    // Items that take Enter themselves (text fields, the cards' bars) keep it.
    if (!focus || !focus->inherits("QQuickAbstractButton"))
        return false;
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    // This event passes through the filter again, but its key is Space, so it goes on to the
    // window without recursion.
    QCoreApplication::sendEvent(m_window, &space);
    return true;
}
