// A TCP connection set up within a time-out, with a stop request looked at
// every 50 ms. QAbstractSocket::waitForConnected gives the attempt up when
// its own wait runs out, so waiting for a connection in short slices with it
// never reaches a peer whose handshake takes longer than one slice (a loaded
// machine, or a lossy network whose dropped handshake is tried again only
// about a second later). Here the handshake runs on a descriptor of its own,
// waited for without an event loop (nothing else of the caller's thread runs
// meanwhile), and the socket takes the descriptor over once it is connected.
#pragma once

#include <QtGlobal>

#include <functional>

class QAbstractSocket;
class QString;

namespace orvnet {

enum class ConnectResult { Connected, Failed, TimedOut, Stopped };

// Connects socket to host:port, trying the host's addresses in turn, within
// timeoutMs of the call. A host name is looked up first, blocking, as
// QAbstractSocket::waitForConnected does. stopRequested, when given, is asked
// before each address and every 50 ms while a handshake is under way. Unless
// the result is Connected the socket is left unconnected.
ConnectResult ConnectTcp(QAbstractSocket &socket, const QString &host, quint16 port, int timeoutMs,
                         const std::function<bool()> &stopRequested = {});

} // namespace orvnet
