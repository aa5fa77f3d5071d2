// For the targets of the sessions that connect to a DVR themselves: the
// library's connect to kDvrPort (127.0.0.1) takes the DVR side handed over
// (one end of a socket pair whose other end holds the DVR's bytes) in the
// socket's place; no connection is ever made, a second connect is refused.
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
inline int g_dvrSide = -1;

// A socket pair with the DVR's bytes at one end, its end shut for writing;
// the other end is what the next connect gets. The requests the session
// sends meanwhile stay in the pair's buffer. Returns the DVR's end (closed
// by done()), -1 when no pair could be made.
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
    g_dvrSide = pair[0];
    return pair[1];
}

inline void done(int dvr)
{
    if (g_dvrSide >= 0)
        close(g_dvrSide);
    g_dvrSide = -1;
    if (dvr >= 0)
        close(dvr);
}

} // namespace fuzzdvr

extern "C" int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    if (address && address->sa_family == AF_INET &&
        ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port) == fuzzdvr::kDvrPort) {
        if (fuzzdvr::g_dvrSide < 0) {
            errno = ECONNREFUSED;
            return -1;
        }
        dup2(fuzzdvr::g_dvrSide, fd);
        close(fuzzdvr::g_dvrSide);
        fuzzdvr::g_dvrSide = -1;
        return 0;
    }
    using Connect = int (*)(int, const struct sockaddr *, socklen_t);
    static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    return real(fd, address, length);
}
