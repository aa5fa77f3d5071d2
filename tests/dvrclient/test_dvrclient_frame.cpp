// The library frame, the worker-thread object and the utilities, and the
// three framings' send and receive over loopback sockets.
#include "dvr_peer.h"
#include "dvr_test_util.h"

#include <qel_session.h>
#include <vrk_ra.h>
#include <vrk_thread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>

using namespace qelint;

using namespace dvrtest;

namespace {

// Reads the handle as the session's head structure, so the tests can set or check reason,
// connection and worker fields directly. It does no validity check, so pass it a live session
// only.
qel_session_head *headOf(qel_session s) { return reinterpret_cast<qel_session_head *>(s); }

// One row of the reason table: code, text and detail go into the session head, and expected is the
// string qel_get_reason must build from the three.
struct ReasonCase {
    int code;
    const char *text;
    int detail;
    const char *expected;
};

} // namespace

TEST(DvrFrame, ReasonTextsFollowTheTable)
{
    // The rows show how the inputs combine. For code 47 the detail picks the text: -100, -101 and
    // -102 have their own, while 5 falls back to "reason:47". Code 64 prints its detail in
    // hexadecimal, so 0x1205 gives "Ver1205". Code 2 ignores the stored text and yields
    // "reason:2".
    const ReasonCase cases[] = {
        {0, "", 0, "Success"},
        {1, "the DVR said so", 0, "the DVR said so"},
        {4, "dvr.example", 0, "Error: gethostbyname dvr.example failed!!"},
        {14, "", 10054, "WSAGetLastError 10054"},
        {18, "", 104, "Function Netowrk recv Error!! errno = 104"},
        {21, "", 300000, "sock_read 300000 failed!!"},
        {47, "", -100, "Network Port Mismatched!!"},
        {47, "", -101, "Invalid Parameter!!"},
        {47, "", -102, "DVR Storage is not initialized!!"},
        {47, "", 5, "reason:47"},
        {64, "", 0x1205, "DB Ver1205 Not supported!!"},
        {2, "Connection refused", 0, "reason:2"},
        {38, "", 0, "reason:38"},
        {3001, "", 0, "Invalid P2P Device Name!"},
    };
    // One session serves the whole table, so each row must overwrite all three reason fields or it
    // would inherit the previous row's values.
    qel_session s = qel_nsok_new(7);
    ASSERT_NE(s, nullptr);
    for (const ReasonCase &c : cases) {
        qel_session_head *head = headOf(s);
        head->reason = c.code;
        snprintf(head->reason_text, sizeof head->reason_text, "%s", c.text);
        head->reason_detail = c.detail;
        char buffer[256];
        // The fill of 'x' leaves no zero byte behind, so the string comparison depends on the
        // terminator that qel_get_reason writes itself.
        memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(qel_get_reason(s, buffer, sizeof buffer), c.code);
        EXPECT_STREQ(buffer, c.expected) << "code " << c.code;
    }
    qel_nsok_delete(s);
}

TEST(DvrFrame, VersionInitAndExit)
{
    char buffer[101];
    memset(buffer, 'x', sizeof buffer);
    // The size counts characters without the terminator: with 3 the call writes "0.7" and a zero
    // at index 3, and index 4 keeps its 'x'. The buffer therefore has 101 bytes for the later call
    // with size 100.
    EXPECT_EQ(qel_get_version(buffer, 3), 0);
    EXPECT_EQ(std::string(buffer, 4), std::string("0.7\0", 4));
    EXPECT_EQ(buffer[4], 'x');
    EXPECT_EQ(qel_get_version(buffer, 100), 0);
    EXPECT_STREQ(buffer, "0.7.4.8");

    // A second init returns 1 to say the library is already up. An exit with nothing left to close
    // still returns 0, and an init after the exits returns 0 again, so the library can be
    // restarted within one process.
    EXPECT_EQ(qel_init(), 0);
    EXPECT_EQ(qel_init(), 1);
    EXPECT_EQ(dl_codec_lock(), 0);
    EXPECT_EQ(dl_codec_unlock(), 0);
    EXPECT_EQ(qel_exit(), 0);
    EXPECT_EQ(qel_exit(), 0);
    EXPECT_EQ(qel_init(), 0);
    EXPECT_EQ(qel_exit(), 0);
}

TEST(DvrFrame, CameraValidityAndLoginSettings)
{
    // Passing 0 as the client id makes the session pick its own, and the lower bound is a Unix
    // time in seconds from 2020.
    qel_session s = qel_nsok_new(0);
    ASSERT_NE(s, nullptr);
    EXPECT_GT(qel_client_id(s), 1600000000);  // the creation time
    vrk_ra *ra = headOf(s)->connection;
    // Fills the camera list by hand, so validity can be checked without a login.
    ra->cameras = 4;
    const int present[] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
        ra->channels[i].present = present[i];
    // A channel is valid when it lies in 0 to cameras - 1 and is marked present. With 4 cameras,
    // -1, 4 and 32 are out of range, and 1 is in range but absent.
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 1}, {1, 0}, {3, 1}, {4, 0}, {32, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(qel_cam_valid(s, c.first), c.second) << "channel " << c.first;
    char name[256];
    // Channel 4 is one past the last of the four cameras and -1 lies before the first, so both
    // name queries must refuse before indexing the channel array.
    EXPECT_EQ(qel_get_cam_name(s, 4, name, sizeof name), -1);
    EXPECT_EQ(qel_get_ptz_driver(s, -1, name, sizeof name), -1);

    EXPECT_EQ(qel_set_login(s, "127.0.0.1", 9000, "admin", "1234", 3), 0);
    // A null host or password is refused. The host and port checks below run after these two
    // calls, so they also prove that a refused call leaves the earlier login untouched.
    EXPECT_EQ(qel_set_login(s, nullptr, 1, "u", "p", 0), -1);
    EXPECT_EQ(qel_set_login(s, "h", 1, "u", nullptr, 0), -1);
    EXPECT_STREQ(ra->host, "127.0.0.1");
    EXPECT_EQ(ra->port, 9000);
    EXPECT_EQ(qel_set_p2p_master(s, "relay", 80, nullptr), -1);
    EXPECT_EQ(qel_set_p2p_master(s, "relay", 80, "/lookup"), 0);
    EXPECT_STREQ(ra->p2p_path, "/lookup");
    int version = 0;
    EXPECT_EQ(qel_get_data(s, "dvr version", &version), -1);  // no login yet
    const int off = 0;
    EXPECT_EQ(qel_set_data(s, "timesync", &off), 0);
    EXPECT_EQ(ra->time_sync, 0);
    // An unknown setting name returns -1 instead of being silently accepted.
    EXPECT_EQ(qel_set_data(s, "other", &off), -1);
    qel_nsok_delete(s);
}

