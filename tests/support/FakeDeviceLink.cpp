/*
 * Stands in for the device connection by changing one up/down flag and recording publications in a
 * list. Callbacks and signals run synchronously inside the call, so a test can check results
 * straight away.
 */
#include "FakeDeviceLink.h"

void FakeDeviceLink::connectLink(std::function<void()> done)
{
    ++connects;
    emit connectingChanged(true);
    emit connectingChanged(false);
    if (!refuseConnections)
        setUp(true);
    // The callback also runs after a refused connection, so callers must check linkUp() for the
    // outcome.
    if (done)
        done();
}

void FakeDeviceLink::disconnectLink(std::function<void()> done)
{
    ++disconnects;
    setUp(false);
    if (done)
        done();
}

bool FakeDeviceLink::publish(const QString &topic, const QString &payload, bool retain)
{
    if (!m_up)
        return false;
    published.append({topic, payload, 2, retain});
    return true;
}

bool FakeDeviceLink::publishCommand(const QString &topic, const QString &payload)
{
    return publish(topic, payload, false);
}

void FakeDeviceLink::setUp(bool up)
{
    if (m_up == up)
        return;
    m_up = up;
    emit connectionChanged(up);
}
