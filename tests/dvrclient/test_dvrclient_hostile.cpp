// The DVR library against a DVR that misbehaves on purpose (the simulator's
// hostile 0x5AA5 streams): frames flooded back to back while the host is
// slow, a clock that jumps by 23 hours one way and back while the stream is
// recorded, a close in the middle of a frame and a frame length no DVR
// sends. Memory is counted over a fixed number of frames (what the queues
// hold, the bytes written), never over time. Last, the shared library is
// loaded, streamed from, stopped and unloaded in a loop.
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "rec_test_util.h"

#include <qel_live.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <condition_variable>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace qelint;

using namespace dvrtest;

namespace {

using Frames = std::vector<std::pair<bool, std::vector<uint8_t>>>;

// count frames of `size` bytes, a key frame every 30.
Frames plainFrames(int count, size_t size)
{
    Frames out;
    for (int k = 0; k < count; ++k)
        out.emplace_back(k % 30 == 0, std::vector<uint8_t>(size, uint8_t(k)));
    return out;
}

QStringList beDvr(const QString &frames)
{
    return {"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "1",
            "--live-frames", frames, "--live-streams", "1"};
}

// A host whose AV callback holds the first frame until it is let go: the
// channel worker stands still while the DVR goes on sending.
class SlowHost {
public:
    static int Av(void *user, int, const qel_time_stamp *, const qel_picture *, const qel_frame_info *info,
                  const qel_audio *)
    {
        auto *self = static_cast<SlowHost *>(user);
        std::unique_lock<std::mutex> lock(self->m_lock);
        if (info)
            ++self->m_frames;
        self->m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return self->m_go; });
        return 0;
    }
    void letGo()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_go = true;
        m_cond.notify_all();
    }
    int frames()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_frames;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    bool m_go = false;
    int m_frames = 0;
};

qel_live_record *rec(qel_session s) { return reinterpret_cast<qel_live_record *>(s); }

int queued(qel_live_slot &slot)
{
    if (!slot.worker)
        return 0;
    std::lock_guard<std::mutex> lock(slot.worker->lock);
    return slot.count;
}

int reasonOf(qel_session s)
{
    char text[256] = {};
    return qel_get_reason(s, text, sizeof text);
}

int threadCount()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (const dirent *e = readdir(d))
            n += e->d_name[0] != '.' ? 1 : 0;
        closedir(d);
    }
    return n;
}

class DvrHostile : public DvrSimTest {
protected:
    ClockScope m_clock{4};
};

} // namespace

// 3000 valid frames back to back while the host holds the first one: the
// channel's queue never holds more than its bound, the rest is dropped and
// counted, the host is told, and the stop still ends everything in time.
TEST_F(DvrHostile, AFloodOfValidFramesKeepsTheQueueBounded)
{
    const int count = 3000;
    const QString file = WriteLiveFrames(plainFrames(count, 2000), "hostile_flood.frames");
    ASSERT_FALSE(file.isEmpty());
    DvrSim sim;
    ASSERT_TRUE(sim.start(beDvr(file) + QStringList{"--live-interval-ms", "0"}));
    Events events;
    SlowHost host;
    LiveGuard guard(LoggedInLive(sim.port(), events));
    qel_session s = guard.s;
    qel_live_set_dec_mode(s, 1);
    qel_live_set_av_cb(s, &SlowHost::Av, &host);
    ASSERT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
    // The first frame reached the host: the channel worker exists.
    ASSERT_TRUE(orvtest::waitUntil([&] { return host.frames() >= 1; }, 15000));
    qel_live_state &st = rec(s)->st;
    qel_live_slot &slot = st.channels[0];
    int most = 0;
    int64_t mostBytes = 0;
    // Every frame is either held by the host, waiting, or dropped.
    const bool all = orvtest::waitUntil(
        [&] {
            most = std::max(most, queued(slot));
            mostBytes = std::max<int64_t>(mostBytes, st.queued_bytes.load());
            return host.frames() + queued(slot) + int(st.dropped.load()) >= count;
        },
        30000);
    most = std::max(most, queued(slot));
    host.letGo();
    ASSERT_TRUE(all) << "held " << host.frames() << " queued " << queued(slot) << " dropped " << st.dropped.load();
    EXPECT_LE(most, kLiveQueueFrames);
    EXPECT_LE(mostBytes, kLiveQueueBytes);
    EXPECT_GE(int(st.dropped.load()), count - kLiveQueueFrames - 1);
    const std::vector<int64_t> told = events.values(QEL_EV_LIVE_DROPPED);
    ASSERT_FALSE(told.empty());
    EXPECT_GT(told.back(), 0);
    EXPECT_EQ(qel_live_stop(s), 0);
    EXPECT_EQ(st.queued_bytes.load(), 0);
}

