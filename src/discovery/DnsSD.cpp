#include "discovery/DnsSD.h"

DnsSDDiscoveredEvent *DnsSDDiscoveredEvent::instance()
{
    // Created on first use and never destroyed: subscribers may outlive any owner we could pick.
    static DnsSDDiscoveredEvent *event = [] {
        qRegisterMetaType<DnsSDEntry>();
        return new DnsSDDiscoveredEvent();
    }();
    return event;
}
