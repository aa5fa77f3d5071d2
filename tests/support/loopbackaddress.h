// A loopback address of its own for a peer whose port the protocol fixes
// (the DVR location service's 9991, the name service's, P2P's): parallel
// tests each take another 127.0.0.N on which that port was free a moment ago.
#pragma once

#include <QCoreApplication>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QUdpSocket>

#include <initializer_list>

namespace orvtest {

// Empty when no address from 127.0.0.2 to 127.0.0.254 has the port free.
inline QString loopbackAddressWithFreePort(quint16 port)
{
    // Start where another test process is unlikely to start.
    const int first = int(QCoreApplication::applicationPid() % 253);
    for (int i = 0; i < 253; ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg((first + i) % 253 + 2);
        QTcpServer probe;
        if (probe.listen(QHostAddress(address), port))
            return address;
    }
    return QString();
}

// The same for fixed UDP ports (the P2P servers' 40000 and 40001): every one
// of them was free on the address a moment ago.
inline QString loopbackAddressWithFreeUdpPorts(std::initializer_list<quint16> ports)
{
    const int first = int(QCoreApplication::applicationPid() % 253);
    for (int i = 0; i < 253; ++i) {
        const QString address = QStringLiteral("127.0.0.%1").arg((first + i) % 253 + 2);
        bool free = true;
        for (quint16 port : ports) {
            QUdpSocket probe;
            free = free && probe.bind(QHostAddress(address), port);
        }
        if (free)
            return address;
    }
    return QString();
}

} // namespace orvtest
