// The three framings' receives over any bytes (first byte: which framing):
// every frame returned lies inside the receive buffer with the length its
// header gives, and the buffer never grows past the frame bound.
#include <vrk_ra.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int framing = data[0] % 3;
    ++data;
    --size;
    if (size > 60000)
        size = 60000;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    const int room = 1 << 18;
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    fcntl(pair[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(pair[1], data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    close(pair[1]);  // the peer is done: every receive ends

    vrk_ra *ra = vrk_ra_new(kConnWatch, 1);
    vrk_ra_adopt_socket(ra, pair[0]);
    ra->big_endian = framing == 1;
    ra->dvrs = framing == 2;
    for (int i = 0; i < 20000; ++i) {
        const uint8_t *frame = vrk_ra_recv(ra);
        if (!frame)
            break;
        uint64_t length;
        if (framing == 2) {
            vrk_dvrs_hdr h;
            memcpy(&h, frame, sizeof h);
            length = h.total;
        } else {
            vrk_hdr h;
            memcpy(&h, frame, sizeof h);
            if (h.magic != (framing == 1 ? kMagicBe : kMagicLe))
                abort();
            length = kFrameHeader + uint64_t(h.len);
        }
        if (frame != ra->recv_buffer || length > ra->recv_size || ra->recv_size > kMaxFrameBytes + kGrowSlackLe)
            abort();
        volatile uint8_t last = frame[length - 1];
        (void)last;
    }
    vrk_ra_delete(ra);
    return 0;
}