TEST(DvrFrame, OemKeyComesFromTheSettings)
{
    struct Case {
        QStringList settings;
        const char *key;
        int flag;
    };
    // The key must match in full and in case: a lower-case or shortened key leaves the flag at 0.
    // An OemKey in the settings replaces the built-in key rather than adding to it, so the
    // built-in one no longer matches in the fourth row.
    const Case cases[] = {
        {{}, "XMGA-KCUEK", 1},
        {{}, "xmga-kcuek", 0},
        {{}, "XMGA-KCUE", 0},
        {{QStringLiteral("OemKey=OTHER-KEY")}, "XMGA-KCUEK", 0},
        {{QStringLiteral("OemKey=OTHER-KEY")}, "OTHER-KEY", 1},
    };
    for (const Case &c : cases) {
        // The settings file has to be in place before init. The exit at the end of the row matters
        // too, since without it the next init would return 1 and fail its assertion.
        ASSERT_TRUE(WriteSettings(c.settings));
        ASSERT_EQ(qel_init(), 0);
        qel_session s = qel_nsok_new(1);
        // The call returns 0 whether or not the key matches, so the outcome has to be read from
        // the connection's oem flag.
        EXPECT_EQ(qel_set_oem(s, c.key), 0);
        EXPECT_EQ(headOf(s)->connection->oem, c.flag) << c.key;
        qel_nsok_delete(s);
        qel_exit();
    }
}

TEST(DvrFrame, BadHandlesFailWithoutTouchingMemory)
{
    qel_session freed = qel_nsok_new(1);
    qel_nsok_delete(freed);
    char foreign[64] = {};
    // Three kinds of bad handle: null, one that was valid until its delete, and a pointer to
    // memory that never was a session. The last two are not null, so a plain null check could not
    // reject them.
    const qel_session handles[] = {nullptr, freed, reinterpret_cast<qel_session>(foreign)};
    for (qel_session h : handles) {
        char buffer[256] = {};
        int value = 0;
        EXPECT_EQ(qel_set_login(h, "h", 1, "u", "p", 0), -1);
        EXPECT_EQ(qel_set_p2p_master(h, "h", 1, "/"), -1);
        EXPECT_EQ(qel_set_cb(h, nullptr, nullptr), -1);
        // The result for a bad handle depends on the call: counts and yes-or-no queries answer 0,
        // as for a session with nothing in it, while most actions answer -1. qel_set_oem is an
        // action that still returns 0.
        EXPECT_EQ(qel_num_cam(h), 0);
        EXPECT_EQ(qel_num_audio(h), 0);
        EXPECT_EQ(qel_cam_valid(h, 0), 0);
        EXPECT_EQ(qel_get_reason(h, buffer, sizeof buffer), -1);
        EXPECT_EQ(qel_get_cam_name(h, 0, buffer, sizeof buffer), -1);
        EXPECT_EQ(qel_connected(h), 0);
        EXPECT_EQ(qel_get_data(h, "dvr version", &value), -1);
        EXPECT_EQ(qel_set_oem(h, "XMGA-KCUEK"), 0);
        EXPECT_EQ(qel_get_authority(h), 0);
        EXPECT_EQ(qel_nsok_start(h), -1);
        EXPECT_EQ(qel_nsok_stop(h), -1);
        EXPECT_EQ(qel_nsok_set_mode(h, 1, &value), -1);
        EXPECT_EQ(qel_nsok_get_mode(h, &value), -1);
        EXPECT_EQ(qel_nsok_check_client_id(h, "id"), -1);
        EXPECT_EQ(qel_nsok_get_macaddr(h, buffer), -1);
        // Deleting a bad handle fails, so a second delete of the same session frees nothing twice.
        EXPECT_EQ(qel_nsok_delete(h), -1);
    }
    // The array began as zeros, so a write through the foreign handle that left a nonzero byte
    // would show here.
    for (char c : foreign)
        EXPECT_EQ(c, 0);
}

// --- Worker-thread object ---

namespace {

// Builds a message with the remaining fields zeroed. With keep 0 it may be dropped in favour of a
// later message with the same op; a nonzero keep protects it.
vrk_msg message(int op, int keep, int arg = 0)
{
    vrk_msg m{};
    m.op = op;
    m.keep = keep;
    m.args[0] = arg;
    return m;
}

// One ring scenario: the messages posted in order, whether the reads coalesce, and the pairs of op
// and first argument that must come out.
struct RingCase {
    const char *name;
    std::vector<vrk_msg> posted;
    int coalesce;
    std::vector<std::pair<int, int>> taken;  // op, args[0]
};

} // namespace

TEST(DvrThread, RingTakesAndCoalesces)
{
    // When coalescing, a message with keep 0 is skipped if a later one with the same op is
    // pending. In the last row 3/1 is dropped because 3/3 follows, so 4/2 comes first and then
    // 3/3. In the third row 3/1 survives through its keep flag, and 3/2 because no later op 3
    // exists.
    const RingCase cases[] = {
        {"three superseding, coalesced", {message(3, 0, 1), message(3, 0, 2), message(3, 0, 3)}, 1, {{3, 3}}},
        {"three superseding, in order", {message(3, 0, 1), message(3, 0, 2), message(3, 0, 3)}, 0,
         {{3, 1}, {3, 2}, {3, 3}}},
        {"a kept one first", {message(3, 1, 1), message(3, 0, 2), message(5, 0, 3)}, 1, {{3, 1}, {3, 2}, {5, 3}}},
        {"twins passed over", {message(3, 0, 1), message(4, 0, 2), message(3, 0, 3)}, 1, {{4, 2}, {3, 3}}},
    };
    for (const RingCase &c : cases) {
        // No worker is started: post and get work on the ring alone, so the test thread can play
        // both sides.
        vrk_thread *t = vrk_thread_new(1);
        ASSERT_NE(t, nullptr);
        for (const vrk_msg &m : c.posted)
            EXPECT_EQ(vrk_thread_post(t, &m), 0) << c.name;
        std::vector<std::pair<int, int>> taken;
        vrk_msg out;
        // The limit of ten ends the loop even if the ring never reported empty; no row expects
        // more than three messages.
        while (vrk_thread_get(t, &out, c.coalesce) == 0 && taken.size() < 10)
            taken.push_back({out.op, out.args[0]});
        EXPECT_EQ(taken, c.taken) << c.name;
        // A get on an empty ring must return -1 and leave the caller's message as it was, hence
        // the recognisable op 99.
        vrk_msg untouched = message(99, 9, 99);
        EXPECT_EQ(vrk_thread_get(t, &untouched, c.coalesce), -1);
        EXPECT_EQ(untouched.op, 99);
        vrk_thread_free(t);
    }
}

namespace {

// Shared between the test thread and the worker it starts. The atomic members may change while the
// worker runs; t and tailMs are plain, so set them before the start. The object must outlive the
// thread, which is why tests wait for the end before it goes out of scope.
struct Worker {
    vrk_thread *t = nullptr;
    std::atomic<int64_t> endAfterMs{-1};  // -1: until stopped
    std::atomic<bool> release{false};     // ends a worker that ignores the stop flag
    std::atomic<bool> ignoreStop{false};
    int tailMs = 0;  // real time between saying it finished and returning
    std::vector<int> ops;

