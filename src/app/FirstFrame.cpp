#include "app/FirstFrame.h"

void FirstFrame::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_swapped);
    m_window = window;
    // frameSwapped comes from the render thread; queued, `drawn` changes on this object's thread.
    if (m_window && !m_drawn)
        m_swapped = connect(m_window, &QQuickWindow::frameSwapped, this, &FirstFrame::markDrawn, Qt::QueuedConnection);
    emit windowChanged();
}

void FirstFrame::markDrawn()
{
    if (m_drawn)
        return;
    m_drawn = true;
    disconnect(m_swapped);
    emit drawnChanged();
}