// The DVR's clock jumps by 23 hours between every two frames while the
// stream is recorded as AVI files: every jump starts a new file, none is
// filled with the missing day, and the stop ends the recording in time.
TEST_F(DvrHostile, AClockJumpingBy23HoursKeepsTheRecordingSmall)
{
    // The library's own seconds: the stop gives the worker one, and the
    // worker can only end once the simulator has answered twice more (its
    // next status, then the stop). The fixture's quarter second was too
    // little for a simulator that a loaded machine held up.
    dl_set_clock(nullptr);
    const int count = 60;
    const size_t size = 3000;
    const QString file = WriteLiveFrames(plainFrames(count, size), "hostile_jump.frames");
    const QString dir = orvtest::makeTempDir("hostile_jump");
    const QString go = dir + "/go";
    const QString target = dir + "/avi";
    DvrSim sim;
    // Every frame a key frame, so that each jump can start its file at once.
    Frames keys = plainFrames(count, size);
    for (auto &f : keys)
        f.first = true;
    ASSERT_TRUE(orvtest::writeFile(file, LiveFramesBytes(keys)));
    ASSERT_TRUE(sim.start(beDvr(file) + QStringList{"--live-interval-ms", "1", "--live-time", "1800000",
                                                    "--live-jump-ms", "82800000", "--live-go-file", go}));
    Events events;
    LiveGuard guard(LoggedInLive(sim.port(), events));
    qel_session s = guard.s;
    qel_live_set_dec_mode(s, 1);
    ASSERT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
    ASSERT_EQ(qel_live_set_backup_name(s, nullptr, target.toUtf8().constData()), 0);
    ASSERT_EQ(qel_live_start_backup(s, 1), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_START));
    ASSERT_EQ(events.values(QEL_EV_LIVE_PC_START), std::vector<int64_t>{0});
    ASSERT_TRUE(orvtest::writeFile(go, "go"));
    double bytes = 0;
    qel_time_stamp first{}, last{};
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            qel_live_get_backup_info(s, &bytes, &first, &last);
            return bytes >= double(count * size);
        },
        20000))
        << bytes;
    EXPECT_EQ(qel_live_stop(s), 0);
    int files = 0;
    const qint64 written = rectest::aviFolderBytes(target, &files);
    EXPECT_EQ(files, count);
    // Each file: its frame, 2048 header bytes, a second's stamp and empty
    // slots, the second of sound that pads the track (8 kHz, 16 bits), its
    // index and padding. A day's empty slots would be megabytes.
    EXPECT_LT(written, qint64(count) * qint64(size + 2 * 8000 + 8192));
}