    static int Run(void *arg)
    {
        auto *w = static_cast<Worker *>(arg);
        const int64_t start = dl_clock().ticksMs();
        // The loop bound ends a worker nobody stops: 200000 rounds of 5 ms are at least 1,000,000
        // ms on the library clock.
        for (int i = 0; i < 200000; ++i) {
            if (w->release)
                break;
            if (!w->ignoreStop && w->t->stop)
                break;
            if (w->endAfterMs >= 0 && dl_clock().ticksMs() - start >= w->endAfterMs)
                break;
            dl_sleep_ms(5);
        }
        // Announces the end before the tail sleep, so a test can open a gap between the worker
        // saying it finished and its function returning. The tail sleeps in real time, which
        // ClockScope does not shorten.
        vrk_thread_finish(w->t);
        std::this_thread::sleep_for(std::chrono::milliseconds(w->tailMs));
        return 0;
    }
};

// Polls until the worker is gone or ms of real time have passed. It uses the steady clock, not the
// library clock, so a sped-up ClockScope does not shrink the limit. The final check also counts a
// worker that ended right at the deadline.
bool waitEnded(vrk_thread *t, int ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (vrk_thread_alive(t) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return !vrk_thread_alive(t);
}

} // namespace

TEST(DvrThread, StopWaitsForAWorkerThatEndsInTime)
{
    ClockScope clock(2);  // leaves the worker 375 ms to be scheduled under load
    Worker w;
    w.t = vrk_thread_new(1);
    w.endAfterMs = 250;
    // Ignoring the stop flag makes the worker end by its own 250 ms limit, so the time the stop
    // takes measures real waiting rather than a quick reaction to the flag.
    w.ignoreStop = true;
    ASSERT_EQ(vrk_thread_start(w.t, Worker::Run, &w), 0);
    EXPECT_EQ(vrk_thread_start(w.t, Worker::Run, &w), -1);  // one worker at a time
    const int64_t before = dl_clock().ticksMs();
    EXPECT_EQ(vrk_thread_stop(w.t, 1000), 0);
    const int64_t took = dl_clock().ticksMs() - before;
    // The bound is 200 and not 250 because the worker may start counting shortly before this
    // thread reads the clock.
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 1000);
    EXPECT_EQ(w.t->reason, 0);
    EXPECT_EQ(w.t->running, 0);
    ASSERT_TRUE(waitEnded(w.t));
    // A stop that reports the worker ended lets the next start in at once,
    // though the worker still had its last steps after saying it finished.
    w.ignoreStop = false;
    // From here on the stop flag alone ends the worker, apart from its round limit.
    w.endAfterMs = -1;
    w.tailMs = 150;
    ASSERT_EQ(vrk_thread_start(w.t, Worker::Run, &w), 0);
    EXPECT_EQ(vrk_thread_stop(w.t, 1000), 0);
    // The stop has to outwait the 150 ms tail as well. Had it returned at the finish announcement,
    // the thread would still be alive here and the next start would be refused.
    EXPECT_FALSE(vrk_thread_alive(w.t));
    w.tailMs = 0;
    EXPECT_EQ(vrk_thread_start(w.t, Worker::Run, &w), 0);
    EXPECT_EQ(vrk_thread_stop(w.t, 1000), 0);
    vrk_thread_free(w.t);
}

TEST(DvrThread, StopGivesUpOnAWorkerThatDoesNotEnd)
{
    ClockScope clock(10);
    // A time-out of 0 must give up at once, and 1000 must be waited out in full before the stop
    // reports -1.
    const std::pair<int, int> cases[] = {{1000, 1000}, {0, 0}};  // time-out, library ms it takes
    for (const auto &c : cases) {
        Worker w;
        w.t = vrk_thread_new(1);
        // The worker now has neither a time limit nor regard for the stop flag, so it runs until
        // release is set.
        w.ignoreStop = true;
        ASSERT_EQ(vrk_thread_start(w.t, Worker::Run, &w), 0);
        const int64_t before = dl_clock().ticksMs();
        EXPECT_EQ(vrk_thread_stop(w.t, c.first), -1);
        const int64_t took = dl_clock().ticksMs() - before;
        EXPECT_GE(took, c.second);
        EXPECT_LT(took, c.second + 5000);  // pauses overshoot under load
        // Giving up records reason 34 and drops the thread handle, although the thread itself
        // lives on. Later calls therefore have to ask vrk_thread_alive, not running, whether a
        // worker still exists.
        EXPECT_EQ(w.t->reason, 34);
        EXPECT_EQ(w.t->running, 0);
        EXPECT_FALSE(w.t->has_handle);
        // Nothing was killed: the worker runs on and no second one starts.
        EXPECT_TRUE(vrk_thread_alive(w.t));
        EXPECT_EQ(vrk_thread_start(w.t, Worker::Run, &w), -1);
        // The worker holds a pointer to this stack object, so it must be released and seen to end
        // before the loop iteration destroys it.
        w.release = true;
        ASSERT_TRUE(waitEnded(w.t));
        EXPECT_EQ(vrk_thread_stop(w.t, 0), 0);  // no handle: at once
        vrk_thread_free(w.t);
    }
}

namespace {
// Sleeps a minute on the sleep event (cut short by a stop), then waits a
// minute on the wake event for each message it takes.
int sleeper(void *arg)
{
    auto *t = static_cast<vrk_thread *>(arg);
    // This pause is tied to the sleep event, so a post does not end it; a post signals the wake
    // event used further down.
    vrk_thread_msleep(t, 60000);
    // The flag is checked before the ring is read, so a worker stopped during its first sleep
    // leaves without taking a message that is already waiting.
    while (!t->stop) {
        vrk_msg m;
        vrk_thread_wait(t, 60000);
        while (vrk_thread_get(t, &m, 0) == 0)
            t->reason = m.op;  // seen by the test
    }
    vrk_thread_finish(t);
    return 0;
}
} // namespace

