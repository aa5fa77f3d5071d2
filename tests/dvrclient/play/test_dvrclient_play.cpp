// The play session: its controls stored and posted, the start body, the
// pacing delay on a clock the case sets, masking, the local speed table,
// and local playback of a generator folder (order, gaps, the end, the
// audio hand-over, a backup that will not open); remote playback against
// the DVR simulator's playback commands in both framings.
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "h264_subset_encoder.h"
#include "rec_test_util.h"

#include <qel_live.h>
#include <qel_live_codec.h>
#include <qel_play.h>
#include <rec/db6check.h>
#include <rec/db6d.h>
#include <vrk_codec.h>

#include <QRegularExpression>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qelint;

using namespace dvrtest;
using namespace rectest;

namespace {

qel_play_record *rec(qel_session s) { return qel_play_find(s); }

// What the AV callback was handed.
struct Delivered {
    int channel;
    uint32_t time;  // ms of day, from the stamp
    bool picture;
    bool audio;
    int length = 0, width = 0, height = 0, key = 0, shown = 0;
    std::vector<uint8_t> data;
    uint8_t y = 0, cb = 0, cr = 0;          // at the picture's centre
    uint8_t yCorner = 0;                    // at (0, 0)
    int maskWidth = 0, maskHeight = 0;
};

class AvRecorder {
public:
    static int Callback(void *user, int channel, const qel_time_stamp *st, const qel_picture *pic,
                        const qel_frame_info *info, const qel_audio *audio)
    {
        auto *self = static_cast<AvRecorder *>(user);
        Delivered d{};
        d.channel = channel;
        d.time = uint32_t(((st->hour * 60 + st->minute) * 60 + st->second) * 1000 + st->millisecond);
        d.picture = pic != nullptr;
        d.audio = audio != nullptr;
        if (info) {
            d.length = info->length;
            d.width = info->width;
            d.height = info->height;
            d.key = info->key;
            d.shown = info->show;
            d.data.assign(info->payload, info->payload + info->length);
        }
        if (pic && pic->y) {
            const int r = pic->height / 2, c = pic->width / 2;
            d.y = pic->y[size_t(r) * size_t(pic->y_stride) + size_t(c)];
            d.cb = pic->u[size_t(r / 2) * size_t(pic->u_stride) + size_t(c / 2)];
            d.cr = pic->v[size_t(r / 2) * size_t(pic->v_stride) + size_t(c / 2)];
            d.yCorner = pic->y[0];
            d.maskWidth = pic->width;
            d.maskHeight = pic->height;
        }
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_all.push_back(std::move(d));
        }
        self->m_cond.notify_all();
        // A held host keeps the channel's frame (and its shown time).
        for (int i = 0; i < 10000 && self->hold; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    std::atomic<bool> hold{false};
    std::vector<Delivered> all()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_all;
    }
    bool waitCount(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_all.size() >= n; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Delivered> m_all;
};

// A clock whose time of day the case sets.
class ManualClock : public DlClock {
public:
    std::atomic<int64_t> wall{1766145600000LL};  // 2025-12-19 12:00 UTC
    int64_t ticksMs() override { return wall.load(); }
    int64_t wallMs() override { return wall.load(); }
    std::chrono::microseconds realPause(int64_t ms) override { return std::chrono::microseconds(ms * 10); }
};

std::string hex(const uint8_t *p, size_t n)
{
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        if (i && i % 4 == 0)
            out += ' ';
        snprintf(b, sizeof b, "%02X", p[i]);
        out += b;
    }
    return out;
}

// Holds the main worker's ring: takes nothing until told to stop.
int holdWorker(void *arg)
{
    auto *s = static_cast<qel_play_record *>(arg);
    while (!s->head.worker->stop)
        vrk_thread_wait(s->head.worker, 10);
    vrk_thread_finish(s->head.worker);
    return 0;
}

class Play : public DvrSimTest {
protected:
};

} // namespace

TEST_F(Play, ControlsStoredWhileStoppedAndPostedWhileRunning)
{
    PlayGuard g(qel_play_new(5));
    ASSERT_NE(g.s, nullptr);
    qel_play_record *s = rec(g.s);
    vrk_thread *t = s->head.worker;
    EXPECT_STREQ(s->head.connection->client_type, "search");

    // Stopped: steps refused and nothing posted; settings stored.
    EXPECT_EQ(qel_play_step(g.s, 1), -1);
    EXPECT_EQ(t->write_count.load(), 0u);
    EXPECT_EQ(qel_play_get_time(g.s, nullptr), -1);
    EXPECT_EQ(qel_play_get_nodata(g.s, nullptr), -1);
    EXPECT_EQ(qel_play_set_skipp(g.s, -1, 1), 0);
    EXPECT_EQ(s->st.skip_mask, 0xFFFFFFFFu);
    EXPECT_EQ(qel_play_set_skipp(g.s, 3, 0), 0);
    EXPECT_EQ(s->st.skip_mask, 0xFFFFFFF7u);
    EXPECT_EQ(qel_play_set_skipp(g.s, 32, 1), -1);
    EXPECT_EQ(qel_play_set_skipp(g.s, -2, 1), -1);
    EXPECT_EQ(s->st.skip_mask, 0xFFFFFFF7u);

    struct Blind {
        int percent, colour, wantPercent, wantColour;
    } blinds[] = {{100, 8, 90, 0}, {49, -1, 90, 0}, {50, 7, 50, 7}, {99, 0, 99, 0}};
    for (const Blind &b : blinds) {
        EXPECT_EQ(qel_play_set_blind_type(g.s, b.percent, b.colour), 0);
        EXPECT_EQ(s->st.blind_percent, b.wantPercent) << b.percent;
        EXPECT_EQ(s->st.blind_colour, b.wantColour) << b.colour;
    }
    EXPECT_EQ(qel_play_set_blind(g.s, 32, 1), 1);
    EXPECT_EQ(qel_play_set_blind(g.s, -1, 1), 1);
    EXPECT_EQ(s->st.blind_mask, 0u);
    EXPECT_EQ(qel_play_set_blind(g.s, 3, 1), 0);
    EXPECT_EQ(qel_play_get_blind(g.s, 3), 8);
    EXPECT_EQ(qel_play_get_blind(g.s, 40), 0);
    EXPECT_EQ(qel_play_set_blind(g.s, 3, 0), 0);
    EXPECT_EQ(qel_play_get_blind(g.s, 3), 0);

    EXPECT_EQ(qel_play_rate(g.s, -2.0), 0);
    EXPECT_EQ(qel_play_pos(g.s, 100.25), 0);
    EXPECT_EQ(qel_play_show_ex(g.s, 0x3, 0x30), 0);
    EXPECT_EQ(qel_play_audio(g.s, 2), 0);
    double r = 0;
    EXPECT_EQ(qel_play_get_rate(g.s, &r), 0);
    EXPECT_EQ(r, -2.0);
    EXPECT_EQ(s->st.position, 100.25);
    EXPECT_EQ(s->st.shown_mask, 0x33u);
    EXPECT_EQ(s->st.audio_channel, 2);
    EXPECT_EQ(t->write_count.load(), 0u);

    // Running (the worker held): controls post; keep-0 requests coalesce.
    ASSERT_EQ(vrk_thread_start(t, holdWorker, s), 0);
    EXPECT_EQ(qel_play_rate(g.s, 2.0), 0);
    EXPECT_EQ(qel_play_rate(g.s, 4.0), 0);
    EXPECT_EQ(qel_play_show(g.s, 0x1), 0);
    EXPECT_EQ(qel_play_show(g.s, 0x2), 0);
    EXPECT_EQ(qel_play_step(g.s, -1), 0);
    EXPECT_EQ(qel_play_set_skipp(g.s, 32, 1), -1);
    EXPECT_EQ(qel_play_set_skipp(g.s, 4, 1), 0);
    EXPECT_EQ(qel_play_set_frame_per_speed(g.s, 1.5), 0);
    EXPECT_EQ(qel_play_set_skip_mode(g.s, 2), 0);
    EXPECT_EQ(s->st.rate, -2.0);  // stored values untouched while running
    struct Want {
        int op, keep, a, b;
        double real;
    };
    const std::vector<Want> want = {{-3, 0, 0, 0, 4.0}, {-6, 1, 1, 0, 0},  {-6, 1, 2, 0, 0}, {-1, 1, -1, 0, 0},
                                    {-4, 0, 4, 1, 0},   {-8, 0, 0, 0, 1.5}, {-9, 0, 2, 0, 0}};
    std::vector<Want> got;
    vrk_msg m;
    for (int i = 0; i < 20 && vrk_thread_get(t, &m, 1) == 0; ++i) {
        double real;
        memcpy(&real, &m.args[12], sizeof real);
        got.push_back({m.op, m.keep, m.args[0], m.args[1], real});
    }
    ASSERT_EQ(got.size(), want.size());
    // The newer rate survives; both shows and the step keep their order.
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].op, want[i].op);
        EXPECT_EQ(got[i].keep, want[i].keep);
        EXPECT_EQ(got[i].a, want[i].a);
        EXPECT_EQ(got[i].b, want[i].b);
        EXPECT_EQ(got[i].real, want[i].real);
    }
    EXPECT_EQ(qel_play_stop(g.s), 0);
    EXPECT_EQ(qel_play_step(g.s, 1), -1);
}

