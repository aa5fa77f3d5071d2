// Where the search's probes go. By default the WS-Discovery group on every
// multicast interface; tests point it at loopback: a free port, 127.0.0.1 as
// the sending interface (multicast loop on, TTL 0, so nothing leaves the
// host) and, where loopback carries no multicast, unicast targets.
#pragma once

#include <QList>
#include <QString>

struct DevSearchTarget {
    QString address;   // IPv4 text
    quint16 port = 0;
};

struct DevSearchTransport {
    QString group = QStringLiteral("239.255.255.250");
    quint16 port = 3702;
    // IPv4 address of the interface to probe on; empty: every interface
    // that is up and carries multicast.
    QString interfaceAddress;
    int ttl = 1;
    bool loop = true;
    // Also probed, one datagram each per round (at most kMaxTargets).
    QList<DevSearchTarget> unicastTargets;

    static constexpr int kMaxTargets = 1024;
};