TEST(DvrThread, PostsAndStopsCutTheWorkersPausesShort)
{
    ClockScope clock(1);  // the stop's second is real: pauses that end early take no time
    vrk_thread *t = vrk_thread_new(1);
    ASSERT_EQ(vrk_thread_start(t, sleeper, t), 0);
    const vrk_msg m = message(42, 1);
    const int64_t before = dl_clock().ticksMs();
    ASSERT_EQ(vrk_thread_post(t, &m), 0);
    // The post wakes no minute-long sleep; the stop does, and then the wait.
    EXPECT_EQ(vrk_thread_stop(t, 1000), 0);
    // Both pauses last 60000 ms, so staying under 1000 shows that the stop cut the worker's pauses
    // short.
    EXPECT_LT(dl_clock().ticksMs() - before, 1000);
    ASSERT_TRUE(waitEnded(t));
    EXPECT_EQ(t->reason, 0);  // stopped before the message was taken: start cleared it, nothing read
    vrk_thread_free(t);

    t = vrk_thread_new(1);
    ASSERT_EQ(vrk_thread_start(t, sleeper, t), 0);
    // Ends the first sleep without a stop, so the worker goes on to its message loop while the
    // stop flag is still clear.
    t->sleep->set();  // as if the minute had passed
    ASSERT_EQ(vrk_thread_post(t, &m), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The 10 second limit is far below the worker's one-minute wait, so a post that failed to wake
    // it could not pass by the wait simply running out.
    while (t->reason != 42 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(t->reason, 42);  // the wake event cut the worker's wait short
    EXPECT_EQ(vrk_thread_stop(t, 1000), 0);
    ASSERT_TRUE(waitEnded(t));
    vrk_thread_free(t);
}

TEST(DvrThread, AFullRingRefusesInsteadOfOverwriting)
{
    ClockScope clock(200);
    Worker w;
    w.t = vrk_thread_new(1);
    ASSERT_EQ(vrk_thread_start(w.t, Worker::Run, &w), 0);  // never takes a message
    // The ring holds 256 messages. The first 252 fill it up to the point where the writer begins
    // to wait for the reader.
    for (int i = 0; i < 252; ++i) {
        const vrk_msg m = message(i, 1, i);
        ASSERT_EQ(vrk_thread_post(w.t, &m), 0);
    }
    // 252 to 255 pending: written after the writer's wait.
    for (int i = 252; i < 256; ++i) {
        const vrk_msg m = message(i, 1, i);
        const int64_t before = dl_clock().ticksMs();
        EXPECT_EQ(vrk_thread_post(w.t, &m), 0);
        // The writer holds back for about 5000 library ms before using one of the last four
        // places, and 4900 leaves room for rounding. At 200 times speed that is roughly 25 ms of
        // real time.
        EXPECT_GE(dl_clock().ticksMs() - before, 4900);
    }
    const vrk_msg late = message(999, 1, 999);
    // With 256 messages pending there is no place left, so the post fails and the message is not
    // stored.
    EXPECT_EQ(vrk_thread_post(w.t, &late), -1);
    EXPECT_EQ(vrk_thread_stop(w.t, 2000000), 0);  // 5 s of real time for the worker to see it
    ASSERT_TRUE(waitEnded(w.t));
    // Every message is there once, in order; the stopped worker's full ring refuses at once.
    EXPECT_EQ(vrk_thread_post(w.t, &late), -1);
    // Draining after the worker ended shows that its ring outlives it. The ops must run from 0 to
    // 255 without a gap, and the get that follows must find nothing, so neither refused 999 got
    // in.
    for (int i = 0; i < 256; ++i) {
        vrk_msg out;
        ASSERT_EQ(vrk_thread_get(w.t, &out, 0), 0);
        EXPECT_EQ(out.op, i);
    }
    vrk_msg out;
    EXPECT_EQ(vrk_thread_get(w.t, &out, 0), -1);
    vrk_thread_free(w.t);
}

TEST(DvrThread, StopOfAWorkerBlockedOnASilentDvr)
{
    ClockScope clock(10);
    ASSERT_TRUE(WriteSettings());
    ASSERT_EQ(qel_init(), 0);
    DvrSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fault"), QStringLiteral("silent")}));
    Events events;
    // The guard holds the session in case an assertion leaves the test early.
    NsokGuard guard(qel_nsok_new(5));
    qel_session s = guard.s;
    ASSERT_EQ(qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 3), 0);
    qel_set_cb(s, &Events::Callback, &events);
    ASSERT_EQ(qel_nsok_start(s), 0);
    // Refused in 0x5AA5, the worker waits for the 0x55AA DVR's first reply.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=2 framing=le cmd=0004")));
    // The worker object is picked up before the stop, because its reason and its end are checked
    // afterwards.
    vrk_thread *t = headOf(s)->worker;
    const int64_t before = dl_clock().ticksMs();
    EXPECT_EQ(qel_nsok_stop(s), -1);
    EXPECT_GE(dl_clock().ticksMs() - before, 1000);
    EXPECT_EQ(t->reason, 34);
    // The connection was shut down, so the receive failed and the worker ended,
    // reporting nothing more after the stop's own end report.
    ASSERT_TRUE(waitEnded(t));
    // Exactly one end report with value -1 may arrive. A second one would mean the worker also
    // reported after the stop had given up on it.
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
    EXPECT_EQ(events.count(QEL_EV_CONNECT), 0);
    EXPECT_EQ(qel_nsok_delete(s), 0);
    // The session was deleted by hand just above, so the guard must no longer hold it.
    guard.s = nullptr;
    qel_exit();
}

namespace {
// Written on the worker's side and read by the test, hence atomic. It holds the argument of the
// last free call, or null while none has happened.
std::atomic<void *> g_freed{nullptr};
void recordFree(void *arg)
{
    // The free function receives the same argument the worker was started with, here the Worker
    // object.
    auto *w = static_cast<Worker *>(arg);
    // The thread object is freed before the pointer is published, so a test that sees g_freed set
    // must not use w.t again.
    vrk_thread_free(w->t);
    g_freed = arg;
}
} // namespace

TEST(DvrThread, AWorkerLeftRunningFreesItsSessionWhenItEnds)
{
    ClockScope clock(10);
    g_freed = nullptr;
    Worker w;
    w.t = vrk_thread_new(1);
    w.ignoreStop = true;
    ASSERT_EQ(vrk_thread_start(w.t, Worker::Run, &w), 0);
    EXPECT_EQ(vrk_thread_stop(w.t, 100), -1);
    // Returns true when a worker is still running and has taken over the clean-up. From then on
    // recordFree releases the thread object, and the test must not free it itself.
    ASSERT_TRUE(vrk_thread_orphan(w.t, recordFree));
    EXPECT_FALSE(vrk_thread_wait_all(200));  // still runs: bounded wait
    EXPECT_EQ(g_freed.load(), nullptr);
    w.release = true;
    // Waits up to 100000 library ms, about 10 real seconds at this clock speed. The pointer is
    // checked after the wait, so the free call has to be complete by the time wait_all reports
    // success.
    EXPECT_TRUE(vrk_thread_wait_all(100000));
    EXPECT_EQ(g_freed.load(), &w);
    // An ended worker is not left to free anything.
    vrk_thread *t = vrk_thread_new(1);
    // No worker was started on this object, so the hand-over is refused, the free function is not
    // called and the caller still owns it.
    EXPECT_FALSE(vrk_thread_orphan(t, recordFree));
    vrk_thread_free(t);
}

TEST(DvrThread, DeleteOfASessionBlockedOnASilentDvr)
{
    ClockScope clock(10);
    ASSERT_TRUE(WriteSettings());
    ASSERT_EQ(qel_init(), 0);
    DvrSim sim;
    ASSERT_TRUE(sim.start({QStringLiteral("--fault"), QStringLiteral("silent")}));
    Events events;
    qel_session s = qel_nsok_new(5);
    qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 3);
    qel_set_cb(s, &Events::Callback, &events);
    ASSERT_EQ(qel_nsok_start(s), 0);
    // A plain failure is recorded instead of an assertion, because returning here would skip the
    // delete and exit while the worker still uses the local events and simulator.
    if (!sim.waitFor(QStringLiteral("^RX conn=2 framing=le cmd=0004")))
        ADD_FAILURE() << "the DVR heard nothing";
    EXPECT_EQ(qel_nsok_delete(s), 0);
    // The handle stops being valid as soon as delete returns, even though the blocked worker may
    // still hold the session's memory.
    EXPECT_EQ(qel_num_cam(s), 0);  // no longer a handle
    EXPECT_EQ(qel_exit(), 0);      // waits for the worker, which frees the session (ASan: no leak)
    // Checked after exit has waited for the worker. Unlike a stop, which sends an end report, a
    // delete must let no event through.
    EXPECT_TRUE(events.all().empty());
}