// The setters of the play and live families take only a handle of their
// own: another family's handle, or none, is answered -1 and stores nothing.
TEST_F(Play, SettersTakeOnlyTheirOwnFamilysHandle)
{
    PlayGuard play(qel_play_new(5));
    std::unique_ptr<qel_session_s, int (*)(qel_session)> live(qel_live_new(6, 0), qel_live_delete);
    ASSERT_NE(play.s, nullptr);
    ASSERT_NE(live, nullptr);
    qel_play_state &ps = rec(play.s)->st;
    qel_live_state &ls = qel_live_find(live.get())->st;
    const qel_av_cb av = [](void *, int, const qel_time_stamp *, const qel_picture *, const qel_frame_info *,
                            const qel_audio *) { return 0; };
    const qel_event_cb ev = [](void *, const qel_time_stamp *, int, int, const char *) { return 0; };
    int tag = 0;
    struct Row {
        const char *name;
        bool playFamily;
        bool answers;  // the void exports answer nothing
        std::function<int(qel_session)> call;
        std::function<bool()> stored;
    };
    const Row rows[] = {
        {"play_set_av_cb", true, true, [&](qel_session s) { return qel_play_set_av_cb(s, av, &tag); },
         [&] { return ps.av_cb == av && ps.av_user == &tag; }},
        {"play_set_event_cb", true, true, [&](qel_session s) { return qel_play_set_event_cb(s, ev, &tag); },
         [&] { return ps.event_cb == ev && ps.event_user == &tag; }},
        {"play_set_date", true, true, [&](qel_session s) { return qel_play_set_date(s, 20261219); },
         [&] { return ps.date == 20261219; }},
        {"play_set_dec_mode", true, true, [&](qel_session s) { return qel_play_set_dec_mode(s, 2); },
         [&] { return ps.decode_mode == 2; }},
        {"play_set_erec_only", true, true, [&](qel_session s) { return qel_play_set_erec_only(s, 1); },
         [&] { return ps.erec_only == 1; }},
        {"play_rate", true, true, [&](qel_session s) { return qel_play_rate(s, 2.5); }, [&] { return ps.rate == 2.5; }},
        {"play_pos", true, true, [&](qel_session s) { return qel_play_pos(s, 12.5); },
         [&] { return ps.position == 12.5; }},
        {"play_show", true, true, [&](qel_session s) { return qel_play_show(s, 0x5); },
         [&] { return ps.shown_mask == 0x5u; }},
        {"play_audio", true, true, [&](qel_session s) { return qel_play_audio(s, 3); },
         [&] { return ps.audio_channel == 3; }},
        {"play_set_frame_per_speed", true, true, [&](qel_session s) { return qel_play_set_frame_per_speed(s, 1.5); },
         [&] { return ps.frame_per_speed == 1.5; }},
        {"play_set_skip_mode", true, true, [&](qel_session s) { return qel_play_set_skip_mode(s, 2); },
         [&] { return ps.skip_mode == 2; }},
        {"play_set_blind_type", true, true, [&](qel_session s) { return qel_play_set_blind_type(s, 60, 5); },
         [&] { return ps.blind_percent == 60 && ps.blind_colour == 5; }},
        {"play_decode_instance", true, false, [&](qel_session s) { return qel_play_decode_instance(s, 4), 0; },
         [&] { return ps.decode_instance == 4; }},
        {"play_memory_management", true, false,
         [&](qel_session s) { return qel_play_memory_management(s, 1), 0; },
         [&] { return ps.memory_management == 1; }},
        {"play_buffering_time", true, false, [&](qel_session s) { return qel_play_buffering_time(s, 700), 0; },
         [&] { return ps.buffering == 700; }},
        {"live_set_av_cb", false, true, [&](qel_session s) { return qel_live_set_av_cb(s, av, &tag); },
         [&] { return ls.av_cb == av && ls.av_user == &tag; }},
        {"live_set_event_cb", false, true, [&](qel_session s) { return qel_live_set_event_cb(s, ev, &tag); },
         [&] { return ls.event_cb == ev && ls.event_user == &tag; }},
        {"live_set_still_shot_cb", false, true,
         [&](qel_session s) { return qel_live_set_still_shot_cb(s, av, &tag); },
         [&] { return ls.still_cb == av && ls.still_user == &tag; }},
        {"live_set_max_fps", false, true, [&](qel_session s) { return qel_live_set_max_fps(s, 12); },
         [&] { return ls.max_fps == 12; }},
        {"live_set_dec_mode", false, true, [&](qel_session s) { return qel_live_set_dec_mode(s, 3); },
         [&] { return ls.decode_mode == 3; }},
        {"live_set_blind_type", false, true, [&](qel_session s) { return qel_live_set_blind_type(s, 70, 2); },
         [&] { return ls.blind_percent == 70 && ls.blind_colour == 2; }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        qel_session own = r.playFamily ? play.s : live.get();
        qel_session other = r.playFamily ? live.get() : play.s;
        for (qel_session wrong : {other, static_cast<qel_session>(nullptr)}) {
            const int answer = r.call(wrong);
            if (r.answers)
                EXPECT_EQ(answer, -1);
            EXPECT_FALSE(r.stored());
        }
        EXPECT_EQ(r.call(own), 0);
        EXPECT_TRUE(r.stored());
    }
}

TEST_F(Play, StartBodyOfTheStoredValues)
{
    PlayGuard g(qel_play_new(5));
    qel_play_set_date(g.s, 7);
    qel_play_pos(g.s, 3600.5);
    qel_play_rate(g.s, 1.0);
    qel_play_audio(g.s, -1);
    qel_play_set_erec_only(g.s, 0);
    uint8_t body[28];
    qel_play_start_body_be(rec(g.s), body);
    EXPECT_EQ(hex(body, 28), "00000007 0036F074 000003E8 FFFFFFFF 00000000 FFFFFFFF 00000000");
    // Beyond the fields' signed milliseconds: held at their ends (the
    // conversion was out of range), nothing for no number.
    qel_play_pos(g.s, 1e7);
    qel_play_rate(g.s, -1e9);
    qel_play_start_body_be(rec(g.s), body);
    EXPECT_EQ(hex(body + 4, 8), "7FFFFFFF 80000000");
    qel_play_pos(g.s, std::nan(""));
    qel_play_start_body_be(rec(g.s), body);
    EXPECT_EQ(hex(body + 4, 4), "00000000");
}

TEST_F(Play, DelayOnTheLibraryClock)
{
    ManualClock clock;
    dl_set_clock(&clock);
    {
        PlayGuard g(qel_play_new(5));
        qel_play_record *s = rec(g.s);
        const double now = dl_time_of_day_ms();
        struct Row {
            const char *name;
            int sync;
            double baseFrame, baseWall, rate, frame, offset;
            int want;
        } rows[] = {
            {"time sync off", 0, 1000, now - 100, 1.0, 5000, 0, 0},
            {"frame base unset", 1, -1, now - 100, 1.0, 5000, 0, -1},
            {"wall base unset", 1, 1000, -1, 1.0, 5000, 0, -1},
            {"now before the base", 1, 1000, now + 10, 1.0, 5000, 0, -1},
            {"rate 0", 1, 1000, now - 100, 0.0, 5000, 0, -1},
            {"rate 1", 1, 1000, now - 100, 1.0, 3000, 0, 1900},
            {"rate 2", 1, 1000, now - 100, 2.0, 3000, 0, 900},
            {"rate -1 backward", 1, 5000, now - 100, -1.0, 4000, 0, 900},
            {"offset", 1, 1000, now - 100, 2.0, 3000, 250, 1150},
            {"late, truncated toward zero", 1, 1000, now - 2000, 3.0, 2000, 0, -1666},
        };
        for (const Row &r : rows) {
            s->head.connection->time_sync = r.sync;
            s->st.base_frame = r.baseFrame;
            s->st.base_wall = r.baseWall;
            s->st.rate = r.rate;
            EXPECT_EQ(qel_play_delay(s, r.frame, r.offset), r.want) << r.name;
        }
    }
    dl_set_clock(nullptr);
}

TEST_F(Play, ShownAndQueuedTimesFollowTheDirection)
{
    PlayGuard g(qel_play_new(5));
    qel_play_record *s = rec(g.s);
    s->head.connection->cameras = 4;
    s->st.shown_mask = 0x7;  // camera 3 hidden
    const uint32_t shown[4] = {5000, 0, 7000, 1000};
    const uint32_t queued[4] = {6000, 0, 9000, 20000};
    for (int c = 0; c < 4; ++c) {
        s->st.channels[c].shown_time = shown[c];
        s->st.channels[c].queued_time = queued[c];
    }
    s->st.rate = 1.0;
    EXPECT_EQ(qel_play_shown_time(s), 5000u);
    EXPECT_EQ(qel_play_queued_time(s), 9000u);
    s->st.rate = 0.0;
    EXPECT_EQ(qel_play_shown_time(s), 5000u);
    s->st.rate = -1.0;
    EXPECT_EQ(qel_play_shown_time(s), 7000u);
    EXPECT_EQ(qel_play_queued_time(s), 6000u);
    s->st.shown_mask = 0x2;
    EXPECT_EQ(qel_play_shown_time(s), 0u);
    EXPECT_EQ(qel_play_max_queued(s), 0);
}

namespace {

qel_picture greyPicture(int w, int h, std::vector<uint8_t> &y, std::vector<uint8_t> &u, std::vector<uint8_t> &v)
{
    y.assign(size_t(w) * size_t(h), 50);
    u.assign(size_t(w / 2) * size_t(h / 2), 60);
    v.assign(size_t(w / 2) * size_t(h / 2), 70);
    return qel_picture{1, w, h, w, w / 2, w / 2, y.data(), u.data(), v.data()};
}

} // namespace

TEST_F(Play, MaskBordersColoursAndSmallPictures)
{
    PlayGuard g(qel_play_new(5));
    qel_play_record *s = rec(g.s);
    AvRecorder av;
    qel_play_set_av_cb(g.s, &AvRecorder::Callback, &av);
    struct Row {
        int width, height, percent, colour, border;  // border -1: left unfilled
        uint8_t y, cb, cr;
    } rows[] = {
        {704, 576, 90, 5, 35, 106, 202, 222},
        {352, 288, 99, 0, 1, 16, 128, 128},
        {352, 288, 50, 7, 88, 235, 128, 128},
        {352, 288, 90, 1, 17, 81, 90, 240},
        // Borders of 10 around a picture no larger than them: nothing filled.
        {16, 16, 99, 5, -1, 50, 60, 70},
        {64, 20, 99, 5, -1, 50, 60, 70},
    };
    int channel = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << " at " << r.percent);
        std::vector<uint8_t> y, u, v;
        const qel_picture pic = greyPicture(r.width, r.height, y, u, v);
        qel_play_set_blind_type(g.s, r.percent, r.colour);
        const qel_time_stamp stamp{};
        const qel_frame_info info{};
        qel_play_mask_picture(pic, s, channel, stamp, info);
        ASSERT_TRUE(av.waitCount(size_t(channel + 1), 1000));
        const Delivered d = av.all().back();
        EXPECT_EQ(d.maskWidth, r.width);
        EXPECT_EQ(d.y, r.y);
        EXPECT_EQ(d.cb, r.cb);
        EXPECT_EQ(d.cr, r.cr);
        EXPECT_EQ(d.yCorner, 50);
        const qel_picture *m = s->st.masked[channel];
        ASSERT_NE(m, nullptr);
        if (r.border > 0) {
            const int c = r.border;
            EXPECT_EQ(m->y[size_t(c) * size_t(m->y_stride) + size_t(c)], r.y);
            EXPECT_EQ(m->y[size_t(c - 1) * size_t(m->y_stride) + size_t(c)], 50);
            EXPECT_EQ(m->y[size_t(c) * size_t(m->y_stride) + size_t(c - 1)], 50);
            EXPECT_EQ(m->y[size_t(r.height - c - 1) * size_t(m->y_stride) + size_t(r.width - c - 1)], r.y);
            EXPECT_EQ(m->y[size_t(r.height - c) * size_t(m->y_stride) + size_t(r.width - c - 1)], 50);
        }
        // The source picture is never painted.
        EXPECT_EQ(y[size_t(r.height / 2) * size_t(r.width) + size_t(r.width / 2)], 50);
        ++channel;
    }
    // Outside 50..99 the picture goes unmasked (as the stored value can't
    // be, the field is set directly).
    s->st.blind_percent = 100;
    std::vector<uint8_t> y, u, v;
    const qel_picture pic = greyPicture(352, 288, y, u, v);
    qel_play_mask_picture(pic, s, 20, qel_time_stamp{}, qel_frame_info{});
    ASSERT_TRUE(av.waitCount(size_t(channel + 1), 1000));
    EXPECT_EQ(av.all().back().y, 50);
}

