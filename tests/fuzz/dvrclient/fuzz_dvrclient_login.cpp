// The login replies and the client-id session's replies over any bytes
// (first byte: which), each frame handed over in a buffer of exactly its
// size: nothing is read past a body, every count and text stays in bounds.
#include <dl_common.h>
#include <qel_session.h>
#include <vrk_ra.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qelint;

namespace {

void checkText(const char *text, size_t size)
{
    if (!memchr(text, 0, size))
        abort();
}

void checkFacts(const vrk_ra *ra)
{
    if (ra->cameras < 0 || ra->cameras > 32)
        abort();
    checkText(ra->model, sizeof ra->model);
    checkText(ra->oem_text, sizeof ra->oem_text);
    checkText(ra->dvr_name, sizeof ra->dvr_name);
    for (const vrk_channel &c : ra->channels) {
        checkText(c.name, sizeof c.name);
        checkText(c.ptz_driver, sizeof c.ptz_driver);
    }
}

// Cuts the input into 0x55AA frames: an 8-byte header whose length is cut to
// the bytes that follow.
std::vector<std::vector<uint8_t>> frames(const uint8_t *data, size_t size)
{
    std::vector<std::vector<uint8_t>> out;
    while (size >= kFrameHeader && out.size() < 512) {
        vrk_hdr h;
        memcpy(&h, data, sizeof h);
        const size_t body = h.len < size - kFrameHeader ? h.len : size - kFrameHeader;
        h.len = uint32_t(body);
        std::vector<uint8_t> f(kFrameHeader + body);
        memcpy(f.data(), &h, sizeof h);
        memcpy(f.data() + kFrameHeader, data + kFrameHeader, body);
        out.push_back(std::move(f));
        data += kFrameHeader + body;
        size -= kFrameHeader + body;
    }
    return out;
}

int onEvent(void *, int event, int64_t value)
{
    if (event == QEL_EV_NSOK_MACADDR && strlen(reinterpret_cast<const char *>(intptr_t(value))) > 255)
        abort();
    return 0;
}

// A connection whose sends go to a socket nobody reads (and fail when full).
vrk_ra *sinkConnection(int pair[2])
{
    vrk_ra *ra = vrk_ra_new(kConnWatch, 1);
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0) {
        fcntl(pair[0], F_SETFL, O_NONBLOCK);
        vrk_ra_adopt_socket(ra, pair[0]);
    } else {
        pair[1] = -1;
    }
    vrk_ra_set_login(ra, "127.0.0.1", 1, "admin", "1234", 1);
    return ra;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int which = data[0] % 4;
    ++data;
    --size;
    int pair[2] = {-1, -1};
    switch (which) {
    case 0: {  // a 0x55AA login, frame by frame
        vrk_ra *ra = sinkConnection(pair);
        vrk_login_le_state state;
        for (const auto &f : frames(data, size))
            if (vrk_ra_login_le_frame(ra, &state, f.data()) != 0)
                break;
        checkFacts(ra);
        vrk_ra_delete(ra);
        break;
    }
    case 1: {  // the 0x5AA5 login's four replies, then the 0x55AA name and channel
               // replies on the counts they set, the first byte of each saying its length
        vrk_ra *ra = sinkConnection(pair);
        void (*const parsers[])(vrk_ra *, const uint8_t *, size_t) = {
            vrk_ra_parse_devinfo,   vrk_ra_parse_channels,  vrk_ra_parse_audio_links, vrk_ra_parse_counts,
            vrk_ra_parse_ptz_names, vrk_ra_parse_cam_names, vrk_ra_parse_chaninfo};
        for (auto parse : parsers) {
            if (size == 0) {
                parse(ra, nullptr, 0);
                continue;
            }
            size_t n = size_t(data[0]) * 8;
            ++data;
            --size;
            if (n > size)
                n = size;
            std::vector<uint8_t> body(data, data + n);
            parse(ra, body.data(), body.size());
            data += n;
            size -= n;
        }
        checkFacts(ra);
        vrk_ra_delete(ra);
        break;
    }
    case 2: {  // the DVRS answer
        vrk_ra *ra = sinkConnection(pair);
        std::vector<uint8_t> frame(data, data + size);
        vrk_ra_parse_dvrs_answer(ra, frame.data(), frame.size());
        checkFacts(ra);
        vrk_ra_delete(ra);
        break;
    }
    default: {  // the client-id session's replies
        qel_session s = qel_nsok_new(1);
        qel_set_cb(s, onEvent, nullptr);
        for (const auto &f : frames(data, size)) {
            vrk_hdr h;
            memcpy(&h, f.data(), sizeof h);
            qel_nsok_handle_frame(s, h.cmd, f.data() + kFrameHeader, h.len);
        }
        char mac[256];
        qel_nsok_get_macaddr(s, mac);
        checkText(mac, sizeof mac);
        qel_nsok_delete(s);
        break;
    }
    }
    if (pair[1] >= 0)
        close(pair[1]);
    return 0;
}
