// For the targets of the sessions that connect to a peer themselves: a
// connect to kDvrPort (127.0.0.1) takes the next peer side handed over (one
// end of a socket pair whose other end holds the peer's bytes) in the
// socket's place; no connection is ever made, a connect with no side left
// is refused.
// The target's own definition of connect stands before the C library's.
#pragma once

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace fuzzdvr {

constexpr uint16_t kDvrPort = 9;  // nothing listens on it
constexpr int kSides = 8;
inline int g_sides[kSides] = {-1, -1};

// A socket pair with the peer's bytes at one end, its end shut for
// writing; the other end is what a later connect gets (in the order
// offered). The requests sent meanwhile stay in the pair's buffer. Returns
// the peer's end (closed by done()), -1 when no pair could be made.
inline int offer(const uint8_t *data, size_t size)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    const int room = 1 << 20;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    if (size && write(pair[1], data, size) != ssize_t(size))
        abort();
    shutdown(pair[1], SHUT_WR);
    for (int &side : g_sides)
        if (side < 0) {
            side = pair[0];
            return pair[1];
        }
    close(pair[0]);
    close(pair[1]);
    return -1;
}

// The side a connect takes, -1 none left.
inline int take()
{
    const int side = g_sides[0];
    for (int i = 0; i + 1 < kSides; ++i)
        g_sides[i] = g_sides[i + 1];
    g_sides[kSides - 1] = -1;
    return side;
}

// Every side not taken, and the peer's end.
inline void done(int peer)
{
    for (int &side : g_sides) {
        if (side >= 0)
            close(side);
        side = -1;
    }
    if (peer >= 0)
        close(peer);
}

} // namespace fuzzdvr

extern "C" int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    if (address && address->sa_family == AF_INET &&
        ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port) == fuzzdvr::kDvrPort) {
        const int side = fuzzdvr::take();
        if (side < 0) {
            errno = ECONNREFUSED;
            return -1;
        }
        dup2(side, fd);
        close(side);
        return 0;
    }
    using Connect = int (*)(int, const struct sockaddr *, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    return real(fd, address, length);
}
