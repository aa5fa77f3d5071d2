// Any bytes as what a DVR sends a search session: byte 0 the mode (bit 0:
// the event list, else the record maps; bit 1: a 0x55AA DVR, which the
// session reaches on its second connection once the 0x5AA5 login has found
// the first one closed; bits 2-3: a class filter; bits 4-7: the record
// filter), the rest the DVR's side of the connection (the login's replies,
// then the search replies in the order the session asks), read from a
// socket pair that stands in for the TCP connection. The session is
// connected and walked through its exports as a host does, its worker's
// steps run on this thread (built with FUZZ_WORKER_THREAD: on the worker's
// own thread, each request awaited). Must hold: every request is answered
// or the worker ends (no hang), the listed counts stay in the table's
// bounds, class 4 texts end within their length.
#include <qel.h>
#include <dl_common.h>
#include <qel_search.h>

#include "../fuzz_flags.h"
#include "fuzz_dvr_connect.h"
#include "fuzz_search_driver.h"

using namespace qelint;

// The session and its index stay from one input to the next.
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
        // library's pauses only move its clock on.
        static fuzzsearch::WaitDrivenClock clock(1797508800000LL, false);
        dl_set_clock(&clock);
#endif
        qel_init();
        qel_session s = qel_search_new(0x42);
        qel_set_login(s, "127.0.0.1", fuzzdvr::kDvrPort, "admin", "1234", 5);
        qel_set_cb(s, &fuzzsearch::Events::Callback, &events);
        return s;
    }();
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;

    const int closed = (mode & 2) ? fuzzdvr::offer(nullptr, 0) : -1;
    const int dvr = fuzzdvr::offer(data, size);
    if (dvr < 0) {
        fuzzdvr::done(closed);
        return 0;
    }

    events.clear();
    qel_search_show(session, -1);
    const bool eventMode = mode & 1;
    qel_search_set_mode(session, eventMode ? 1 : 0);
    const int classes = (mode >> 2) & 3;
    qel_search_set_filter_type(session, classes == 0 ? -1 : 1 << classes, -1, classes == 1 ? 0 : -1, -1, -1);
    qel_search_set_filter_rei(session, mode >> 4);
#ifdef FUZZ_WORKER_THREAD
    if (qel_search_connect(session) == 0)
        fuzzsearch::walk(events, session, eventMode);
#else
    auto *s = qel_find_record<search_record>(session, kSearchValidity);
    fuzzsearch::InlineWorker worker(session, [s](const vrk_msg &m) { return search_dvr_run(s, m); });
    s->local = 0;
    worker.begin();
    const int started = search_dvr_begin(s);
    if (started >= 0)
        fuzzsearch::walkWith(events, session, eventMode, [&](int event, auto request) {
            return worker.ask(events, event, request);
        });
    worker.end(started < 0 ? started : worker.ended ? -1 : 0);
#endif
    qel_search_disconnect(session);
    if (closed >= 0)
        close(closed);
    fuzzdvr::done(dvr);
    return 0;
}
