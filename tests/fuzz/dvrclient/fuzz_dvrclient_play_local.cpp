// Any bytes as a backup on the PC played through the play session's
// exports: the input cut as the folder player's (a 2-byte length, a mode
// byte, a spare byte, that many bytes of data.db6, the rest the .dmd file of
// slots 0 and 7 of its first day). Mode bits 0-1: the rate (1, 4, -1, 16),
// bit 2: the slot file opened alone, bit 3: decoded pictures (else the
// frames as stored), bit 4: camera 0's sound. The search session opens the
// backup and reads its dates, then the play session plays day 1 from 4 s
// on until the backup's end (its rate reported as 0) or for at most 40 s of
// the library's clock. Both sessions' main workers run on this thread, each
// queued frame handled at once, the library's time moved on by its pauses
// only (built with FUZZ_WORKER_THREAD: the sessions' own threads, on a
// clock kScale times faster than the real one). Must hold: the start is
// answered, every frame handed to the host is readable. The input's zero
// runs are packed (fuzz_zero_runs.h).
#include <qel.h>
#include <dl_common.h>
#include <qel_play.h>
#include <qel_search.h>

#include "../fuzz_flags.h"

#include "fuzz_rec_scratch.h"
#include "fuzz_zero_runs.h"
#include "fuzz_search_driver.h"

#include <chrono>
#include <cstdio>

using namespace qelint;

// The sessions stay from one input to the next.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

