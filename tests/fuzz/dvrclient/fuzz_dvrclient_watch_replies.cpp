// The watch families' replies over any bytes (first byte: which): the LAN
// discovery answer, the motion answer, the I/O box description and its
// poll and answer frames, each handed over in a buffer of exactly its size.
#include <qel.h>
#include <qel_watch.h>
#include <vrk_ra.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qelint;

namespace {

void checkText(const char *text, size_t size)
{
    if (!memchr(text, 0, size))
        abort();
}

// Cuts the input into 0x55AA frames whose length is cut to what follows.
template <typename Fn> void eachFrame(const uint8_t *data, size_t size, Fn fn)
{
    for (int n = 0; size >= kFrameHeader && n < 512; ++n) {
        vrk_hdr h;
        memcpy(&h, data, sizeof h);
        const size_t body = h.len < size - kFrameHeader ? h.len : size - kFrameHeader;
        std::vector<uint8_t> b(data + kFrameHeader, data + kFrameHeader + body);
        fn(h.cmd, b.data(), uint32_t(body));
        data += kFrameHeader + body;
        size -= kFrameHeader + body;
    }
}

void checkBox(qel_session s)
{
    int inputs = -1, relays = -1;
    qel_ubox_get_info(s, &inputs, &relays);
    if (inputs < 0 || inputs > 32 || relays < 0 || relays > 32)
        abort();
    char name[300];
    for (int i = 0; i < inputs; ++i) {
        int kind, state, value;
        qel_ubox_get_di(s, i, &kind, &state, &value, name, sizeof name);
        if (strlen(name) > 255 || (state != 0 && state != 1))
            abort();
    }
    for (int i = 0; i < relays; ++i) {
        int state;
        qel_ubox_get_relay(s, i, &state, name, sizeof name);
        if (strlen(name) > 255 || (state != 0 && state != 1))
            abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int which = data[0] % 3;
    ++data;
    --size;
    switch (which) {
    case 0: {  // one discovery datagram
        std::vector<uint8_t> d(data, data + size);
        qel_pnp_info info;
        if (qel_pnp_parse_answer(d.data(), d.size(), &info)) {
            checkText(info.address, sizeof info.address);
            checkText(info.model, sizeof info.model);
            checkText(info.nickname, sizeof info.nickname);
        }
        break;
    }
    case 1: {  // motion replies
        qel_session s = qel_s4t_new(1);
        eachFrame(data, size, [&](uint16_t cmd, const uint8_t *body, uint32_t length) {
            qel_s4t_handle_frame(s, cmd, body, length);
        });
        qel_s4t_delete(s);
        break;
    }
    default: {  // the I/O box: input and relay descriptions, then poll frames
        qel_session s = qel_ubox_new(1);
        int n = 0;
        eachFrame(data, size, [&](uint16_t cmd, const uint8_t *body, uint32_t length) {
            if (n == 0)
                qel_ubox_read_inputs(s, body, length);
            else if (n == 1)
                qel_ubox_read_relays(s, body, length);
            else
                qel_ubox_handle_frame(s, cmd, body, length);
            ++n;
        });
        checkBox(s);
        qel_ubox_delete(s);
        break;
    }
    }
    return 0;
}
