// Any bytes as what a DVR sends a remote play session: byte 0 bit 0 decodes
// the frames (else they pass undecoded), bits 1-2 the rate (1, 2, -1 or
// paused), bit 3 starts 5 minutes in, bits 4-5 the cameras shown (all, 0, 1
// or 0 and 2), bit 6 the sound of camera 0 and bit 7 makes it a 0x55AA DVR
// (reached on the second connection once the 0x5AA5 login has found the
// first one closed); the rest is the DVR's side of the connection (the
// login's replies, the start's answer, then frames and reports or blocks),
// read from a socket pair the library's connect takes. The session plays until
// the bytes end, then is stopped. Its main worker runs on this thread and
// each queued frame is handled at once (built with FUZZ_WORKER_THREAD: the
// session's own threads). Must hold: the loop ends when the DVR's
// bytes do (the worker's end reported), the stop returns.
#include <qel.h>
#include <dl_common.h>
#include <qel_play.h>

#include "../fuzz_flags.h"

#include "fuzz_dvr_connect.h"
#include "fuzz_search_driver.h"

using namespace qelint;

// The session stays from one input to the next.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzzsearch::Events events;
    static qel_session session = [] {
        dl_set_log_sink([](const char *) {});
#ifdef FUZZ_WORKER_THREAD
        fuzzsearch::useShortPauses();
#else
        // No thread waits for the peer, whose bytes are all written: the
        // library's pauses (the frames' pacing) only move its clock on.
        static fuzzsearch::WaitDrivenClock clock(1797508800000LL, false);
        dl_set_clock(&clock);
#endif
        qel_init();
        qel_session s = qel_play_new(0x45);
#ifndef FUZZ_WORKER_THREAD
        qel_play_find(s)->st.channels_inline = true;
#endif
        qel_set_login(s, "127.0.0.1", fuzzdvr::kDvrPort, "admin", "1234", 5);
        qel_set_cb(s, &fuzzsearch::Events::Callback, &events);
        return s;
    }();
    if (size < 1 || size > 65536)
        return 0;
    // Set before the start (while no worker runs they are the session's
    // settings), every input: they last.
    const uint8_t mode = data[0];
    qel_play_decode_instance(session, mode & 1);
    static const double rates[4] = {1.0, 2.0, -1.0, 0.0};
    qel_play_rate(session, rates[(mode >> 1) & 3]);
    qel_play_pos(session, (mode & 8) ? 300.0 : 0.0);
    static const uint32_t shown[4] = {0xFFFFFFFFu, 1u, 2u, 5u};
    qel_play_show(session, shown[(mode >> 4) & 3]);
    qel_play_audio(session, (mode & 0x40) ? 0 : -1);
    ++data;
    --size;
    const int closed = (mode & 0x80) ? fuzzdvr::offer(nullptr, 0) : -1;
    const int dvr = fuzzdvr::offer(data, size);
    if (dvr < 0) {
        fuzzdvr::done(closed);
        return 0;
    }
    events.clear();
    qel_play_set_date(session, 20261219);
#ifdef FUZZ_WORKER_THREAD
    if (qel_play_start(session, nullptr) == 0)
        events.await(QEL_EV_WORKER_END, 0);
#else
    fuzzsearch::InlineWorker worker(session, nullptr);
    worker.begin();
    qel_play_worker(qel_play_find(session));  // ends with the DVR's bytes
#endif
    if (qel_play_stop(session) != 0)
        __builtin_trap();
    if (closed >= 0)
        close(closed);
    fuzzdvr::done(dvr);
    return 0;
}
