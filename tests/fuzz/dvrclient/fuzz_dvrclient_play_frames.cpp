// The play session's frame handlers over any bytes: byte 0 picks the
// framing (bits 0..1: 0x5AA5, 0x55AA mode 2, mode 3) and the camera count
// (bits 2..7), then frames of [u16 command, u16 length, body] (little-
// endian) go through the handlers into the slot queues. Each body lies in
// a buffer of exactly its size.
#include "fuzz_pieces.h"

#include <dl_common.h>
#include <qel_play.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qelint;

namespace {

int onAv(void *, int channel, const qel_time_stamp *stamp, const qel_picture *picture, const qel_frame_info *info,
         const qel_audio *audio)
{
    if (!stamp || channel < -1 || channel > 32 || (info && info->length < 0))
        abort();
    if (picture && picture->width != 352 && picture->width != 704)
        abort();
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The codecs' lines are the library's log, not its parsing.
    static const bool quiet = (dl_set_log_sink([](const char *) {}), true);
    (void)quiet;
    fuzzdvr::startLibrary();
    if (size < 1)
        return 0;
    qel_session session = qel_play_new(1);
    if (!session)
        return 0;
    qel_play_record *s = qel_play_find(session);
    vrk_ra *ra = s->head.connection;
    const int framing = data[0] & 3;
    ra->cameras = data[0] >> 2;  // up to 63: more than the session keeps
    ra->big_endian = framing == 0;
    ra->protocol_mode = framing == 1 ? 2 : 3;
    s->st.audio_channel = 1;
    s->st.rate = 1.0;
    qel_play_set_av_cb(session, onAv, nullptr);
    // Queues without workers: the frames stay queued until freed below. The
    // queues' holders serve every input (a worker object is 16 KB, filled at
    // its new and poisoned at its free), as the start's fresh ones.
    static vrk_thread *holders[kPlaySlots] = {};
    for (int i = 0; i < kPlaySlots; ++i) {
        vrk_thread *&t = holders[i];
        if (!t) {
            t = vrk_thread_new(1);
        } else {
            t->stop = 0;
            t->reason = 0;
            t->write_count = 0;
            t->read_count = 0;
            if (t->wake)
                t->wake->reset();
        }
        s->st.channels[i].worker = t;
    }
    fuzzdvr::Pieces pieces(data, size, 1, 2);
    while (pieces.next()) {
        const uint32_t cmd = pieces.head();
        const uint32_t length = uint32_t(pieces.length());
        if (framing == 0)
            qel_play_on_frame_be(s, cmd, pieces.body().data(), length, false);
        else
            qel_play_on_frame_le(s, cmd, pieces.body().data(), length);
    }
    // A handler that started a slot again left its worker there: that one is
    // kept instead.
    for (int i = 0; i < kPlaySlots; ++i) {
        qel_play_slot &slot = s->st.channels[i];
        qel_play_clear_slot(slot);
        holders[i] = slot.worker;
        slot.worker = nullptr;
    }
    qel_play_delete(session);
    return 0;
}