// --- Utilities ---

TEST(DvrUtil, Base64FollowsRfc4648)
{
    // The lengths 0 to 6 cover each remainder modulo 3: one left-over byte gives two padding
    // signs, two give one, and none gives no padding.
    const std::pair<const char *, const char *> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &v : vectors) {
        char out[16];
        dl_base64_encode(reinterpret_cast<const uint8_t *>(v.first), out, unsigned(strlen(v.first)));
        EXPECT_STREQ(out, v.second);
    }
    // The block has 321 = 3 * 107 bytes, so its text is 107 * 4 = 428 characters with no padding.
    // Since 7 is odd, the first 256 entries take each byte value once, including those above 127.
    uint8_t block[321];
    for (int i = 0; i < 321; ++i)
        block[i] = uint8_t(i * 7);
    char *text = dl_base64_321(block);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(strlen(text), 428u);
    EXPECT_EQ(QByteArray::fromBase64(QByteArray(text)), QByteArray(reinterpret_cast<char *>(block), 321));
    // The text is allocated for the caller, who releases it with free.
    free(text);
    EXPECT_EQ(dl_base64_321(nullptr), nullptr);
}

TEST(DvrUtil, TimeOfDayByteOrderAndTexts)
{
    // 01:02:03.004 local time (the test's TZ).
    struct tm local {};
    // tm_year counts from 1900 and tm_mon from 0, so this is 3 February 2026.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 3;
    local.tm_hour = 1;
    local.tm_min = 2;
    local.tm_sec = 3;
    // A negative value lets mktime decide whether daylight saving time applies, so the local hour
    // stays 1 in any time zone.
    local.tm_isdst = -1;
    const int64_t wall = int64_t(mktime(&local)) * 1000 + 4;
    {
        // The clock is set to the chosen wall time and nearly halted, so no millisecond passes
        // before the check below. The expected value is 3600000 + 2 * 60000 + 3 * 1000 + 4 =
        // 3723004.
        ClockScope clock(1e-9, wall);
        EXPECT_EQ(dl_time_of_day_ms(), 3723004.0);
    }
    EXPECT_EQ(dl_swap64(0x0102030405060708LL), 0x0807060504030201LL);
    // Takes two 32-bit words in network order, the high half first, and returns the 64-bit value
    // in host order.
    EXPECT_EQ(dl_swap64_pair(htonl(0x01020304), htonl(0x05060708)), 0x0102030405060708LL);

    // Cuts keep whole UTF-8 sequences.
    char out[6];
    // The text needs 6 bytes plus a terminator and the buffer has 6 in total. Five would fit but
    // would split the last two-byte letter, so the copy ends after 4.
    dl_text_copy(out, sizeof out, "ab\xc3\xa4\xc3\xb6", 6);  // "abäö": ö does not fit
    EXPECT_STREQ(out, "ab\xc3\xa4");
    // A zero inside the given length ends the text, so the bytes after it are not copied.
    dl_text_copy(out, sizeof out, "abc\0de", 6);
    EXPECT_STREQ(out, "abc");

    char home[256];
    EXPECT_EQ(dl_home_dir(nullptr), -1);
    // HOMEDRIVE and HOMEPATH are joined as they stand and win over HOME, which is used once both
    // are unset.
    qputenv("HOMEDRIVE", "C:");
    qputenv("HOMEPATH", "/Users/op");
    dl_home_dir(home);
    EXPECT_STREQ(home, "C:/Users/op");
    qunsetenv("HOMEDRIVE");
    qunsetenv("HOMEPATH");
    dl_home_dir(home);
    EXPECT_EQ(QString::fromUtf8(home), qEnvironmentVariable("HOME"));

    // The list links the caller's own nodes and allocates nothing. An append to an empty list sets
    // the head; a later one goes behind the last node, whose next stays null.
    dl_node a{}, b{};
    dl_node *list = nullptr;
    dl_list_append(&list, &a);
    dl_list_append(&list, &b);
    EXPECT_EQ(list, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, nullptr);
}

TEST(DvrUtil, ScrambleUsesTheTableFromTheSettings)
{
    // Pairs the settings to write with the 15-byte table the library must then use.
    const std::pair<QStringList, QByteArray> cases[] = {
        {{}, TestTable()},
        {{QStringLiteral("LoginScrambleTable=00112233")}, QByteArray(15, '\0')},  // malformed
    };
    for (const auto &c : cases) {
        const QDir dir(qEnvironmentVariable("XDG_CONFIG_HOME"));
        if (c.first.isEmpty())
            ASSERT_TRUE(WriteSettings());
        else
            ASSERT_TRUE(orvtest::writeFile(dir.filePath(QStringLiteral("qel-no-decode.conf")),
                                           c.first.join(QLatin1Char('\n')).toUtf8()));
        // The file was changed after the library may have read it, so the settings have to be
        // loaded again for each row.
        dl_load_settings();
        const char text[] = "id:admin pwd:1234";  // 17 bytes: the table wraps
        char out[32];
        memset(out, 'x', sizeof out);
        dl_scramble(text, out, 17);
        // Each byte is combined by exclusive or with the table entry at its index modulo 15, so
        // bytes 15 and 16 use entries 0 and 1 again.
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(uint8_t(out[i]), uint8_t(text[i] ^ c.second[i % 15])) << i;
        // A terminator follows the scrambled bytes, so the output buffer needs one byte more than
        // the length passed.
        EXPECT_EQ(out[17], 0);
    }
}

// --- Framings ---

