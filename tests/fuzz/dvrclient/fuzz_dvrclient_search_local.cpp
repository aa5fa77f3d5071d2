// Any bytes as a backup on the PC searched through the search session's
// exports: the input cut as the folder player's (a 2-byte length, a mode
// byte, a spare byte, that many bytes of data.db6, the rest the .dmd file of
// slots 0 and 7 of its first day). Mode bit 0: the event list (else the
// record maps), bit 1: the slot file opened alone, bits 2-3: a class filter,
// bits 4-7: the record filter. The session is opened, checked (and
// rebuilt), its dates, days, hour and minute maps and event lists read.
// The worker's steps run on this thread (built with FUZZ_WORKER_THREAD: on
// the worker's own thread, each request awaited). Must hold: every request
// is answered (no hang), listed counts stay in the table's bounds and
// class 4 texts are terminated within their length. The input's zero runs
// are packed (fuzz_zero_runs.h).
#include <qel.h>
#include <dl_common.h>
#include <qel_search.h>

#include "../fuzz_flags.h"

#include "fuzz_rec_scratch.h"
#include "fuzz_zero_runs.h"
#include "fuzz_search_driver.h"

#include <cstdio>

using namespace qelint;

// The session and its index stay from one input to the next.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *packed, size_t packedSize)
{
    static fuzzsearch::Events events;
    static qel_session session = [] {
        dl_set_log_sink([](const char *) {});
#ifdef FUZZ_WORKER_THREAD
        fuzzsearch::useShortPauses();
#else
        static fuzzsearch::WaitDrivenClock clock(1797508800000LL, false);
        dl_set_clock(&clock);
#endif
        qel_init();
        qel_session s = qel_search_new(0x43);
        qel_set_cb(s, &fuzzsearch::Events::Callback, &events);
        return s;
    }();
    const fuzzzero::Unpacked<fuzzzero::kUnpackedFiles> input(packed, packedSize);
    const fuzzrec::BackupFolder backup("fuzz_search_local", input.data, input.size);
    if (!backup.ok)
        return 0;
    const uint8_t mode = backup.mode;

    events.clear();
    qel_search_show(session, -1);
    const bool eventMode = mode & 1;
    qel_search_set_mode(session, eventMode ? 1 : 0);
    const int classes = (mode >> 2) & 3;
    qel_search_set_filter_type(session, classes == 0 ? -1 : 1 << classes, -1, classes == 1 ? 0 : -1, -1, -1);
    qel_search_set_filter_rei(session, mode >> 4);
    const std::string path = (mode & 2) ? backup.slotFiles[0] : backup.dir;
#ifdef FUZZ_WORKER_THREAD
    if (qel_search_open(session, path.c_str()) == 0)
        fuzzsearch::walk(events, session, eventMode);
#else
    auto *s = qel_find_record<search_record>(session, kSearchValidity);
    fuzzsearch::InlineWorker worker(session, [s](const vrk_msg &m) { return search_local_run(s, m); });
    search_local_split(path.c_str(), s->db_path, s->folder);
    s->local = 1;
    worker.begin();
    const int started = search_local_begin(s);
    if (started >= 0)
        fuzzsearch::walkWith(events, session, eventMode, [&](int event, auto request) {
            return worker.ask(events, event, request);
        });
    // The local worker reports its end itself, its connection unused.
    search_report(s, QEL_EV_WORKER_END, started);
    vrk_thread_finish(s->head.worker);
#endif
    qel_search_close(session);
    return 0;
}
