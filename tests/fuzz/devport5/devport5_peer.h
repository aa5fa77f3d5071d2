// For the Devport5 session target: the device's bytes wait in a socket
// pair, its device end shut for writing. A TCP socket made while a pair
// waits is the pair's own end, and its connect to kDevicePort succeeds at
// once: no TCP socket is made only to be replaced at the connect. A
// connect to kDevicePort on any other socket is refused.
// The target's own definitions of socket and connect stand before the C
// library's.
#pragma once

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace d5peer {

constexpr uint16_t kDevicePort = 9;  // nothing listens on it

// The waiting pair's end, until a socket call takes it; then that socket,
// until its connect.
inline std::atomic<int> g_waiting{-1};
inline std::atomic<int> g_made{-1};

// A pair holding the device's bytes; returns the device's end (closed by
// Done), -1 when no pair could be made.
inline int Offer(const uint8_t *data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    if (size && write(pair[1], data, size) != ssize_t(size))
        abort();
    shutdown(pair[1], SHUT_WR);
    g_waiting = pair[0];
    return pair[1];
}

// The pair's end if no socket took it, and the device's end.
inline void Done(int peer)
{
    const int waiting = g_waiting.exchange(-1);
    if (waiting >= 0)
        close(waiting);
    g_made = -1;
    if (peer >= 0)
        close(peer);
}

} // namespace d5peer

extern "C" int socket(int domain, int type, int protocol)
{
    if (domain == AF_INET && (type & 0xf) == SOCK_STREAM) {
        const int side = d5peer::g_waiting.exchange(-1);
        if (side >= 0) {
            if (type & SOCK_NONBLOCK)
                fcntl(side, F_SETFL, fcntl(side, F_GETFL) | O_NONBLOCK);
            d5peer::g_made = side;
            return side;
        }
    }
    using Socket = int (*)(int, int, int);
    static const auto real = reinterpret_cast<Socket>(dlsym(RTLD_NEXT, "socket"));
    return real(domain, type, protocol);
}

extern "C" int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    if (address && address->sa_family == AF_INET &&
        ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port) == d5peer::kDevicePort) {
        int made = fd;
        if (fd >= 0 && d5peer::g_made.compare_exchange_strong(made, -1))
            return 0;
        errno = ECONNREFUSED;
        return -1;
    }
    using Connect = int (*)(int, const struct sockaddr *, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    return real(fd, address, length);
}