namespace {

// A connection object joined to a plain socket, peer, over which a test plays the DVR. The
// destructor deletes the connection and closes the peer if it is still open.
struct Link {
    vrk_ra *ra = nullptr;
    int peer = -1;
    Link()
    {
        auto pair = TcpPair();
        ra = vrk_ra_new(kConnWatch, 1);
        vrk_ra_adopt_socket(ra, pair.first);
        peer = pair.second;
        // The receive calls find a buffer of known starting size, so a test can tell from
        // recv_size whether a frame made it grow. It comes from malloc because the library takes
        // it over and may enlarge it.
        ra->recv_buffer = static_cast<uint8_t *>(malloc(kFirstRecvBuffer));
        ra->recv_size = kFirstRecvBuffer;
    }
    ~Link()
    {
        vrk_ra_delete(ra);
        if (peer >= 0)
            close(peer);
    }
    void closePeer()
    {
        // Setting the descriptor to -1 keeps the destructor from closing the same number again,
        // which might by then belong to another socket.
        close(peer);
        peer = -1;
    }
};

// Builds an 8-byte header (magic, command, length) in host byte order, followed by the body. The
// length is a separate argument, so a test can announce a length that differs from the body it
// sends.
QByteArray le(uint16_t magic, uint16_t cmd, uint32_t length, const QByteArray &body)
{
    QByteArray f(8, '\0');
    memcpy(f.data(), &magic, 2);
    memcpy(f.data() + 2, &cmd, 2);
    memcpy(f.data() + 4, &length, 4);
    return f + body;
}

// Builds a 28-byte header, 16 bytes of text and three 32-bit words, followed by the body. Unlike
// the length in the 8-byte header, total counts the header too: 8 body bytes need a total of 36.
QByteArray dvrs(uint32_t total, const QByteArray &body)
{
    QByteArray f("DVRS PACKET1.0\0\0", 16);
    uint32_t words[3] = {total, 2, 0x1001};
    f.append(reinterpret_cast<const char *>(words), 12);
    return f + body;
}

// One receive scenario: the bytes sent, the framing used to read them, and the state the
// connection must be in afterwards. closeAfter ends the sending side, which a receive that waits
// for more bytes than were sent needs in order to return.
struct RecvCase {
    const char *name;
    char framing;  // 'l' 0x55AA, 'b' 0x5AA5, 'd' DVRS
    QByteArray wire;
    bool closeAfter;
    bool ok;
    int reason;
    int detail;
    uint64_t bufferAfter;
};

} // namespace

TEST(DvrFraming, ReceiveTable)
{
    const QByteArray big(300000, 'b');
    QByteArray be = le(0, 0, 0, {});
    const uint8_t beHeader[] = {0x5A, 0xA5, 0x01, 0x20, 0x00, 0x00, 0x00, 0x03, 'x', 'y', 'z'};
    be = QByteArray(reinterpret_cast<const char *>(beHeader), sizeof beHeader);
    // A body cut short gives reason 21 with the announced length as detail, so 100 and not the 10
    // bytes that came; a wrong magic gives 19 and a cut header 18. The failing DVRS rows leave the
    // reason at 0. The big body needs 300008 bytes and the buffer grows to 302056, 2048 more than
    // the frame.
    const RecvCase cases[] = {
        {"empty body", 'l', le(0x55AA, 6, 0, {}), false, true, 0, 0, kFirstRecvBuffer},
        {"magic bytes swapped", 'l', QByteArray("\x55\xAA\x06\x00\x00\x00\x00\x00", 8), false, false, 19, 0,
         kFirstRecvBuffer},
        {"0x5AA5 little-endian", 'l', QByteArray("\xA5\x5A\x06\x00\x00\x00\x00\x00", 8), false, false, 19, 0,
         kFirstRecvBuffer},
        {"0x5AA5 sent to the 0x55AA receive", 'l', be, false, false, 19, 0, kFirstRecvBuffer},
        {"big body grows the buffer", 'l', le(0x55AA, 7, 300000, big), false, true, 0, 0, 302056},
        {"close in mid-body", 'l', le(0x55AA, 7, 100, QByteArray(10, 'a')), true, false, 21, 100, kFirstRecvBuffer},
        {"short header", 'l', QByteArray("\xAA\x55\x06", 3), true, false, 18, 0, kFirstRecvBuffer},
        {"negative length", 'l', le(0x55AA, 7, 0x80000000u, {}), true, false, 21, int(0x80000000u),
         kFirstRecvBuffer},
        // Nothing is allocated for it: the stream is out of step.
        {"over 16 MiB", 'l', le(0x55AA, 7, (16u << 20) + 1, {}), true, false, 19, 0, kFirstRecvBuffer},
        {"0x5AA5 in host order", 'b', be, false, true, 0, 0, kFirstRecvBuffer},
        {"0x5AA5 wrong magic", 'b', le(0x55AA, 6, 0, {}), false, false, 19, 0, kFirstRecvBuffer},
        {"DVRS answer", 'd', dvrs(36, QByteArray(8, 'd')), false, true, 0, 0, kFirstRecvBuffer},
        {"DVRS total 20", 'd', dvrs(20, {}), true, false, 0, 0, kFirstRecvBuffer},
        {"DVRS without its text", 'd', QByteArray(28, 'Z'), true, false, 0, 0, kFirstRecvBuffer},
        {"DVRS big", 'd', dvrs(300028, big), false, true, 0, 0, 301080},
        {"DVRS over 16 MiB", 'd', dvrs((16u << 20) + 1, {}), true, false, 0, 0, kFirstRecvBuffer},
        {"DVRS close in mid-body", 'd', dvrs(100, QByteArray(10, 'a')), true, false, 0, 0, kFirstRecvBuffer},
    };
    // The 8-byte framings read the same with the live loop's read-ahead.
    for (const bool ahead : {false, true})
        for (const RecvCase &c : cases) {
            // Read-ahead concerns the two 8-byte framings, so the DVRS rows run once.
            if (ahead && c.framing == 'd')
                continue;
            const std::string what = std::string(c.name) + (ahead ? " (read-ahead)" : "");
            Link link;
            vrk_ra_set_read_ahead(link.ra, ahead);
            // The big frames may not fit into the socket buffers, so writing has to run beside the
            // receive. On one thread the write could block before the receive began.
            std::thread writer([&] {
                WriteAll(link.peer, c.wire.constData(), size_t(c.wire.size()));
                if (c.closeAfter)
                    shutdown(link.peer, SHUT_WR);
            });
            const uint8_t *frame = c.framing == 'l'   ? vrk_ra_recv_frame_le(link.ra)
                                   : c.framing == 'b' ? vrk_ra_recv_frame_be(link.ra)
                                                      : vrk_ra_recv_frame(link.ra);
            // Joined before anything else can leave the loop body, since the thread refers to link
            // and c.
            writer.join();
            EXPECT_EQ(frame != nullptr, c.ok) << what;
            EXPECT_EQ(link.ra->reason, c.reason) << what;
            EXPECT_EQ(link.ra->reason_detail, c.detail) << what;
            EXPECT_EQ(link.ra->recv_size, c.bufferAfter) << what;
            // A refused or broken frame must still leave the connection with a usable buffer.
            EXPECT_NE(link.ra->recv_buffer, nullptr) << what;
            if (!frame)
                continue;
            // The 0x5AA5 receive converts the header fields to host order in place, so they are
            // checked one by one. The other two framings hand out the frame exactly as it was on
            // the wire.
            if (c.framing == 'b') {
                vrk_hdr h;
                memcpy(&h, frame, 8);
                EXPECT_EQ(h.magic, 0x5AA5);
                EXPECT_EQ(h.cmd, 0x0120);
                EXPECT_EQ(h.len, 3u);
                EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(frame) + 8, 3), QByteArray("xyz"));
            } else {
                EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(frame), c.wire.size()), c.wire) << what;
            }
            // Counts whole frames, however many socket reads a frame took.
            EXPECT_EQ(link.ra->recvs, 1) << what;
        }
}

