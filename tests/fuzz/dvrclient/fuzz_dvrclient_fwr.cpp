// Any bytes as what a DVR sends a firmware-upload session: byte 0 bit 0 asks
// for a second upload after the first, bit 1 makes it a 0x55AA DVR (reached
// on the second connection once the 0x5AA5 login has found the first one
// closed); the rest is the DVR's side of the connection (the login's
// replies, the announcement's answer, the file transfer's open, block and
// close replies, the finish's result), read from a socket pair the
// library's connect takes. The image is 40000 bytes in a scratch file whose
// name passes both framings' checks. The worker's steps run on this thread
// (built with FUZZ_WORKER_THREAD: on the worker's own thread, each upload
// awaited). Must hold: every upload ends (its end reported
// or the worker's), progress stays within 0..100.
#include <qel.h>
#include <dl_common.h>

#include <qel_fwr.h>

#include "../fuzz_flags.h"
#include "fuzz_dvr_connect.h"
#include "fuzz_rec_scratch.h"
#include "fuzz_search_driver.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace qelint;

namespace {

int g_progressOut = 0;

int onEvent(void *user, int event, int64_t value)
{
    if (event == QEL_EV_FWR_PROGRESS && (value < 0 || value > 100))
        g_progressOut = 1;
    return fuzzsearch::Events::Callback(user, event, value);
}

} // namespace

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
        // An upload that failed without a report is ended by the
        // keep-alive's failure on the closed pair, due every 30 s of the
        // library's clock: thirty of the idle worker's waits on this one.
        static fuzzsearch::WaitDrivenClock clock(1797508800000LL);
#else
        static fuzzsearch::WaitDrivenClock clock(1797508800000LL, false);
#endif
        dl_set_clock(&clock);
        qel_init();
        qel_session s = qel_fwr_new(0x44);
        qel_set_login(s, "127.0.0.1", fuzzdvr::kDvrPort, "admin", "1234", 5);
        qel_set_cb(s, &onEvent, &events);
        return s;
    }();
    static const std::string image = [] {
        const std::string path = fuzzrec::scratch("fuzz_dvrclient_fwr") + "/image_ST_1.2.3.fwr";
        std::vector<uint8_t> bytes(40000, 'x');
        fuzzrec::writeFile(path, bytes.data(), bytes.size());
        std::atexit([] { std::remove((std::string(fuzzrec::dirName()) + "/image_ST_1.2.3.fwr").c_str()); });
        return path;
    }();
    if (size < 1 || size > 65536)
        return 0;
    const int uploads = (data[0] & 1) ? 2 : 1;
    const bool le = data[0] & 2;
    ++data;
    --size;
    const int closed = le ? fuzzdvr::offer(nullptr, 0) : -1;
    const int dvr = fuzzdvr::offer(data, size);
    if (dvr < 0) {
        fuzzdvr::done(closed);
        return 0;
    }
    events.clear();
#ifdef FUZZ_WORKER_THREAD
    if (qel_fwr_connect(session) == 0) {
        events.await(QEL_EV_CONNECT, 0);
        for (int i = 0; i < uploads; ++i)
            fuzzsearch::ask(events, QEL_EV_FWR_END, [&] { return qel_fwr_start(session, image.c_str()); });
    }
#else
    int result = 0;
    fuzzsearch::InlineWorker worker(session,
                                    [&](const vrk_msg &m) { return qel_fwr_take(session, m, &result) ? -1 : 0; });
    worker.begin();
    if (qel_fwr_begin(session, &result)) {
        // An upload that fails without a report leaves its answer unseen:
        // the next one is asked all the same, as a host does.
        for (int i = 0; i < uploads; ++i)
            worker.ask(events, QEL_EV_FWR_END, [&] { return qel_fwr_start(session, image.c_str()); });
    }
    worker.end(result);
#endif
    qel_fwr_disconnect(session);
    if (closed >= 0)
        close(closed);
    fuzzdvr::done(dvr);
    if (g_progressOut)
        __builtin_trap();
    return 0;
}