// Chroma rows that grow while the size and the luma stride stay: the masked
// copy takes planes of the new picture's size, not the previous one's.
TEST_F(Play, MaskCopyFollowsAChromaStrideChange)
{
    PlayGuard g(qel_play_new(5));
    qel_play_record *s = rec(g.s);
    AvRecorder av;
    qel_play_set_av_cb(g.s, &AvRecorder::Callback, &av);
    qel_play_set_blind_type(g.s, 90, 5);
    std::vector<uint8_t> y, u, v;
    qel_picture pic = greyPicture(352, 288, y, u, v);
    qel_play_mask_picture(pic, s, 0, qel_time_stamp{}, qel_frame_info{});
    ASSERT_TRUE(av.waitCount(1, 1000));
    const int stride = 352 / 2 + 64;
    std::vector<uint8_t> wideU(size_t(stride) * 144, 61), wideV(size_t(stride) * 144, 71);
    pic.u_stride = pic.v_stride = stride;
    pic.u = wideU.data();
    pic.v = wideV.data();
    qel_play_mask_picture(pic, s, 0, qel_time_stamp{}, qel_frame_info{});
    ASSERT_TRUE(av.waitCount(2, 1000));
    const qel_picture *m = s->st.masked[0];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->u_stride, stride);
    const size_t last = size_t(stride) * 143 + size_t(stride - 1);
    EXPECT_EQ(m->u[last], 61);
    EXPECT_EQ(m->v[last], 71);
}

TEST(PlayLocal, SpeedTable)
{
    struct Row {
        double rate;
        int shown, cameras;
        uint32_t skip;
        double step, factor;
        int allFrames;
    } rows[] = {
        {2, 1, 16, 0, 2.0 / 60, 1, 1},
        {64, 16, 16, 0, 64.0 / 60, 10, 0},
        {-1, 2, 16, 0, -1.0 / 60, 1.5, 0},
        {-1, 1, 16, 0, -1.0 / 60, 1, 0},
        {1, 2, 16, 0, 1.0 / 60, 1, 1},
        {1, 2, 16, 0x4, 1.0 / 60, 1, 0},
        {4, 4, 16, 0, 4.0 / 60, 1, 1},   // 4 of 16 shown: under 8 passes
        {4, 9, 16, 0, 4.0 / 60, 4, 0},   // more than half shown: under 4 only
        {8, 7, 16, 0, 8.0 / 60, 8, 0},
        {16, 13, 16, 0, 16.0 / 60, 8, 0},
        {32, 3, 16, 0, 32.0 / 60, 4, 0},
        {3, 13, 32, 0, 3.0 / 60, 2.5, 1},
        {-64, 1, 16, 0, -64.0 / 60, 4.5, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "rate " << r.rate << " shown " << r.shown);
        const qel_play_speed sp = qel_play_local_step_table(r.rate, r.shown, r.cameras, r.skip);
        EXPECT_DOUBLE_EQ(sp.step, r.step);
        EXPECT_DOUBLE_EQ(sp.window, r.step * r.factor);
        for (int c = 0; c < 32; ++c)
            ASSERT_EQ(sp.all_frames[c], r.allFrames) << c;
    }
}