// A burst of frames, one larger than the buffer, read ahead: each comes out
// whole and in order; those left when the read-ahead is turned off still
// come first, and a new socket drops them.
TEST(DvrFraming, ReadAheadHandsOutEveryFrameInOrder)
{
    // Writes the header byte by byte, most significant first, so the expected wire form does not
    // depend on the host or on the code under test.
    auto beFrame = [](uint16_t cmd, const QByteArray &body) {
        QByteArray f(8, '\0');
        const uint8_t h[8] = {0x5A, 0xA5, uint8_t(cmd >> 8), uint8_t(cmd), uint8_t(body.size() >> 24),
                              uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
        memcpy(f.data(), h, 8);
        return f + body;
    };
    std::vector<QByteArray> bodies;
    QByteArray wire;
    for (int i = 0; i < 40; ++i) {
        // Frame 17 has a 400000-byte body to force the buffer to grow. The other sizes are spread
        // below 30000: frame 0 is empty, frame 1 has 7919 bytes and frame 4 has 1676.
        const int size = i == 17 ? 400000 : (i * 7919) % 30000;
        QByteArray body(size, '\0');
        // The pattern is shifted by the frame number, so bytes taken from a neighbouring frame
        // would not match.
        for (int k = 0; k < size; ++k)
            body[k] = char((k * 31 + i) & 0xFF);
        bodies.push_back(body);
        wire += beFrame(uint16_t(0x0320 + i % 32), body);
    }
    Link link;
    vrk_ra_set_read_ahead(link.ra, true);
    std::thread writer([&] {
        // In uneven pieces, so frames and headers are split across receives.
        for (int at = 0; at < wire.size();) {
            // The pieces start at 1, 14 and 196 bytes and change with the position, so the very
            // first header already arrives in parts.
            const int n = std::min<int>(int(wire.size()) - at, 1 + (at * 13) % 50000);
            WriteAll(link.peer, wire.constData() + at, size_t(n));
            at += n;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Turning read-ahead off here may leave frames in the buffer, and they must come out
        // before anything new is read from the socket.
        if (i == 30)
            vrk_ra_set_read_ahead(link.ra, false);
        const uint8_t *frame = vrk_ra_recv_frame_be(link.ra);
        ASSERT_NE(frame, nullptr) << i;
        vrk_hdr h;
        memcpy(&h, frame, 8);
        EXPECT_EQ(h.magic, 0x5AA5) << i;
        EXPECT_EQ(h.cmd, 0x0320 + i % 32) << i;
        // An assertion, because the comparison below reads len bytes from the frame and a wrong
        // length could run past the buffer.
        ASSERT_EQ(h.len, uint32_t(bodies[size_t(i)].size())) << i;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(frame) + 8, int(h.len)), bodies[size_t(i)]) << i;
    }
    writer.join();
    EXPECT_EQ(link.ra->recvs, 40);
    // The total covers headers as well as bodies, and bytes read ahead must not be counted twice.
    EXPECT_EQ(link.ra->bytes_received, double(wire.size()));

    // Bytes read ahead of a socket are not the next socket's.
    vrk_ra_set_read_ahead(link.ra, true);
    // The two frames go out in a single write, so receiving the first normally pulls the second
    // into the read-ahead as well.
    const QByteArray two = beFrame(0x0305, QByteArray(20, 'a')) + beFrame(0x0306, QByteArray(20, 'b'));
    WriteAll(link.peer, two.constData(), size_t(two.size()));
    ASSERT_NE(vrk_ra_recv_frame_be(link.ra), nullptr);
    auto pair = TcpPair();
    vrk_ra_adopt_socket(link.ra, pair.first);
    const QByteArray fresh = beFrame(0x0307, QByteArray(4, 'c'));
    WriteAll(pair.second, fresh.constData(), size_t(fresh.size()));
    const uint8_t *frame = vrk_ra_recv_frame_be(link.ra);
    ASSERT_NE(frame, nullptr);
    vrk_hdr h;
    memcpy(&h, frame, 8);
    // A result of 0x0306 here would mean that the second frame from the old socket had survived
    // the switch.
    EXPECT_EQ(h.cmd, 0x0307);
    EXPECT_EQ(h.len, 4u);
    // Link closes just the peer it created, so the far end of the second pair is closed by hand;
    // the near end now belongs to the connection.
    close(pair.second);
}

TEST(DvrFraming, SendsPutEachFramingOnTheWire)
{
    Link link;
    const QByteArray leFrame = le(0x55AA, 0xE121, 4, QByteArray("\x01\x02\x03\x04", 4));
    // The send calls take their size from the frame's own header and return the whole frame: 8 + 4
    // bytes here, 8 + 2 for the next and the stated total of 32 for DVRS.
    EXPECT_EQ(vrk_ra_send_frame(link.ra, leFrame.constData()), 12);
    // The caller supplies the 0x5AA5 header in host order, and the send turns it round for the
    // wire.
    const QByteArray beHost = le(0x5AA5, 0x0120, 2, QByteArray("ab"));
    EXPECT_EQ(vrk_ra_send_frame_be(link.ra, beHost.constData()), 10);
    const QByteArray dvrsFrame = dvrs(32, QByteArray("\x01\0\0\0", 4));
    EXPECT_EQ(vrk_ra_send_dvrs(link.ra, dvrsFrame.constData()), 32);
    // With this flag set, vrk_ra_send_cmd builds its header in the 0x5AA5 framing, as the last
    // eight bytes on the wire show.
    link.ra->big_endian = 1;
    EXPECT_EQ(vrk_ra_send_cmd(link.ra, 0x0121, nullptr, 0), 8);
    char wire[64];
    // Reads the four frames in one go, 62 bytes, so they start at offsets 0, 12, 22 and 54 and an
    // extra or lost byte would shift those that follow.
    ASSERT_EQ(vrk_ra_recv_exact(link.peer, 12 + 10 + 32 + 8, wire, nullptr), 62);
    EXPECT_EQ(QByteArray(wire, 12), leFrame);
    // The literal is split before "ab" because both letters are hexadecimal digits and would
    // otherwise be taken into the \x02 escape.
    EXPECT_EQ(QByteArray(wire + 12, 10), QByteArray("\x5A\xA5\x01\x20\x00\x00\x00\x02" "ab", 10));
    EXPECT_EQ(QByteArray(wire + 22, 32), dvrsFrame);
    EXPECT_EQ(QByteArray(wire + 54, 8), QByteArray("\x5A\xA5\x01\x21\x00\x00\x00\x00", 8));
    EXPECT_EQ(link.ra->sends, 4);
    EXPECT_EQ(link.ra->bytes_sent, 62.0);
}

TEST(DvrFraming, PendingSocketErrorFailsTheSendWithoutAReason)
{
    Link link;
    // A marker value: the failed send must return -1 without replacing a reason that was recorded
    // earlier.
    link.ra->reason = 77;
    // The peer resets the connection.
    const linger hard{1, 0};
    setsockopt(link.peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    link.closePeer();
    // Waits until the reset has arrived. A send made before that could still succeed.
    pollfd p{link.ra->sock, POLLERR, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    const QByteArray frame = le(0x55AA, 6, 0, {});
    EXPECT_EQ(vrk_ra_send_frame(link.ra, frame.constData()), -1);
    EXPECT_EQ(link.ra->reason, 77);
}

TEST(DvrFraming, ConnectTimesOutOnAFullAcceptQueue)
{
    ClockScope clock(10);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    // The bind used port 0, so the system chose a free port, and it has to be read back before
    // anyone can connect.
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length), 0);
    // Fill the queue: connections that complete without being accepted.
    std::vector<int> fillers;
    // How many connections the system completes beyond a backlog of 0 is not fixed here, so
    // connections are added until one stays unfinished for 200 ms, with eight as the limit.
    for (int i = 0; i < 8; ++i) {
        const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fillers.push_back(f);
        pollfd p{f, POLLOUT, 0};
        if (poll(&p, 1, 200) == 0)
            break;  // this one hangs: the queue is full
    }
    vrk_ra *ra = vrk_ra_new(kConnWatch, 1);
    vrk_ra_set_login(ra, "127.0.0.1", ntohs(a.sin_port), "u", "p", 3);
    const int64_t before = dl_clock().ticksMs();
    EXPECT_EQ(vrk_ra_open_socket(ra), -1);
    const int64_t took = dl_clock().ticksMs() - before;
    EXPECT_EQ(ra->reason, 15);
    // The login's last argument is 3, and the open must last at least 3000 library ms, about 300
    // real ms at this clock speed. The upper bound allows for a loaded machine.
    EXPECT_GE(took, 3000);
    EXPECT_LT(took, 10000);
    // After the time-out the half-open socket must be gone and not left on the connection.
    EXPECT_FALSE(vrk_ra_has_socket(ra));
    vrk_ra_delete(ra);
    for (int f : fillers)
        close(f);
    close(listener);
}

TEST(DvrFraming, ConnectsOverIpv6)
{
    const int listener = socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof a;
    // A machine may offer IPv6 sockets yet have no loopback address for them, so a failed bind
    // skips the test instead of failing it.
    if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(listener);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &length), 0);
    vrk_ra *ra = vrk_ra_new(kConnWatch, 1);
    vrk_ra_set_login(ra, "::1", ntohs(a.sin6_port), "u", "p", 3);
    ASSERT_EQ(vrk_ra_open_socket(ra), 0);
    // The open succeeds before anyone accepts because the system completes the connection in the
    // listen queue, so a single thread is enough.
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // Large enough for an address of either family, so the check shows which one the connection's
    // socket really uses.
    sockaddr_storage local{};
    length = sizeof local;
    getsockname(ra->sock, reinterpret_cast<sockaddr *>(&local), &length);
    EXPECT_EQ(local.ss_family, AF_INET6);
    const QByteArray frame = le(0x55AA, 6, 0, {});
    EXPECT_EQ(vrk_ra_send_frame(ra, frame.constData()), 8);
    char got[8];
    EXPECT_EQ(vrk_ra_recv_exact(peer, 8, got, nullptr), 8);
    close(peer);
    close(listener);
    vrk_ra_delete(ra);
}

