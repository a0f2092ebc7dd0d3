/*
 * Creates the single Notices object on first use and sends notices from the application state and
 * from QML to one of two independent queues. A bar and a floating notice can therefore show
 * together.
 */
#include "screens/common/Notices.h"

#include "state/ContainerProvider.h"

#include <QJSEngine>

namespace {
Notices *g_notices = nullptr;
}

Notices::Notices(QObject *parent)
    : QObject(parent)
{
    m_bars.setExitMs(250);
    m_floating.setExitMs(floatingSlideMs());
}

Notices *Notices::instance()
{
    if (!g_notices) {
        g_notices = new Notices();
        QObject::connect(ContainerProvider::instance(), &ContainerProvider::noticeRequested, g_notices, &Notices::post);
    }
    return g_notices;
}

Notices *Notices::create(QQmlEngine *, QJSEngine *)
{
    Notices *n = instance();
    // Without this the QML engine could take ownership and delete the object that g_notices still
    // points to.
    QJSEngine::setObjectOwnership(n, QJSEngine::CppOwnership);
    return n;
}

void Notices::setSidePanelShown(bool value)
{
    if (value == m_sidePanelShown)
        return;
    m_sidePanelShown = value;
    emit sidePanelShownChanged();
}

void Notices::post(const Notice &notice)
{
    if (!notice.floating) {
        m_bars.post(notice);
        return;
    }
    if (m_sidePanelShown)
        m_floating.post(notice);
}
