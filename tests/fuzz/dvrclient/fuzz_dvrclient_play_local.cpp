// Any bytes as a backup on the PC played through the play session's
// exports: the input cut as the folder player's (a 2-byte length, a mode
// byte, a spare byte, that many bytes of data.db6, the rest the .dmd file of
// slots 0 and 7 of its first day). Mode bits 0-1: the rate (1, 4, -1, 16),
// bit 2: the slot file opened alone, bit 3: decoded pictures (else the
// frames as stored), bit 4: camera 0's sound. The search session opens the
// backup and reads its dates, then the play session plays day 1 from 4 s
// on until the backup's end (its rate reported as 0) or for at most 40 s of
// the library's clock, which runs kScale times faster than the real one.
// Must hold: the start is answered, every frame handed to the host is
// readable.
#include <qel.h>
#include <dl_common.h>

#include "fuzz_rec_scratch.h"
#include "fuzz_search_driver.h"

#include <chrono>
#include <cstdio>

using namespace qelint;

namespace {

volatile uint8_t g_sink = 0;

// The library's clock against the real one: at 200 the channel workers'
// pacing was too coarse for the seeds to reach the frames' handling.
constexpr int kScale = 80;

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
        }
        return fuzzsearch::Events::Callback(user, event, value);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzzsearch::Events searchEvents;
    static PlayEvents playEvents;
    static qel_session search = [] {
        dl_set_log_sink([](const char *) {});
        static DlScaledClock clock(kScale, 1797508800000LL);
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
        return s;
    }();
    const fuzzrec::BackupFolder backup("fuzz_play_local", data, size);
    if (!backup.ok)
        return 0;
    const uint8_t mode = backup.mode;

    searchEvents.clear();
    {
        std::lock_guard<std::mutex> l(playEvents.lock);
        playEvents.endedAt = false;
    }
    playEvents.clear();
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
    qel_search_close(search);
    return 0;
}