namespace {

volatile uint8_t g_sink = 0;

#ifdef FUZZ_WORKER_THREAD
// The library's clock against the real one: at 200 the channel workers'
// pacing was too coarse for the seeds to reach the frames' handling.
constexpr int kScale = 80;
#endif

int onFrame(void *, int, const qel_time_stamp *, const qel_picture *, const qel_frame_info *frame, const qel_audio *)
{
    if (frame && frame->payload && frame->length > 0) {
        uint8_t sum = 0;
        for (int i = 0; i < frame->length; ++i)
            sum ^= frame->payload[i];
        g_sink = sum;
    }
    return 0;
}

// The play worker on this thread, which its end stops.
vrk_thread *g_playWorker = nullptr;

#ifndef FUZZ_WORKER_THREAD
// Library time that passes with the library's pauses only. From the
// deadline on (40 s after the start), or after 200 reads of the clock (some
// hundred of the player's passes over all cameras: a pass that finds nothing
// to show may not pause; the seeds' handling is all reached by then, and the
// passes after it only repeat it), the play worker is stopped as the host
// stops it.
class PlayClock : public DlClock {
public:
    int64_t ticksMs() override { return read(); }
    int64_t wallMs() override { return 1797508800000LL + read(); }
    std::chrono::microseconds realPause(int64_t ms) override
    {
        if (ms > 0)
            m_ms += ms;
        check();
        return std::chrono::microseconds(0);
    }
    void arm()
    {
        m_deadline = m_ms + 40000;
        m_reads = 0;
    }

private:
    int64_t read()
    {
        ++m_reads;
        check();
        return m_ms;
    }
    void check()
    {
        if (g_playWorker && (m_ms >= m_deadline || m_reads > 200))
            g_playWorker->stop = 1;
    }
    int64_t m_ms = 0;
    int64_t m_deadline = 0;
    int64_t m_reads = 0;
};

PlayClock &playClock()
{
    static PlayClock clock;
    return clock;
}
#endif

struct PlayEvents : fuzzsearch::Events {
    bool ended()
    {
        std::lock_guard<std::mutex> l(lock);
        return endedAt;
    }
    bool endedAt = false;
    static int Callback(void *user, int event, int64_t value)
    {
        auto *self = static_cast<PlayEvents *>(user);
        if ((event == QEL_EV_PLAY_RATE && value == 0) || event == QEL_EV_WORKER_END ||
            (event == QEL_EV_CONNECT && value != 0)) {
            std::lock_guard<std::mutex> l(self->lock);
            self->endedAt = true;
            if (g_playWorker)
                g_playWorker->stop = 1;
        }
        return fuzzsearch::Events::Callback(user, event, value);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *packed, size_t packedSize)
{
    static fuzzsearch::Events searchEvents;
    static PlayEvents playEvents;
    static qel_session search = [] {
        dl_set_log_sink([](const char *) {});
#ifdef FUZZ_WORKER_THREAD
        static DlScaledClock clock(kScale, 1797508800000LL);
#else
        static PlayClock &clock = playClock();
#endif
        dl_set_clock(&clock);
        qel_init();
        qel_session s = qel_search_new(0x43);
        qel_set_cb(s, &fuzzsearch::Events::Callback, &searchEvents);
        return s;
    }();
    static qel_session play = [] {
        qel_session s = qel_play_new(0x46);
        qel_set_cb(s, &PlayEvents::Callback, &playEvents);
        qel_play_set_av_cb(s, &onFrame, nullptr);
#ifndef FUZZ_WORKER_THREAD
        qel_play_find(s)->st.channels_inline = true;
#endif
        return s;
    }();
    const fuzzzero::Unpacked<fuzzzero::kUnpackedFiles> input(packed, packedSize);
    const fuzzrec::BackupFolder backup("fuzz_play_local", input.data, input.size);
    if (!backup.ok)
        return 0;
    const uint8_t mode = backup.mode;

    searchEvents.clear();
    {
        std::lock_guard<std::mutex> l(playEvents.lock);
        playEvents.endedAt = false;
    }
    playEvents.clear();
#ifdef FUZZ_WORKER_THREAD
    qel_search_show(search, -1);
    qel_search_set_mode(search, 0);
    const std::string path = (mode & 4) ? backup.slotFiles[0] : backup.dir;
    if (qel_search_open(search, path.c_str()) == 0) {
        searchEvents.await(QEL_EV_CONNECT, 0);
        if (fuzzsearch::ask(searchEvents, QEL_EV_SEARCH_DATE_DONE, [&] { return qel_search_load_date_info(search); })) {
            static const double rates[4] = {1.0, 4.0, -1.0, 16.0};
            qel_play_set_dec_mode(play, (mode & 8) ? 0 : 1);
            qel_play_set_date(play, 1);
            qel_play_pos(play, 4.0);
            qel_play_rate(play, rates[mode & 3]);
            qel_play_show(play, 0xFFFFFFFFu);
            qel_play_audio(play, (mode & 16) ? 0 : -1);
            if (qel_play_start(play, search) == 0) {
                playEvents.await(QEL_EV_CONNECT, 0);
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40000 / kScale);
                while (!playEvents.ended() && std::chrono::steady_clock::now() < until) {
                    std::unique_lock<std::mutex> l(playEvents.lock);
                    playEvents.cond.wait_for(l, std::chrono::milliseconds(1));
                }
            }
            // A stop that outlasts its wait on a loaded machine gives the
            // worker up; the next start waits for its end.
            qel_play_stop(play);
        }
    }
#else
    qel_search_show(search, -1);
    qel_search_set_mode(search, 0);
    const std::string path = (mode & 4) ? backup.slotFiles[0] : backup.dir;
    auto *rs = qel_find_record<search_record>(search, kSearchValidity);
    fuzzsearch::InlineWorker searchWorker(search, [rs](const vrk_msg &m) { return search_local_run(rs, m); });
    search_local_split(path.c_str(), rs->db_path, rs->folder);
    rs->local = 1;
    searchWorker.begin();
    const int opened = search_local_begin(rs);
    if (opened >= 0 &&
        searchWorker.ask(searchEvents, QEL_EV_SEARCH_DATE_DONE, [&] { return qel_search_load_date_info(search); })) {
        static const double rates[4] = {1.0, 4.0, -1.0, 16.0};
        qel_play_set_dec_mode(play, (mode & 8) ? 0 : 1);
        qel_play_set_date(play, 1);
        qel_play_pos(play, 4.0);
        qel_play_rate(play, rates[mode & 3]);
        qel_play_show(play, 0xFFFFFFFFu);
        qel_play_audio(play, (mode & 16) ? 0 : -1);
        // What the start does for a search session opened on a backup.
        qel_play_record *p = qel_play_find(play);
        p->st.search = search;
        if (qel_search_local_paths(search, p->st.db_path, p->st.folder) == 0) {
            fuzzsearch::InlineWorker playWorker(play, nullptr);
            playWorker.begin();
            g_playWorker = p->head.worker;
            playClock().arm();
            qel_play_local_worker(p);  // until its end or the deadline
            g_playWorker = nullptr;
        }
        qel_play_stop(play);
    }
    search_report(rs, QEL_EV_WORKER_END, opened);
    vrk_thread_finish(rs->head.worker);
#endif
    qel_search_close(search);
    return 0;
}