// A frame cut off by a close, and a frame length no DVR sends: the loop ends
// with the framing's reason, nothing of that size is allocated, and the
// session stops cleanly.
TEST_F(DvrHostile, ACloseMidFrameAndAHugeLengthEndTheStream)
{
    const QString file = WriteLiveFrames(plainFrames(40, 500), "hostile_end.frames");
    struct Case {
        const char *end;
        int reason;
    };
    for (const Case &c : {Case{"close-mid", 21}, Case{"huge", 19}}) {
        SCOPED_TRACE(c.end);
        DvrSim sim;
        ASSERT_TRUE(sim.start(beDvr(file) + QStringList{"--live-interval-ms", "0", "--live-end", c.end}));
        Events events;
        LiveGuard guard(LoggedInLive(sim.port(), events));
        qel_session s = guard.s;
        qel_live_set_dec_mode(s, 1);
        ASSERT_EQ(qel_live_start(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
        EXPECT_EQ(reasonOf(s), c.reason);
        // The receive buffer never took the claimed length.
        EXPECT_LT(rec(s)->head.connection->recv_size, 1u << 20);
        EXPECT_EQ(qel_live_stop(s), 0);
    }
}

namespace {

// The library's exports the loop below calls, from the loaded file.
struct Qel {
    void *handle = nullptr;
    int (*init)() = nullptr;
    int (*exit)() = nullptr;
    qel_session (*liveNew)(int, int) = nullptr;
    int (*setLogin)(qel_session, const char *, int, const char *, const char *, int) = nullptr;
    int (*setCb)(qel_session, qel_session_cb, void *) = nullptr;
    int (*setDecMode)(qel_session, int) = nullptr;
    int (*start)(qel_session) = nullptr;
    int (*stop)(qel_session) = nullptr;
    int (*del)(qel_session) = nullptr;
    int (*setBackupName)(qel_session, const char *, const char *) = nullptr;
    int (*startBackup)(qel_session, int) = nullptr;
    int (*backupInfo)(qel_session, double *, qel_time_stamp *, qel_time_stamp *) = nullptr;

    template <class F>
    bool get(F &f, const char *name)
    {
        f = reinterpret_cast<F>(dlsym(handle, name));
        return f != nullptr;
    }
    bool load(const QByteArray &path)
    {
        handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        return handle && get(init, "qel_init") && get(exit, "qel_exit") && get(liveNew, "qel_live_new") &&
               get(setLogin, "qel_set_login") && get(setCb, "qel_set_cb") && get(setDecMode, "qel_live_set_dec_mode") &&
               get(start, "qel_live_start") && get(stop, "qel_live_stop") && get(del, "qel_live_delete") &&
               get(setBackupName, "qel_live_set_backup_name") && get(startBackup, "qel_live_start_backup") &&
               get(backupInfo, "qel_live_get_backup_info");
    }
};

} // namespace

// Load, stream from a DVR whose clock jumps while the stream is recorded,
// stop, exit and unload, three times: every stop ends its workers in time,
// and once qel_exit has returned no thread of the library is left to run
// in code that the unload takes away.
TEST(DvrHostileUnload, LoadStreamStopUnloadInALoop)
{
    ASSERT_TRUE(WriteSettings());
    Frames keys = plainFrames(400, 1000);
    for (auto &f : keys)
        f.first = true;
    const QString file = WriteLiveFrames(keys, "hostile_unload.frames");
    const QString dir = orvtest::makeTempDir("hostile_unload");
    const QByteArray path = (orvtest::binDir() + QStringLiteral("/libqel-no-decode.so")).toUtf8();
    // A thread of our own first: a sanitizer's helper thread, started with
    // the first one, is then in every count.
    std::thread([] {}).join();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        DvrSim sim;
        ASSERT_TRUE(sim.start(beDvr(file) + QStringList{"--live-interval-ms", "2", "--live-time", "1800000",
                                                        "--live-jump-ms", "82800000"}));
        const int before = threadCount();
        Qel q;
        ASSERT_TRUE(q.load(path)) << dlerror();
        ASSERT_EQ(q.init(), 0);
        qel_session s = q.liveNew(1, 0);
        ASSERT_NE(s, nullptr);
        Events events;
        q.setCb(s, &Events::Callback, &events);
        q.setLogin(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        q.setDecMode(s, 1);
        ASSERT_EQ(q.start(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
        const QByteArray target = (dir + QStringLiteral("/r%1").arg(round)).toUtf8();
        ASSERT_EQ(q.setBackupName(s, nullptr, target.constData()), 0);
        ASSERT_EQ(q.startBackup(s, 1), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PC_START));
        double bytes = 0;
        qel_time_stamp first{}, last{};
        ASSERT_TRUE(orvtest::waitUntil(
            [&] {
                q.backupInfo(s, &bytes, &first, &last);
                return bytes >= 50 * 1000.0;
            },
            20000))
            << bytes;
        EXPECT_EQ(q.stop(s), 0);
        EXPECT_EQ(q.del(s), 0);
        EXPECT_EQ(q.exit(), 0);
        // Joined threads are gone; the kernel may take a moment to drop
        // their entries.
        EXPECT_TRUE(orvtest::waitUntil([&] { return threadCount() <= before; }, 2000))
            << threadCount() << " threads, " << before << " before";
        EXPECT_EQ(dlclose(q.handle), 0);
    }
}

namespace {

// An event callback that holds the main worker until it is let go.
struct HeldHost {
    static int Event(void *user, const qel_time_stamp *, int, int, const char *)
    {
        auto *self = static_cast<HeldHost *>(user);
        std::unique_lock<std::mutex> lock(self->m);
        self->inside = true;
        self->cond.notify_all();
        self->cond.wait_for(lock, std::chrono::seconds(60), [&] { return self->go; });
        self->inside = false;
        self->cond.notify_all();
        return 0;
    }
    std::mutex m;
    std::condition_variable cond;
    bool inside = false, go = false;
};

bool libraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libqel-no-decode.so");
}

} // namespace

// A worker that qel_exit cannot wait for (it is inside the host) keeps the
// library loaded: the host's unload leaves its code mapped under it, and
// the worker ends there once the host lets it go.
TEST(DvrHostileUnload, AWorkerStillInTheHostKeepsTheLibraryLoaded)
{
    ASSERT_TRUE(WriteSettings());
    DvrSim sim;
    ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "1",
                           "--live-text", "0:held"}));
    const QByteArray path = (orvtest::binDir() + QStringLiteral("/libqel-no-decode.so")).toUtf8();
    Qel q;
    ASSERT_TRUE(q.load(path)) << dlerror();
    using SetEventCb = int (*)(qel_session, qel_event_cb, void *);
    SetEventCb setEventCb = nullptr;
    ASSERT_TRUE(q.get(setEventCb, "qel_live_set_event_cb"));
    ASSERT_EQ(q.init(), 0);
    HeldHost host;
    qel_session s = q.liveNew(1, 0);
    q.setLogin(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
    setEventCb(s, &HeldHost::Event, &host);
    ASSERT_EQ(q.start(s), 0);
    {
        std::unique_lock<std::mutex> lock(host.m);
        ASSERT_TRUE(host.cond.wait_for(lock, std::chrono::seconds(20), [&] { return host.inside; }));
    }
    EXPECT_EQ(q.stop(s), -1);  // given up on: it is in the host
    EXPECT_EQ(q.del(s), 0);
    EXPECT_EQ(q.exit(), 0);
    dlclose(q.handle);
    EXPECT_TRUE(libraryMapped()) << "unmapped under a running worker";
    {
        std::unique_lock<std::mutex> lock(host.m);
        host.go = true;
        host.cond.notify_all();
        ASSERT_TRUE(host.cond.wait_for(lock, std::chrono::seconds(20), [&] { return !host.inside; }));
    }
    // The worker returns into the library and ends there: a second exit
    // waits for it (and for its session to be freed).
    Qel again;
    ASSERT_TRUE(again.load(path)) << dlerror();
    EXPECT_EQ(again.handle, q.handle);
    ASSERT_EQ(again.init(), 0);
    EXPECT_EQ(again.exit(), 0);
    dlclose(again.handle);
}