namespace {

class PlayFolder : public Play {
protected:
    // Day 1 of 2026-12-19: slots 0 and 1, cameras 0 and 1 two key frames
    // each at seconds 5 and 6 of the slot.
    static void SetUpTestSuite()
    {
        s_dir = new QString(orvtest::makeTempDir("play"));
        s_folder = new QString(*s_dir + "/backup");
        gen({"folder", *s_folder, R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 1]}], "events": 2})"});
        ASSERT_EQ(db6_rebuild(s_folder->toUtf8().constData(), (*s_folder + "/data.db6").toUtf8().constData()), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        delete s_dir;
    }
    // A search session opened on the folder (its worker has opened it).
    static qel_session openSearch(Events &e, const QString *folder = nullptr)
    {
        qel_session s = qel_search_new(0x43);
        qel_set_cb(s, &Events::Callback, &e);
        // The backup's reader is made by the date information.
        if (qel_search_open(s, (folder ? *folder : *s_folder).toUtf8().constData()) != 0 ||
            !e.waitForValue(QEL_EV_CONNECT, 0) ||
            qel_search_load_date_info(s) != 0 || !e.waitFor(QEL_EV_SEARCH_DATE_DONE)) {
            qel_search_delete(s);
            return nullptr;
        }
        return s;
    }
    // A play session of day 1 in decode mode 1 whose events and frames the
    // recorders take (declare them before the session's guard).
    static qel_session dayPlayer(Events &pe, AvRecorder &av)
    {
        qel_session s = qel_play_new(5);
        qel_set_cb(s, &Events::Callback, &pe);
        qel_play_set_av_cb(s, &AvRecorder::Callback, &av);
        qel_play_set_dec_mode(s, 1);
        qel_play_set_date(s, 1);
        return s;
    }
    // Searches and plays a .dmd or self-playing backup from second 4.
    static void playSingleFile(const QString &path);
    static QString *s_dir;
    static QString *s_folder;
};

QString *PlayFolder::s_dir = nullptr;
QString *PlayFolder::s_folder = nullptr;

std::vector<Delivered> ofChannel(const std::vector<Delivered> &all, int channel)
{
    std::vector<Delivered> out;
    for (const Delivered &d : all)
        if (d.channel == channel)
            out.push_back(d);
    return out;
}

} // namespace

TEST_F(PlayFolder, LocalFramesInOrderAcrossTheGapToTheEnd)
{
    ClockScope clock(20);
    Events se, pe;
    SearchGuard search(openSearch(se));
    ASSERT_NE(search.s, nullptr);
    AvRecorder av;
    PlayGuard g(dayPlayer(pe, av));
    qel_play_pos(g.s, 4.0);
    qel_play_audio(g.s, 0);
    qel_play_rate(g.s, 1.0);
    // A DVR login set as well: the backup is played all the same.
    qel_set_login(g.s, "127.0.0.1", 1, "admin", "1234", 1);
    ASSERT_EQ(qel_play_start(g.s, search.s), 0);
    ASSERT_TRUE(pe.waitFor(QEL_EV_CONNECT));
    EXPECT_EQ(pe.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
    ASSERT_TRUE(pe.waitFor(QEL_EV_PLAY_NODATA));
    EXPECT_EQ(pe.values(QEL_EV_PLAY_NODATA).front(), -1);
    // Eight pictures: two cameras, two seconds each side of the gap.
    ASSERT_TRUE(av.waitCount(8, 20000)) << av.all().size();
    // The end of the backup: the rate falls to 0 and the worker stays.
    ASSERT_TRUE(pe.waitForValue(QEL_EV_PLAY_RATE, 0, 20000));
    EXPECT_EQ(pe.count(QEL_EV_WORKER_END), 0);
    const std::vector<Delivered> all = av.all();
    EXPECT_EQ(all.size(), 8u);
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const std::vector<Delivered> mine = ofChannel(all, c);
        std::vector<uint32_t> times;
        for (const Delivered &d : mine) {
            times.push_back(d.time);
            EXPECT_FALSE(d.picture);
            EXPECT_EQ(d.width, 640);
            EXPECT_EQ(d.height, 360);
            EXPECT_EQ(d.key, 1);
            EXPECT_EQ(d.shown, 1);
            EXPECT_GT(d.length, 0);
            EXPECT_EQ(int(d.data.size()), d.length);
        }
        EXPECT_EQ(times, (std::vector<uint32_t>{5000, 6000, 605000, 606000}));
    }
    // Position reports carry the stamp's address; the last one is in slot 1.
    qel_time_stamp now{};
    EXPECT_EQ(qel_play_get_time(g.s, &now), 0);
    EXPECT_EQ(now.year, 2026);
    EXPECT_EQ(now.month, 12);
    EXPECT_EQ(now.day, 19);
    EXPECT_EQ(now.minute, 10);
    const std::vector<int64_t> stamps = pe.values(QEL_EV_PLAY_TIME);
    ASSERT_FALSE(stamps.empty());
    EXPECT_EQ(stamps.back(), int64_t(reinterpret_cast<intptr_t>(&rec(g.s)->st.time)));
    EXPECT_EQ(qel_play_stop(g.s), 0);
    ASSERT_TRUE(pe.waitForValue(QEL_EV_WORKER_END, 0));
    // The reader had the audio channel: the rate was exactly 1.0.
    uint8_t table[kDmd6dStatusSize];
    ASSERT_EQ(db6d_status(table, rec(g.s)->st.reader), 0);
    int32_t audio;
    memcpy(&audio, table + 8, 4);
    EXPECT_EQ(audio, 0);

    // Played again at rate 2 from the stored values: the reader gets no
    // audio channel, and the frames come all the same.
    AvRecorder av2;
    qel_play_set_av_cb(g.s, &AvRecorder::Callback, &av2);
    qel_play_rate(g.s, 2.0);
    ASSERT_EQ(qel_play_start(g.s, search.s), 0);
    ASSERT_TRUE(av2.waitCount(8, 20000)) << av2.all().size();
    EXPECT_EQ(qel_play_stop(g.s), 0);
    ASSERT_EQ(db6d_status(table, rec(g.s)->st.reader), 0);
    memcpy(&audio, table + 8, 4);
    EXPECT_EQ(audio, -1);
}

