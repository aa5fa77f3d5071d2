// The live loops' frame readers over any bytes, on a stopped session whose
// first cameras and sound slot have (unstarted) worker objects: byte 0 the
// camera count, byte 1 the NTSC flag and the channel mask's low bits, then
// frames of [selector, u16 length, body]. The selector's low two bits pick
// the framing (0x5AA5, 0x55AA, DVRS, the web text), the rest the command and
// camera. Each body lies in a buffer of exactly its size.
#include "fuzz_pieces.h"

#include <qel_live.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qelint;

namespace {

const uint32_t kBe[] = {0x0320, 0x0380, 0x0340, 0x0360, 0x0305, 0x0306, 0x0300, 0x0303,
                        0x0124, 0x0125, 0x0131, 0x0307, 0x0123, 0x0708, 0x0711, 0x0801};
const uint32_t kLe[] = {0x811D, 0x811C, 0x100A, 0x100B, 0x1008, 0x1009, 0x811E, 0x8119};

int onEvent(void *, const qel_time_stamp *stamp, int kind, int index, const char *text)
{
    if (!stamp || !text || index < 0 || index > 31)
        abort();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzdvr::startLibrary();
    if (size < 2)
        return 0;
    qel_session session = qel_live_new(1, 0);
    if (!session)
        return 0;
    auto *r = reinterpret_cast<qel_live_record *>(session);
    vrk_ra *ra = r->head.connection;
    ra->cameras = data[0] & 0x3F;  // up to 63: more than the library keeps
    ra->audios = data[0] >> 6;
    ra->ntsc = data[1] & 1;
    r->st.channel_mask = 0xFFFFFFF0u | (data[1] >> 4);
    r->st.audio_channel = 0;
    for (int i = 0; i < 4; ++i)
        r->st.channels[i].worker = vrk_thread_new(1);
    r->st.channels[kLiveAudioSlot].worker = vrk_thread_new(1);
    qel_live_set_event_cb(session, onEvent, nullptr);
    fuzzdvr::Pieces pieces(data, size, 2, 1);
    while (pieces.next()) {
        const uint8_t sel = uint8_t(pieces.head());
        const size_t length = pieces.length();
        uint8_t *p = pieces.bodyOrNull();
        const uint32_t pick = sel >> 2;
        switch (sel & 3) {
        case 0: {
            uint32_t cmd = kBe[pick % 16];
            if (cmd >= 0x0320 && cmd < 0x03A0)
                cmd += (pick >> 4) & 3;  // cameras 0..3
            else if (cmd == 0x0300)
                cmd = (pick & 0x10) ? 0x0300 : 0x0306;
            if (cmd == 0x0300 || (cmd == 0x0306 && (pick & 0x20)))
                qel_live_camera_info(r, cmd, p, uint32_t(length));
            else
                qel_live_be_frame(r, cmd, p, uint32_t(length));
            break;
        }
        case 1: qel_live_le_frame(r, kLe[pick % 8], p, uint32_t(length)); break;
        case 2: qel_live_dvrs_frame(r, p, uint32_t(length)); break;
        default: {
            int second = 0;
            qel_live_web_port(p, uint32_t(length), &second);
            break;
        }
        }
        for (int i = 0; i < kLiveSlots; ++i) {
            const qel_live_slot &slot = r->st.channels[i];
            for (const qel_live_entry *e = slot.head; e; e = e->next)
                if (e->length < 0 || (i < kLiveCameras && i >= 4))
                    abort();
            qel_live_clear_queue(r->st.channels[i]);
        }
    }
    qel_live_delete(session);
    return 0;
}
