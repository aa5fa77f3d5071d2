// Any bytes as what a DVR answers a remote play session's controls: byte 0
// bit 0 decodes the frames, bit 1 starts paused (else at rate 1), bit 2
// has the start post a frame-per-speed and a skip mode (0x5AA5), bit 7
// makes it a 0x55AA DVR (reached on the second connection once the 0x5AA5
// login has found the first one closed); byte 1 the controls the host
// posts once the session runs, in this order: bit 0 rate 2, bit 1 a
// position, bit 2 a show mask, bit 3 a skipped camera, bit 4 the sound of
// camera 0, bit 5 an extended show, bit 6 a step, bit 7 a pause. The rest
// is the DVR's side of the connection (the login's replies, the start's
// answer, then the frames, reports and the controls' answers), read from a
// socket pair the library's connect takes. The main worker runs on this
// thread, the controls posted once the start is answered, each queued frame
// handled at once (built with FUZZ_WORKER_THREAD: the session's own
// threads, the controls posted after the start). Must hold: the loop ends when
// the DVR's bytes do (the worker's end reported), the stop returns.
#include <qel.h>
#include <dl_common.h>
#include <qel_play.h>

#include "../fuzz_flags.h"

#include "fuzz_dvr_connect.h"
#include "fuzz_search_driver.h"

using namespace qelint;

namespace {

// Posted while the main worker runs: it takes them from its ring between
// the DVR's frames.
void postControls(qel_session s, uint8_t controls)
{
    if (controls & 1)
        qel_play_rate(s, 2.0);
    if (controls & 2)
        qel_play_pos(s, 120.0);
    if (controls & 4)
        qel_play_show(s, 5u);
    if (controls & 8)
        qel_play_set_skipp(s, 1, 1);
    if (controls & 16)
        qel_play_audio(s, 0);
    if (controls & 32)
        qel_play_show_ex(s, 1u, 4u);
    if (controls & 64)
        qel_play_step(s, 1);
    if (controls & 128)
        qel_play_rate(s, 0.0);
}

#ifndef FUZZ_WORKER_THREAD
qel_session g_session = nullptr;
uint8_t g_controls = 0;
bool g_controlsDue = false;

// The first report after the start's answer: the session runs.
int onEvent(void *user, int event, int64_t value)
{
    if (event == kPlayEvNoData && g_controlsDue) {
        g_controlsDue = false;
        postControls(g_session, g_controls);
    }
    return fuzzsearch::Events::Callback(user, event, value);
}
#endif

} // namespace

// The library stays started from one input to the next.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzzsearch::Events events;
    static bool ready = [] {
        dl_set_log_sink([](const char *) {});
#ifdef FUZZ_WORKER_THREAD
        fuzzsearch::useShortPauses();
#else
        static fuzzsearch::WaitDrivenClock clock(1797508800000LL, false);
        dl_set_clock(&clock);
#endif
        qel_init();
        return true;
    }();
    (void)ready;
    if (size < 2 || size > 65536)
        return 0;
    const uint8_t mode = data[0], controls = data[1];
    data += 2;
    size -= 2;
    // A session of its own per input: the controls change what it keeps.
    qel_session session = qel_play_new(0x46);
    qel_set_login(session, "127.0.0.1", fuzzdvr::kDvrPort, "admin", "1234", 5);
#ifdef FUZZ_WORKER_THREAD
    qel_set_cb(session, &fuzzsearch::Events::Callback, &events);
#else
    qel_set_cb(session, &onEvent, &events);
    qel_play_find(session)->st.channels_inline = true;
#endif
    qel_play_decode_instance(session, mode & 1);
    qel_play_rate(session, (mode & 2) ? 0.0 : 1.0);
    qel_play_pos(session, 0.0);
    if (mode & 4) {
        qel_play_set_frame_per_speed(session, 2.0);
        qel_play_set_skip_mode(session, 1);
    }
    const int closed = (mode & 0x80) ? fuzzdvr::offer(nullptr, 0) : -1;
    const int dvr = fuzzdvr::offer(data, size);
    if (dvr < 0) {
        fuzzdvr::done(closed);
        qel_play_delete(session);
        return 0;
    }
    events.clear();
    qel_play_set_date(session, 20261219);
#ifdef FUZZ_WORKER_THREAD
    if (qel_play_start(session, nullptr) == 0) {
        postControls(session, controls);
        events.await(QEL_EV_WORKER_END, 0);
    }
#else
    g_session = session;
    g_controls = controls;
    g_controlsDue = true;
    fuzzsearch::InlineWorker worker(session, nullptr);
    worker.begin();
    qel_play_worker(qel_play_find(session));  // ends with the DVR's bytes
    g_controlsDue = false;
#endif
    if (qel_play_stop(session) != 0)
        __builtin_trap();
    qel_play_delete(session);
    if (closed >= 0)
        close(closed);
    fuzzdvr::done(dvr);
    return 0;
}