TEST_F(PlayFolder, HiddenCameraAndPausedStep)
{
    ClockScope clock(20);
    Events se, pe;
    SearchGuard search(openSearch(se));
    ASSERT_NE(search.s, nullptr);
    AvRecorder av;
    PlayGuard g(dayPlayer(pe, av));
    qel_play_pos(g.s, 5.5);
    qel_play_show(g.s, 0x2);
    ASSERT_EQ(qel_play_start(g.s, search.s), 0);
    // The stored show goes ahead of the host's controls once this came.
    ASSERT_TRUE(pe.waitFor(QEL_EV_PLAY_NODATA));
    // Paused: a step shows the picture at the position (its key frame).
    ASSERT_EQ(qel_play_step(g.s, 1), 0);
    ASSERT_TRUE(av.waitCount(1, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<Delivered> all = av.all();
    ASSERT_GE(all.size(), 1u);
    for (const Delivered &d : all)
        EXPECT_EQ(d.channel, 1);
    EXPECT_EQ(all.front().time, 5000u);
    double r = 1;
    qel_play_get_rate(g.s, &r);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(qel_play_stop(g.s), 0);
}

TEST_F(Play, ABackupThatWillNotOpen)
{
    Events pe;
    PlayGuard g(qel_play_new(5));
    qel_set_cb(g.s, &Events::Callback, &pe);
    qel_play_record *s = rec(g.s);
    const QString dir = orvtest::makeTempDir("play-missing");
    const QByteArray path = (dir + "/none/data.db6").toUtf8();
    strncpy(s->st.db_path, path.constData(), 255);
    strncpy(s->st.folder, (dir + "/none").toUtf8().constData(), 255);
    ASSERT_EQ(vrk_thread_start(s->head.worker, qel_play_local_worker, s), 0);
    // The host may read the reason while the worker sets it (the thread
    // checker watches that both sides take the lock).
    char seen[256];
    for (int i = 0; i < 1000000 && pe.count(QEL_EV_WORKER_END) == 0; ++i)
        qel_get_reason(g.s, seen, sizeof seen);
    ASSERT_TRUE(pe.waitFor(QEL_EV_WORKER_END));
    EXPECT_EQ(pe.values(QEL_EV_CONNECT), std::vector<int64_t>{-1});
    EXPECT_EQ(pe.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
    EXPECT_EQ(qel_get_reason(g.s, nullptr, 0), 29);
    char text[256] = {};
    qel_get_reason(g.s, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string(path.constData()) + " open failed!!");
}
// Stepping the reader by 1/60 s from before the first frame visits every
// frame, the last of a recording included (the position is a sum of steps
// and drifts below the slot boundaries).
TEST_F(PlayFolder, SteppedReaderMeetsEveryFrame)
{
    db6d *r = db6d_open((*s_folder + "/data.db6").toUtf8().constData(), s_folder->toUtf8().constData(), 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(db6d_seek(r, 1, 4.0), 0);
    uint8_t all[32];
    memset(all, 1, 32);
    db6d_set_speed(all, r, 1.0 / 60, 1.0 / 60);
    dmd6_frame_ref out[64], a[4], t[4];
    std::vector<double> times;
    for (int i = 0; i < 240; ++i) {
        const int k = db6d_pick_frames(0, a, r, out, t);
        for (int j = 0; j < k; ++j)
            times.push_back(out[j].time);
        db6d_advance(r);
    }
    EXPECT_EQ(times, (std::vector<double>{5.0, 6.0}));
    db6d_close(r);
}

namespace {

// Requests the simulator logged: command and body, in order.
struct Rx {
    int cmd;
    QByteArray body;
};

std::vector<Rx> received(DvrSim &sim)
{
    std::vector<Rx> out;
    static const QRegularExpression re(QStringLiteral("^RX conn=\\d+ framing=\\w+ cmd=([0-9a-f]{4}) len=(\\d+) ([0-9a-f]*)$"));
    for (const QString &line : sim.log().split('\n')) {
        const auto m = re.match(line);
        if (m.hasMatch())
            out.push_back({m.captured(1).toInt(nullptr, 16), QByteArray::fromHex(m.captured(3).toLatin1()).mid(8)});
    }
    return out;
}

int countCmd(const std::vector<Rx> &all, int cmd)
{
    int n = 0;
    for (const Rx &r : all)
        n += r.cmd == cmd;
    return n;
}

// Waits (real time, bounded) until the simulator logged cmd n times.
bool waitCmd(DvrSim &sim, int cmd, int n, int ms = 10000)
{
    return sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=\\w+ cmd=%1 ").arg(cmd, 4, 16, QLatin1Char('0')), n, ms);
}

QStringList beDvr(const QStringList &more = {})
{
    return QStringList{"--framing", "be", "--cameras", "4", "--play-slots", "0"} + more;
}

QStringList mode3Dvr(const QStringList &more = {})
{
    return QStringList{"--framing", "le", "--model", "WM16", "--version", "1.0.2.3", "--cameras", "4",
                       "--play-slots", "0"} + more;
}

struct Remote {
    DvrSim sim;
    Events e;
    AvRecorder av;
    qel_session s = nullptr;
    ~Remote()
    {
        if (s)
            qel_play_delete(s);
    }
    bool start(const QStringList &options, double rate, double pos = 4.0)
    {
        if (!sim.start(options))
            return false;
        s = qel_play_new(0x44);
        qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
        qel_set_cb(s, &Events::Callback, &e);
        qel_play_set_av_cb(s, &AvRecorder::Callback, &av);
        qel_play_set_dec_mode(s, 1);
        qel_play_set_date(s, 1);
        qel_play_pos(s, pos);
        qel_play_rate(s, rate);
        return qel_play_start(s, nullptr) == 0 && e.waitFor(QEL_EV_CONNECT);
    }
};

uint32_t beWord(const QByteArray &b, int i) { return be32(b, qsizetype(i) * 4); }

} // namespace

TEST_F(PlayFolder, RemoteAndLocalPlayTheSameFrames)
{
    ClockScope clock(20);
    Remote r;
    ASSERT_TRUE(r.start(beDvr({"--play-status", "7"}), 1.0));
    ASSERT_TRUE(r.av.waitCount(4, 20000)) << r.av.all().size();
    ASSERT_TRUE(waitCmd(r.sim, 0x0483, 3));
    // The rate once, the DVR's status word once (it never changes).
    EXPECT_EQ(r.e.values(QEL_EV_PLAY_RATE), std::vector<int64_t>{1000});
    EXPECT_EQ(r.e.values(QEL_EV_PLAY_STATUS), std::vector<int64_t>{7});
    std::vector<Rx> rx = received(r.sim);
    while (!rx.empty() && rx.front().cmd != 0x0480)
        rx.erase(rx.begin());  // the login
    // The start, then three data requests before anything else.
    ASSERT_GE(rx.size(), 4u);
    EXPECT_EQ(rx[0].body.toHex(), QByteArray("00000001" "00000fa0" "000003e8" "ffffffff" "00000000" "ffffffff" "00000000"));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(rx[size_t(i)].cmd, 0x0483) << i;
    EXPECT_EQ(qel_play_stop(r.s), 0);
    ASSERT_TRUE(r.e.waitForValue(QEL_EV_WORKER_END, 0));
    EXPECT_EQ(r.e.values(QEL_EV_PLAY_NODATA).front(), -1);

    // The same folder from the disk.
    Events se, pe;
    SearchGuard search(openSearch(se));
    ASSERT_NE(search.s, nullptr);
    AvRecorder av;
    PlayGuard g(dayPlayer(pe, av));
    qel_play_pos(g.s, 4.0);
    qel_play_rate(g.s, 1.0);
    ASSERT_EQ(qel_play_start(g.s, search.s), 0);
    // Two frames of each camera: each camera's worker delivers on its own,
    // so a camera may cross the gap before the other's second frame is out.
    ASSERT_TRUE(orvtest::waitUntil(
        [&] {
            const std::vector<Delivered> all = av.all();
            return ofChannel(all, 0).size() >= 2 && ofChannel(all, 1).size() >= 2;
        },
        20000));
    qel_play_stop(g.s);
    const std::vector<Delivered> remote = r.av.all(), local = av.all();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const std::vector<Delivered> a = ofChannel(remote, c), b = ofChannel(local, c);
        ASSERT_EQ(a.size(), 2u);
        ASSERT_GE(b.size(), 2u);
        QByteArray stream;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(a[i].time, b[i].time);
            EXPECT_EQ(a[i].data, b[i].data);
            EXPECT_EQ(a[i].width, 640);
            stream.append(reinterpret_cast<const char *>(a[i].data.data()), int(a[i].data.size()));
        }
        // FFmpeg reads the delivered frames as the two pictures they are
        // (camera 1 starts without parameter sets: it is not probed).
        if (c != 0)
            continue;
        const QString file = *s_dir + QString("/ch%1.h264").arg(c);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stream);
        f.close();
        const auto probe = orvtest::runProcess(
            QStringLiteral("/usr/bin/ffprobe"),
            {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries", "stream=nb_read_frames",
             "-of", "csv=p=0", file});
        EXPECT_EQ(QByteArray(probe.out).trimmed(), QByteArray("2"));
    }
}

TEST_F(Play, RemotePausedStartKeepsAliveAndStepsPaused)
{
    ClockScope clock(10);
    Remote r;
    ASSERT_TRUE(r.start(beDvr(), 0.0));
    ASSERT_TRUE(waitCmd(r.sim, 0x0102, 3));
    EXPECT_EQ(countCmd(received(r.sim), 0x0483), 0);
    // A step: 0x0484 with the direction; the rate stays 0.
    ASSERT_EQ(qel_play_step(r.s, 1), 0);
    ASSERT_TRUE(waitCmd(r.sim, 0x0484, 1));
    ASSERT_TRUE(r.av.waitCount(2, 10000));
    for (const Rx &x : received(r.sim))
        if (x.cmd == 0x0484)
            EXPECT_EQ(x.body.toHex(), QByteArray("00000001"));
    double rate = 1;
    qel_play_get_rate(r.s, &rate);
    EXPECT_EQ(rate, 0.0);
    EXPECT_EQ(r.av.all().front().time, 5000u);
    EXPECT_EQ(countCmd(received(r.sim), 0x0483), 0);
    // A show change: 0x0482 with mask 4 and the new mask.
    ASSERT_EQ(qel_play_show(r.s, 0x1), 0);
    ASSERT_TRUE(waitCmd(r.sim, 0x0482, 1));
    const std::vector<Rx> rx = received(r.sim);
    for (const Rx &x : rx)
        if (x.cmd == 0x0482) {
            EXPECT_EQ(x.body.size(), 44);
            EXPECT_EQ(beWord(x.body, 0), 4u);
            EXPECT_EQ(beWord(x.body, 3), 1u);
            break;
        }
    EXPECT_EQ(qel_play_stop(r.s), 0);
}

TEST_F(Play, RemoteWithoutThePlayRight)
{
    Remote r;
    ASSERT_TRUE(r.start(beDvr({"--authority", "0x5"}), 1.0));
    ASSERT_TRUE(r.e.waitFor(QEL_EV_WORKER_END));
    EXPECT_EQ(r.e.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
    EXPECT_EQ(r.e.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
    EXPECT_EQ(qel_get_reason(r.s, nullptr, 0), 78);
    EXPECT_EQ(countCmd(received(r.sim), 0x0480), 0);
}

TEST_F(Play, RemoteShortReportsAreIgnored)
{
    ClockScope clock(20);
    Remote r;
    ASSERT_TRUE(r.start(beDvr({"--play-fault", "shortreport"}), 1.0));
    ASSERT_TRUE(r.av.waitCount(4, 20000));
    // The 12-byte reports neither moved the position nor the rate.
    EXPECT_EQ(r.e.count(QEL_EV_PLAY_TIME), 0);
    double rate = 0;
    qel_play_get_rate(r.s, &rate);
    EXPECT_EQ(rate, 1.0);
    // No report asked for more: the worker waits on a DVR that says
    // nothing, and the stop has to end it.
    EXPECT_EQ(qel_play_stop(r.s), -1);
    EXPECT_EQ(r.e.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
}

TEST_F(Play, RemoteModeThreeQueuesKeyFramesBehindTheirStreamHeader)
{
    ClockScope clock(20);
    Remote r;
    ASSERT_TRUE(r.start(mode3Dvr(), 1.0));
    ASSERT_TRUE(r.e.waitForValue(QEL_EV_PLAY_NODATA, 0xFFFF));
    ASSERT_TRUE(r.av.waitCount(4, 20000)) << r.av.all().size();
    // Frame-per-speed and skip mode send nothing on these DVRs.
    qel_play_set_frame_per_speed(r.s, 2.0);
    qel_play_set_skip_mode(r.s, 1);
    qel_play_audio(r.s, 1);
    ASSERT_TRUE(waitCmd(r.sim, 0x8159, 1));
    const uint8_t *header = nullptr;
    int headerLen = 0;
    ASSERT_EQ(vrk_codec_get_header(44, 36, &header, &headerLen), 0);
    for (const Delivered &d : r.av.all()) {
        SCOPED_TRACE(d.time);
        EXPECT_EQ(d.width, 704);
        EXPECT_EQ(d.height, 480);  // the simulator's DVR runs NTSC
        EXPECT_EQ(d.key, 1);
        ASSERT_GT(d.length, headerLen);
        EXPECT_EQ(0, memcmp(d.data.data(), header, size_t(headerLen)));
    }
    std::vector<int> cmds;
    for (const Rx &x : received(r.sim))
        if (x.cmd != 0x8155 && x.cmd != 0x0001 && (x.cmd & 0xFF00) == 0x8100)
            cmds.push_back(x.cmd);
    EXPECT_EQ(cmds, (std::vector<int>{0x8150, 0x8152, 0x8159}));
    // Three empty requests after each control drain, and every block
    // acknowledged with {1}.
    int requests = 0, acks = 0;
    for (const Rx &x : received(r.sim))
        if (x.cmd == 0x8155) {
            requests += x.body.isEmpty();
            acks += x.body == QByteArray::fromHex("01000000");
        }
    EXPECT_GE(requests, 3);
    EXPECT_GE(acks, 2);
    EXPECT_EQ(qel_play_stop(r.s), 0);
}

TEST_F(Play, RemoteModeThreePausedStartKeepsAlive)
{
    ClockScope clock(10);
    Remote r;
    ASSERT_TRUE(r.start(mode3Dvr(), 0.0));
    // The DVR's 0x0001 is answered with 0x0001 while paused.
    ASSERT_TRUE(waitCmd(r.sim, 0x8150, 1));
    const int before = countCmd(received(r.sim), 0x0001);
    ASSERT_TRUE(waitCmd(r.sim, 0x0001, before + 3));
    int requests = 0;
    for (const Rx &x : received(r.sim))
        requests += x.cmd == 0x8155;
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(qel_play_stop(r.s), 0);
}

namespace {

void putLe32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A mode-2 frame of the encoder's NAL units; pieces overrides the count.
void mode2Frame(std::vector<uint8_t> &b, const h264sim::Frame &f, int channel, int pieces = -1)
{
    const int n = pieces < 0 ? int(f.nals.size()) : pieces;
    putLe32(b, uint32_t(n) | uint32_t(channel) << 24);
    size_t total = 0;
    for (const auto &nal : f.nals) {
        b.push_back(uint8_t(nal.refIdc));
        b.push_back(0);
        b.push_back(uint8_t(nal.type));
        b.push_back(0);
        putLe32(b, uint32_t(nal.rbsp.size()));
        total += nal.rbsp.size();
    }
    for (const auto &nal : f.nals)
        b.insert(b.end(), nal.rbsp.begin(), nal.rbsp.end());
    b.resize(b.size() + ((4 - total % 4) % 4), 0);
}

std::vector<uint8_t> blockHead(int count, uint32_t time)
{
    std::vector<uint8_t> b;
    b.push_back(uint8_t(count));
    b.push_back(0);
    b.push_back(0);
    b.push_back(0);
    putLe32(b, 20261219);
    putLe32(b, time);
    putLe32(b, 1000);
    return b;
}

std::vector<h264sim::Frame> encoded(int widthMbs, int heightMbs, int count)
{
    h264sim::Params p;
    p.widthMbs = widthMbs;
    p.heightMbs = heightMbs;
    p.frames = count;
    p.idrInterval = 3;
    p.seed = 7;
    return h264sim::encodeRandom(p);
}

} // namespace

TEST_F(Play, ModeTwoBlocksDecodeHereAndStopAtABadFrame)
{
    PlayGuard g(qel_play_new(5));
    qel_play_record *s = rec(g.s);
    s->head.connection->cameras = 4;
    s->head.connection->protocol_mode = 2;
    AvRecorder av;
    Events pe;
    qel_set_cb(g.s, &Events::Callback, &pe);
    qel_play_set_av_cb(g.s, &AvRecorder::Callback, &av);
    const std::vector<h264sim::Frame> cif = encoded(22, 18, 3);
    ASSERT_TRUE(cif[0].idr);
    ASSERT_EQ(cif[0].nals.size(), 3u);
    // The key frame, then a frame of 2 pieces: only the first is delivered
    // and the block is left unreported.
    std::vector<uint8_t> b = blockHead(3, 36000000);
    mode2Frame(b, cif[0], 1);
    mode2Frame(b, cif[1], 1, 2);
    mode2Frame(b, cif[2], 1);
    qel_play_block_mode2(s, b.data(), uint32_t(b.size()));
    ASSERT_EQ(av.all().size(), 1u);
    EXPECT_EQ(av.all()[0].channel, 1);
    EXPECT_TRUE(av.all()[0].picture);
    EXPECT_EQ(av.all()[0].maskWidth, 352);
    EXPECT_EQ(pe.count(QEL_EV_PLAY_TIME), 0);
    // A whole block reports its position; a frame longer than the block
    // ends it; a picture neither 352 nor 704 wide is not delivered.
    b = blockHead(2, 36001000);
    mode2Frame(b, cif[1], 1);
    mode2Frame(b, cif[2], 1);
    qel_play_block_mode2(s, b.data(), uint32_t(b.size()));
    EXPECT_EQ(av.all().size(), 3u);
    EXPECT_EQ(pe.count(QEL_EV_PLAY_TIME), 1);
    b = blockHead(1, 36002000);
    mode2Frame(b, cif[1], 1);
    qel_play_block_mode2(s, b.data(), uint32_t(b.size() - 8));
    EXPECT_EQ(av.all().size(), 3u);
    const std::vector<h264sim::Frame> qcif = encoded(11, 9, 1);
    b = blockHead(1, 36003000);
    mode2Frame(b, qcif[0], 2);
    qel_play_block_mode2(s, b.data(), uint32_t(b.size()));
    EXPECT_EQ(av.all().size(), 3u);
    EXPECT_EQ(pe.count(QEL_EV_PLAY_TIME), 2);
    live_codec_delete(s->st.channels[1].codec.exchange(nullptr));
    live_codec_delete(s->st.channels[2].codec.exchange(nullptr));
}

TEST_F(Play, DecodedChannelKeyFramesDecodeOnlyAndMasks)
{
    PlayGuard g(qel_play_new(5));
    qel_play_record *s = rec(g.s);
    s->head.connection->cameras = 4;
    s->head.connection->big_endian = 1;
    s->head.connection->time_sync = 0;  // delivered as they come
    AvRecorder av;
    qel_play_set_av_cb(g.s, &AvRecorder::Callback, &av);
    qel_play_set_dec_mode(g.s, 0);
    s->st.rate = 1.0;
    s->st.reported_date = 20261219;
    s->st.channels[0].codec_kind = 3;  // a kind the library decodes
    ASSERT_EQ(qel_play_start_channel(s, 0), 0);
    const std::vector<h264sim::Frame> f = encoded(22, 18, 6);  // I P P I P P
    ASSERT_TRUE(f[0].idr && f[3].idr && !f[1].idr);
    auto queue = [&](int i, uint32_t time, bool decodeOnly) {
        const std::vector<uint8_t> au = f[size_t(i)].annexB();
        qel_play_frame q{};
        q.date = 20261219;
        q.time = time;
        q.key = f[size_t(i)].idr ? 1 : 0;
        q.width = 352;
        q.height = 288;
        q.decode_only = decodeOnly ? 1 : 0;
        q.rate = 1.0;
        return qel_play_queue(s, 0, q, au.data(), int32_t(au.size()));
    };
    // Before any key frame the P frame is dropped; the decode-only frame is
    // decoded (the next P frame needs it) but never delivered.
    ASSERT_TRUE(queue(1, 1000, false));
    ASSERT_TRUE(queue(0, 2000, false));
    ASSERT_TRUE(queue(1, 3000, true));
    ASSERT_TRUE(queue(2, 4000, false));
    ASSERT_TRUE(av.waitCount(2, 10000));
    // After a seek the slot waits for its next key frame again.
    s->st.channels[0].wait_key = 1;
    ASSERT_TRUE(queue(4, 5000, false));
    qel_play_set_blind_type(g.s, 90, 5);
    qel_play_set_blind(g.s, 0, 1);
    ASSERT_TRUE(queue(3, 6000, false));
    ASSERT_TRUE(av.waitCount(3, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<Delivered> all = av.all();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].time, 2000u);
    EXPECT_EQ(all[1].time, 4000u);
    EXPECT_EQ(all[2].time, 6000u);
    for (const Delivered &d : all) {
        EXPECT_TRUE(d.picture);
        EXPECT_EQ(d.maskWidth, 352);
        EXPECT_EQ(d.maskHeight, 288);
        EXPECT_EQ(d.shown, 1);
    }
    // The masked picture: the fill colour inside, the picture at the edge.
    EXPECT_EQ(all[2].y, 106);
    EXPECT_EQ(all[2].cb, 202);
    EXPECT_EQ(all[2].cr, 222);
    EXPECT_NE(all[1].y, 106);
    // Decode instance 1: a channel no longer shown gives its decoder back.
    ASSERT_NE(s->st.channels[0].codec.load(), nullptr);
    qel_play_decode_instance(g.s, 1);
    s->st.shown_mask = 0x2;
    EXPECT_TRUE(AwaitState([&] { return s->st.channels[0].codec.load() == nullptr; }));
    EXPECT_EQ(s->st.channels[0].wait_key.load(), 1);
    qel_play_stop(g.s);
}

// A held host keeps both channels at their 5 s frame, so the shown time is
// 5000 ms when the control comes (the control's flush clears it after).
TEST_F(Play, RemoteShowAndPauseRestartAtTheShownFrame)
{
    struct Row {
        const char *name;
        bool show;
        uint32_t firstMask, word, wordValue;
        int seekSize;
    } rows[] = {
        {"show", true, 4, 3, 1, 44},   // then the seek: a 44-byte control
        {"pause", false, 1, 1, 0, 36}, // then the re-seek to the shown frame
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ClockScope clock(20);
        Remote r;
        r.av.hold = true;
        ASSERT_TRUE(r.start(beDvr(), 1.0));
        ASSERT_TRUE(r.av.waitCount(2, 20000));
        if (row.show)
            ASSERT_EQ(qel_play_show(r.s, 0x1), 0);
        else
            ASSERT_EQ(qel_play_rate(r.s, 0.0), 0);
        ASSERT_TRUE(waitCmd(r.sim, 0x0482, 2));
        r.av.hold = false;
        std::vector<QByteArray> controls;
        for (const Rx &x : received(r.sim))
            if (x.cmd == 0x0482)
                controls.push_back(x.body);
        ASSERT_GE(controls.size(), 2u);
        EXPECT_EQ(beWord(controls[0], 0), row.firstMask);
        EXPECT_EQ(controls[0].size(), 44);
        EXPECT_EQ(beWord(controls[0], int(row.word)), row.wordValue);
        EXPECT_EQ(beWord(controls[1], 0), 2u);
        EXPECT_EQ(controls[1].size(), row.seekSize);
        EXPECT_EQ(beWord(controls[1], 2), 5000u);
        EXPECT_EQ(beWord(controls[1], 6), 1u);
        EXPECT_EQ(qel_play_stop(r.s), 0);
    }
}

// The pause's re-seek waits for its own answer, so the seek after it reads
// the stream information of where that seek lands.
TEST_F(Play, RemotePauseReSeekIsAnsweredBeforeTheNextControl)
{
    ClockScope clock(20);
    Remote r;
    r.av.hold = true;
    ASSERT_TRUE(r.start(beDvr({"--play-seek-info", "60000"}), 1.0));
    ASSERT_TRUE(r.av.waitCount(2, 20000));
    // One drain: the pause, its re-seek, the seek, then a control that is
    // sent only once the seek is answered.
    ASSERT_EQ(qel_play_rate(r.s, 0.0), 0);
    ASSERT_EQ(qel_play_pos(r.s, 120.0), 0);
    ASSERT_EQ(qel_play_audio(r.s, 1), 0);
    ASSERT_TRUE(waitCmd(r.sim, 0x0482, 4));
    r.av.hold = false;
    EXPECT_EQ(qel_play_stop(r.s), 0);
    EXPECT_EQ(rec(r.s)->st.stream.widths[0], 1280);
}

// The shared library exports every name of the play interface.
TEST(PlayExports, TheLibraryExportsThePlayInterface)
{
    const QByteArray path = (orvtest::binDir() + QStringLiteral("/libqel-no-decode.so")).toUtf8();
    void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const char *names[] = {"new", "delete", "decode_instance", "memory_management", "buffering_time", "start",
                           "stop", "set_av_cb", "set_event_cb", "set_date", "rate", "pos", "show", "show_ex",
                           "audio", "step", "get_time", "get_rate", "get_nodata", "set_dec_mode", "set_skipp",
                           "set_erec_only", "set_frame_per_speed", "set_skip_mode", "set_blind_type", "set_blind",
                           "get_blind"};
    for (const char *name : names)
        EXPECT_NE(dlsym(library, (std::string("qel_play_") + name).c_str()), nullptr) << name;
    // The workers stay hidden.
    EXPECT_EQ(dlsym(library, "_ZN6qelint15qel_play_workerEPv"), nullptr);
    dlclose(library);
}

// A single .dmd file as the backup plays through the file's own reader.
TEST_F(PlayFolder, SingleFileBackup)
{
    // The folder's slot file, the same under a name in capitals, and a
    // self-playing program that carries it behind 3000 bytes of player.
    const QString slot = *s_folder + "/00000001/000.dmd";
    const QString upper = *s_dir + "/SLOT.DMD";
    const QString program = *s_dir + "/SITE.EXE";
    QFile::remove(upper);
    ASSERT_TRUE(QFile::copy(slot, upper));
    gen({"program", program, "3000", "2026", "12", "19"});
    for (const QString &path : {slot, upper, program}) {
        SCOPED_TRACE(path.toStdString());
        playSingleFile(path);
    }
}

// Slot 7's file replaced by a copy of slot 0's, the index left as it was:
// the reader's next time after the first seconds lies behind the position.
// The play ends there instead of going back to them again and again.
TEST_F(PlayFolder, ANextTimeBehindThePositionEndsThePlay)
{
    const QString folder = *s_dir + "/behind";
    gen({"folder", folder, R"({"days": [{"id": 1, "date": [2026, 12, 19], "slots": [0, 7]}]})"});
    ASSERT_EQ(db6_rebuild(folder.toUtf8().constData(), (folder + "/data.db6").toUtf8().constData()), 0);
    ASSERT_TRUE(QFile::remove(folder + "/00000001/007.dmd"));
    ASSERT_TRUE(QFile::copy(folder + "/00000001/000.dmd", folder + "/00000001/007.dmd"));
    ClockScope clock(20);
    Events se, pe;
    SearchGuard search(openSearch(se, &folder));
    ASSERT_NE(search.s, nullptr);
    AvRecorder av;
    PlayGuard g(dayPlayer(pe, av));
    qel_play_pos(g.s, 4.0);
    qel_play_rate(g.s, 1.0);
    ASSERT_EQ(qel_play_start(g.s, search.s), 0);
    ASSERT_TRUE(av.waitCount(4, 20000)) << av.all().size();
    ASSERT_TRUE(pe.waitForValue(QEL_EV_PLAY_RATE, 0, 20000));
    EXPECT_EQ(qel_play_stop(g.s), 0);
    std::vector<uint32_t> times;
    for (const Delivered &d : ofChannel(av.all(), 0))
        times.push_back(d.time);
    EXPECT_EQ(times, (std::vector<uint32_t>{5000, 6000}));
}

void PlayFolder::playSingleFile(const QString &path)
{
    ClockScope clock(20);
    Events se, pe;
    qel_session search = qel_search_new(0x45);
    SearchGuard guard(search);
    qel_set_cb(search, &Events::Callback, &se);
    const QByteArray file = path.toUtf8();
    ASSERT_EQ(qel_search_open(search, file.constData()), 0);
    ASSERT_TRUE(se.waitForValue(QEL_EV_CONNECT, 0));
    ASSERT_EQ(qel_search_load_date_info(search), 0);
    ASSERT_TRUE(se.waitFor(QEL_EV_SEARCH_DATE_DONE));
    PlayGuard g(qel_play_new(5));
    AvRecorder av;
    qel_set_cb(g.s, &Events::Callback, &pe);
    qel_play_set_av_cb(g.s, &AvRecorder::Callback, &av);
    qel_play_set_dec_mode(g.s, 1);
    qel_play_set_date(g.s, 0);
    qel_play_pos(g.s, 4.0);
    qel_play_rate(g.s, 1.0);
    ASSERT_EQ(qel_play_start(g.s, search), 0);
    ASSERT_TRUE(av.waitCount(4, 20000)) << av.all().size();
    const vrk_ra *ra = rec(g.s)->head.connection;
    // The generator's files carry no camera information: the worker's
    // defaults stand.
    EXPECT_EQ(ra->cameras, 32);
    EXPECT_STREQ(ra->channels[0].name, "CH 1");
    EXPECT_STREQ(ra->channels[31].name, "CH 32");
    std::vector<uint32_t> times;
    for (const Delivered &d : ofChannel(av.all(), 0))
        times.push_back(d.time);
    EXPECT_EQ(times, (std::vector<uint32_t>{5000, 6000}));
    EXPECT_EQ(qel_play_stop(g.s), 0);
}

// Delete while the worker plays, and while it waits on a silent DVR: the
// workers end and everything is freed (the leak checker watches).
TEST_F(Play, DeleteWhilePlayingAndWhileBlocked)
{
    for (const QStringList &options : {beDvr(), beDvr({"--play-fault", "shortreport"})}) {
        SCOPED_TRACE(options.join(' ').toStdString());
        ClockScope clock(20);
        Remote r;
        ASSERT_TRUE(r.start(options, 1.0));
        ASSERT_TRUE(r.av.waitCount(2, 20000));
        qel_play_delete(r.s);
        r.s = nullptr;
        EXPECT_TRUE(vrk_thread_wait_all(5000));
    }
}

namespace {

// A host whose first frame callback blocks until the case releases it.
struct StuckHost {
    std::mutex lock;
    std::condition_variable cond;
    bool inside = false, released = false;
    std::atomic<int> calls{0};
    static int Callback(void *user, int, const qel_time_stamp *, const qel_picture *, const qel_frame_info *,
                        const qel_audio *)
    {
        auto *self = static_cast<StuckHost *>(user);
        if (self->calls++ != 0)
            return 0;
        std::unique_lock<std::mutex> l(self->lock);
        self->inside = true;
        self->cond.notify_all();
        self->cond.wait_for(l, std::chrono::seconds(60), [self] { return self->released; });
        return 0;
    }
    bool waitInside()
    {
        std::unique_lock<std::mutex> l(lock);
        return cond.wait_for(l, std::chrono::seconds(20), [this] { return inside; });
    }
    void release()
    {
        std::lock_guard<std::mutex> l(lock);
        released = true;
        cond.notify_all();
    }
};

} // namespace

// A channel worker still in the host's callback when the delete gives up
// on it: the record stays until it ends, and the last worker out frees it
// (the address and leak checkers watch).
TEST_F(Play, DeleteLeavesTheSessionToAChannelWorkerInTheCallback)
{
    ClockScope clock(20);
    Remote r;
    StuckHost host;
    ASSERT_TRUE(r.start(beDvr(), 1.0));
    qel_play_set_av_cb(r.s, &StuckHost::Callback, &host);
    ASSERT_TRUE(host.waitInside());
    qel_play_delete(r.s);
    r.s = nullptr;
    host.release();
    EXPECT_TRUE(vrk_thread_wait_all(20000));
}

// Protocol mode 2: blocks decoded on the main worker (the fixture's
// 640-wide pictures are never handed on), every block acknowledged, and
// the DVR's G.711 sound decoded and delivered at once on the chosen channel.
TEST_F(Play, RemoteModeTwoDeliversSoundAndOnlyKnownWidths)
{
    ClockScope clock(20);
    Remote r;
    ASSERT_TRUE(r.sim.start({"--framing", "le", "--model", "ZI-DU04", "--version", "1.0.0.9", "--cameras", "4",
                             "--play-slots", "0", "--play-mode2"}));
    r.s = qel_play_new(0x46);
    qel_set_login(r.s, "127.0.0.1", r.sim.port(), "admin", "1234", 5);
    qel_set_cb(r.s, &Events::Callback, &r.e);
    qel_play_set_av_cb(r.s, &AvRecorder::Callback, &r.av);
    qel_play_set_date(r.s, 1);
    qel_play_pos(r.s, 4.0);
    qel_play_rate(r.s, 1.0);
    qel_play_audio(r.s, 2);
    ASSERT_EQ(qel_play_start(r.s, nullptr), 0);
    ASSERT_TRUE(r.e.waitForValue(QEL_EV_CONNECT, 0));
    ASSERT_TRUE(r.sim.waitFor("^PLAYTX cmd=8155 mode=2 frames=[1-9]", 1));
    ASSERT_TRUE(r.av.waitCount(3, 20000));
    ASSERT_TRUE(waitCmd(r.sim, 0x8155, 6));
    int sound = 0;
    for (const Delivered &d : r.av.all()) {
        if (d.audio) {
            ++sound;
            EXPECT_EQ(d.channel, 2);
            EXPECT_FALSE(d.picture);
        } else {
            EXPECT_TRUE(d.maskWidth == 352 || d.maskWidth == 704) << d.maskWidth;
        }
    }
    EXPECT_GE(sound, 3);
    int acks = 0;
    for (const Rx &x : received(r.sim))
        acks += x.cmd == 0x8155 && x.body == QByteArray::fromHex("01000000");
    EXPECT_GE(acks, 3);
    EXPECT_EQ(qel_play_stop(r.s), 0);
}

// Frames cut inside their header (0x5AA5) and mode-3 records longer than
// their block are dropped; position reports still come (on mode 3 from the
// blocks without frames) and the worker plays on.
TEST_F(Play, RemoteHostileFramesAreDropped)
{
    struct Row {
        const char *name;
        QStringList options;
        int request;
    } rows[] = {
        {"0x5AA5 header cut", beDvr({"--play-fault", "shortheader"}), 0x0483},
        {"mode 3 record past its block", mode3Dvr({"--play-fault", "pastblock"}), 0x8155},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ClockScope clock(20);
        Remote r;
        ASSERT_TRUE(r.start(row.options, 1.0));
        ASSERT_TRUE(r.sim.waitFor("^PLAYTX .*(len=\\d+|frames=[1-9])", 2));
        ASSERT_TRUE(waitCmd(r.sim, row.request, 6));
        EXPECT_EQ(r.av.all().size(), 0u);
        EXPECT_GT(r.e.count(QEL_EV_PLAY_TIME), 0);
        EXPECT_EQ(r.e.count(QEL_EV_WORKER_END), 0);
        EXPECT_EQ(qel_play_stop(r.s), 0);
    }
}
