/*
 * Stores the device values bound to the home header and words its link strip and install bar from
 * them. Link values and install values have separate signals, so a change in one group doesn't
 * make the other's text be computed again.
 */
#include "screens/home/HomeHeaderBackend.h"

#include "config/ConfigModel.h"

namespace {

// Returns true only when the value changed, which lets setters stay silent on equal values and
// avoids needless binding updates.
template<typename T> bool assign(T &member, const T &value)
{
    if (member == value)
        return false;
    member = value;
    return true;
}

} // namespace

void HomeHeaderBackend::setConnected(bool value)
{
    if (assign(m_connected, value))
        emit linkChanged();
}

void HomeHeaderBackend::setAuthenticated(bool value)
{
    if (assign(m_authenticated, value))
        emit linkChanged();
}

void HomeHeaderBackend::setArchitecture(const QString &value)
{
    if (assign(m_architecture, value))
        emit linkChanged();
}

void HomeHeaderBackend::setVersion(const QString &value)
{
    if (assign(m_version, value))
        emit linkChanged();
}

void HomeHeaderBackend::setReplicationRunning(bool value)
{
    if (assign(m_replicationRunning, value))
        emit installChanged();
}

void HomeHeaderBackend::setProcessing(const QStringList &value)
{
    if (assign(m_processing, value))
        emit installChanged();
}

QString HomeHeaderBackend::linkStripText() const
{
    if (!m_connected)
        return QStringLiteral("Disconnected");
    // Architecture "arm" and version "1" give "arm(1)", after the prefix for the login state.
    const QString device = m_architecture + QLatin1Char('(') + m_version + QLatin1Char(')');
    return (m_authenticated ? QStringLiteral("Authenticated : ") : QStringLiteral("Connected : ")) + device;
}

QColor HomeHeaderBackend::linkStripColor() const
{
    return m_authenticated ? linkGreen() : appConfig.tertiaryYellow;
}

QString HomeHeaderBackend::installBarText() const
{
    // Replication hides the processing list while it runs.
    if (m_replicationRunning)
        return QStringLiteral("Installation to eMMC running. Please wait");
    if (m_processing.isEmpty())
        return {};
    QString text = QStringLiteral("Installing ") + m_processing.first();
    // The named first item isn't counted: three items give "Installing a - 2 still to go".
    if (m_processing.size() > 1)
        text += QStringLiteral(" - ") + QString::number(m_processing.size() - 1) + QStringLiteral(" still to go");
    return text;
}