TEST(DvrLibrary, ExportsOnlyItsInterface)
{
    const QByteArray path = (orvtest::binDir() + QStringLiteral("/libqel-no-decode.so")).toUtf8();
    // RTLD_NOW resolves the symbols at load time, so an unresolved function fails here rather than
    // at its first call. RTLD_LOCAL keeps the library's names from being used for later lookups
    // elsewhere.
    void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name : {"qel_init", "qel_exit", "qel_get_version", "qel_get_reason", "qel_set_login",
                             "qel_nsok_new", "qel_nsok_delete", "qel_setup_new", "qel_setup_connect", "qel_setup_run",
                             "qel_setup_set_wnd"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Internal names (C++ and C) stay hidden.
    for (const char *name : {"_Z10vrk_ra_newii", "_Z9dl_assertPKci", "_Z14vrk_thread_newi", "dl_assert"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name;
    using Version = int (*)(char *, unsigned);
    // Calling through the looked-up pointer runs the function inside the loaded library, so the
    // pointer must not be used after dlclose.
    auto version = reinterpret_cast<Version>(dlsym(library, "qel_get_version"));
    ASSERT_NE(version, nullptr);
    char text[16];
    EXPECT_EQ(version(text, sizeof text), 0);
    EXPECT_STREQ(text, "0.7.4.8");
    dlclose(library);
}

TEST(DvrUtil, FileUtilities)
{
    const QByteArray dir = orvtest::makeTempDir().toUtf8();
    const std::string a = dir.toStdString() + "/a.bin", b = dir.toStdString() + "/b.bin",
                      sub = dir.toStdString() + "/sub";
    ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(a), QByteArray(1000, 'a')));
    EXPECT_EQ(dl_file_exists(a.c_str()), 1);
    EXPECT_EQ(dl_file_size(a.c_str()), 1000);
    EXPECT_EQ(dl_copy_file(a.c_str(), b.c_str()), 0);
    EXPECT_EQ(orvtest::readFile(QString::fromStdString(b)), QByteArray(1000, 'a'));
    // The source is rewritten with 10 bytes after the copy, so the size of b tells whether the
    // move replaced the 1000-byte target.
    ASSERT_TRUE(orvtest::writeFile(QString::fromStdString(a), QByteArray(10, 'n')));
    EXPECT_EQ(dl_move_file(a.c_str(), b.c_str()), 0);  // replaces the target
    EXPECT_EQ(dl_file_exists(a.c_str()), 0);
    EXPECT_EQ(dl_file_size(b.c_str()), 10);
    EXPECT_EQ(dl_delete_file(b.c_str()), 0);
    EXPECT_EQ(dl_file_exists(b.c_str()), 0);
    // A file that does not exist has size 0, just like an empty one, so dl_file_exists is needed
    // to tell them apart.
    EXPECT_EQ(dl_file_size(b.c_str()), 0);
    EXPECT_EQ(dl_make_dir(sub.c_str()), 0);
    // A directory that already exists counts as success, so callers need not check first.
    EXPECT_EQ(dl_make_dir(sub.c_str()), 0);  // already there
    EXPECT_TRUE(QFileInfo(QString::fromStdString(sub)).isDir());
}
