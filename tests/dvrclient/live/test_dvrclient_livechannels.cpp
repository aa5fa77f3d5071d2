// The live channel workers on the library's test clock: the pacing value,
// the skip levels and decisions, the alignment between cameras, the
// undecoded road (decode mode 1) and the decoded one (real H.264 pictures of
// the test encoder), key-frame waits, blind masks, still shots, the audio
// worker against FFmpeg's decoders, and 32 workers while the host changes
// masks and blinds.
#include "audio_oracle.h"
#include "dvr_test_util.h"
#include "h264_subset_encoder.h"

#include <qel_live.h>
#include <qel_live_codec.h>
#include <vrk_codec.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace qelint;

using namespace dvrtest;

namespace {

struct Delivery {
    int channel;
    qel_time_stamp stamp;
    bool picture;
    qel_picture pic;
    std::vector<uint8_t> y, u, v;
    bool info;
    qel_frame_info fi;
    std::vector<uint8_t> payload;
    std::vector<int16_t> pcm;
    int sampleRate;
    double at;  // library ms of day
};

class Recorder {
public:
    static int Av(void *user, int channel, const qel_time_stamp *stamp, const qel_picture *picture,
                  const qel_frame_info *info, const qel_audio *audio)
    {
        auto *self = static_cast<Recorder *>(user ? user : g_nullUserRecorder);
        Delivery d{};
        d.channel = channel;
        d.stamp = *stamp;
        d.at = dl_time_of_day_ms();
        if (picture) {
            d.picture = true;
            d.pic = *picture;
            if (self->keepPlanes) {
                d.y.assign(picture->y, picture->y + size_t(picture->y_stride) * size_t(picture->height));
                d.u.assign(picture->u, picture->u + size_t(picture->u_stride) * size_t(picture->height / 2));
                d.v.assign(picture->v, picture->v + size_t(picture->v_stride) * size_t(picture->height / 2));
            }
        }
        if (info) {
            d.info = true;
            d.fi = *info;
            d.payload.assign(info->payload, info->payload + info->length);
        }
        if (audio) {
            d.pcm.assign(audio->samples, audio->samples + audio->length / 2);
            d.sampleRate = audio->sample_rate;
        }
        if (self->onCall)
            self->onCall(channel);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_all.push_back(std::move(d));
        self->m_cond.notify_all();
        return 0;
    }
    std::vector<Delivery> all()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_all;
    }
    bool waitCount(size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_all.size() >= n; });
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_all.size();
    }
    bool keepPlanes = false;
    std::function<void(int)> onCall;
    static Recorder *g_nullUserRecorder;

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Delivery> m_all;
};
Recorder *Recorder::g_nullUserRecorder = nullptr;

constexpr int32_t kDate = 20261219;

class DvrLiveChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qel_init(), 0);
        m_s = qel_live_new(1, 0);
        ASSERT_NE(m_s, nullptr);
        r = reinterpret_cast<qel_live_record *>(m_s);
        r->head.connection->cameras = 32;
        qel_live_set_av_cb(m_s, Recorder::Av, &rec);
    }
    void TearDown() override
    {
        qel_live_delete(m_s);
        Recorder::g_nullUserRecorder = nullptr;
        qel_exit();
    }
    // A worker object with entries queued before its worker runs.
    void prepare(int slot, int kind)
    {
        qel_live_slot &s = r->st.channels[slot];
        if (!s.worker)
            s.worker = vrk_thread_new(1);
        s.kind = kind;
    }
    void start(int slot) { ASSERT_EQ(qel_live_start_channel(r, slot), 0); }
    bool queue(int slot, int32_t time, bool key, const std::vector<uint8_t> &payload, int width = 0, int height = 0,
               int channel = 0)
    {
        qel_live_entry e{};
        e.date = kDate;
        e.time = time;
        e.key = key;
        e.channel = channel;
        e.width = width;
        e.height = height;
        return qel_live_queue(r, slot, e, payload.data(), int32_t(payload.size()));
    }
    int queued(int slot)
    {
        qel_live_slot &s = r->st.channels[slot];
        std::lock_guard<std::mutex> lock(s.worker->lock);
        return s.count;
    }
    // The time base as if the DVR's frame `frameTime` arrived `lagMs` ago.
    void setBase(double frameTime, double lagMs)
    {
        std::lock_guard<std::mutex> lock(r->st.pace_lock);
        r->st.pacing.base_frame_time = frameTime;
        r->st.pacing.base_tick = dl_time_of_day_ms() - lagMs;
    }
    // Fixed local time: noon, so that pacing never crosses midnight.
    ClockScope m_clock{10, 1766145600000LL};
    qel_session m_s = nullptr;
    qel_live_record *r = nullptr;
    Recorder rec;
};

std::vector<uint8_t> bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(seed + i * 7);
    return out;
}

} // namespace

TEST(DvrLivePacing, PacingValueAndTimeBase)
{
    qel_live_pacing p;
    EXPECT_EQ(qel_live_pacing_value(p, 1000, 5000, 500), -1.0);  // unset
    qel_live_time_base_update(p, 1000, 5000, 500);
    EXPECT_EQ(p.base_frame_time, 1000);
    EXPECT_EQ(p.base_tick, 5000);
    EXPECT_EQ(p.frame_count, 1);
    EXPECT_EQ(p.lag_sum, -4000);
    struct Case {
        double frame, now, buffering, delay;
    };
    const Case cases[] = {
        {1000, 5000, 500, 500},       {1300, 5100, 500, 700},    {1000, 5600, 500, -100},
        {999, 5000, 500, -1},         {1000, 4999, 500, -1},     {600999, 5000, 500, -1},
        {600499, 5000, 500, 599999},     {600500, 5000, 500, -1},   {1000, 10500, 0, -5500},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qel_live_pacing_value(p, c.frame, c.now, c.buffering), c.delay) << c.frame << " " << c.now;
    // An earlier frame resets the base; after 30 s of frames the base moves
    // back by the buffering.
    qel_live_time_base_update(p, 900, 5050, 500);
    EXPECT_EQ(p.base_frame_time, 900);
    EXPECT_EQ(p.frame_count, 1);
    qel_live_time_base_update(p, 30900, 35050, 500);
    EXPECT_EQ(p.base_frame_time, 30400);
    EXPECT_EQ(p.base_tick, 34550);
    EXPECT_EQ(p.frame_count, 0);
    EXPECT_EQ(p.window_start, 30900);
}

TEST(DvrLivePacing, SkipLevelsAndDecisions)
{
    struct Case {
        double delay;
        int queued, a, b;
    };
    const Case cases[] = {
        {-4500, 6, 30, 0}, {-7000, 6, 0, 3}, {-2500, 6, 3, 0},  {-4000, 9, 7, 0}, {-5000, 6, 30, 0},
        {-5999, 6, 0, 1},  {-1500, 6, 1, 0}, {-4500, 5, 9, 9},  {-900, 6, 9, 9},  {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        qel_live_levels l{9, 9, -1};
        qel_live_skip_levels(l, c.delay, c.queued, 10000);
        EXPECT_EQ(l.a, c.a) << c.delay << " " << c.queued;
        EXPECT_EQ(l.b, c.b) << c.delay << " " << c.queued;
    }
    // At most one correction per 2000 ms.
    qel_live_levels l;
    qel_live_skip_levels(l, -7000, 6, 10000);
    qel_live_skip_levels(l, 10, 6, 11999);
    EXPECT_EQ(l.b, 3);
    qel_live_skip_levels(l, 10, 6, 12000);
    EXPECT_EQ(l.b, 0);

    // Which frames of a run pass: K key, p non-key.
    struct Run {
        int a, b;
        bool permission;
        const char *frames, *passed;
    };
    const Run runs[] = {
        {0, 3, false, "KpKKKKpK", "K....K.."},  // of key frames one in four
        {0, 3, false, "KKKKKKKKK", "K...K...K"},
        {30, 0, false, "Kpppp", "K...."},
        {2, 0, true, "Kpppppppp", "K.p..p..p"},
        {0, 0, false, "Kpp", "Kpp"},
    };
    for (const Run &run : runs) {
        int counter = 0;
        std::string passed;
        for (const char *f = run.frames; *f; ++f)
            passed += qel_live_skip_by_level(run.a, run.b, &counter, *f == 'K', run.permission) ? '.' : *f;
        EXPECT_EQ(passed, run.passed) << run.frames << " a=" << run.a << " b=" << run.b;
    }
}

TEST_F(DvrLiveChannels, AlignmentOfCamerasQueuedAhead)
{
    qel_live_state &st = r->st;
    st.channel_mask = 0x7;
    st.channels[0].last_queued = 1000;
    st.channels[1].last_queued = 1199;
    st.channels[2].last_queued = 1200;
    st.channels[3].last_queued = 100;  // not selected
    EXPECT_FALSE(qel_live_ahead_of_others(st, st.channels[1]));
    EXPECT_TRUE(qel_live_ahead_of_others(st, st.channels[2]));
    EXPECT_FALSE(qel_live_ahead_of_others(st, st.channels[0]));
    st.masks[kMaskKind6] = 0x1;  // camera 0 shows no pictures: 1 is the least
    EXPECT_FALSE(qel_live_ahead_of_others(st, st.channels[2]));
    st.masks[kMaskKind6] = 0;
    st.channels[0].last_queued = -1;  // nothing queued yet
    EXPECT_FALSE(qel_live_ahead_of_others(st, st.channels[2]));
}

// Decode mode 1: no codec, a NULL picture and the frame as queued, after
// the first key frame, paced by the buffering against the time base.
TEST_F(DvrLiveChannels, UndecodedRoadPacedFromTheFirstKeyFrame)
{
    qel_live_set_dec_mode(m_s, 1);
    qel_live_set_buffering(m_s, 300);
    qel_live_show(m_s, 0x3);
    prepare(0, 2);
    prepare(1, 4);
    const double t0 = dl_time_of_day_ms();
    setBase(50000, 0);
    // Camera 0: two non-key frames before its first key frame are dropped.
    ASSERT_TRUE(queue(0, 49900, false, bytes(10, 1)));
    ASSERT_TRUE(queue(0, 50000, false, bytes(11, 2)));
    ASSERT_TRUE(queue(0, 50000, true, bytes(40, 3), 704, 480));
    ASSERT_TRUE(queue(0, 50100, false, bytes(20, 4), 704, 480));
    ASSERT_TRUE(queue(0, 50200, false, bytes(21, 5), 704, 480));
    ASSERT_TRUE(queue(1, 50100, true, bytes(30, 6), 352, 240));
    start(0);
    start(1);
    ASSERT_TRUE(rec.waitCount(4));
    const auto all = rec.all();
    std::vector<Delivery> cam0;
    for (const Delivery &d : all) {
        EXPECT_FALSE(d.picture);
        ASSERT_TRUE(d.info);
        EXPECT_EQ(d.fi.show, 1);
        if (d.channel == 0)
            cam0.push_back(d);
        else {
            EXPECT_EQ(d.fi.kind2, 0);  // kind 4
            EXPECT_EQ(d.fi.width, 352);
        }
    }
    ASSERT_EQ(cam0.size(), 3u);
    const int times[3] = {50000, 50100, 50200};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cam0[size_t(i)].fi.kind2, 1);
        EXPECT_EQ(cam0[size_t(i)].fi.key, i == 0 ? 1 : 0);
        EXPECT_EQ(cam0[size_t(i)].fi.width, 704);
        EXPECT_EQ(cam0[size_t(i)].fi.height, 480);
        EXPECT_EQ(cam0[size_t(i)].payload, bytes(size_t(i ? 19 + i : 40), uint8_t(i ? 3 + i : 3)));
        EXPECT_EQ(cam0[size_t(i)].stamp.second, times[i] / 1000 % 60);
        EXPECT_EQ(cam0[size_t(i)].stamp.millisecond, times[i] % 1000);
        // Never before buffering + (frame time - base frame time).
        EXPECT_GE(cam0[size_t(i)].at - t0, 300 + (times[i] - 50000) - 1) << i;
    }
    EXPECT_EQ(cam0[0].stamp.year * 10000 + cam0[0].stamp.month * 100 + cam0[0].stamp.day, kDate);

    // Deselected: nothing; selected again: waits for the next key frame.
    qel_live_show(m_s, 0x2);
    ASSERT_EQ(r->st.channels[0].wait_key.load(), 0);
    ASSERT_TRUE(queue(0, 50300, true, bytes(5, 7)));
    ASSERT_TRUE(AwaitState([&] { return r->st.channels[0].wait_key == 1; }));
    qel_live_show(m_s, 0x3);
    ASSERT_TRUE(queue(0, 50400, false, bytes(6, 8)));
    ASSERT_TRUE(queue(0, 50500, true, bytes(7, 9)));
    ASSERT_TRUE(rec.waitCount(5));
    ASSERT_TRUE(AwaitState([&] { return queued(0) == 0; }));
    const auto later = rec.all();
    ASSERT_EQ(later.size(), 5u);
    EXPECT_EQ(later[4].payload, bytes(7, 9));
    // A camera in video loss (or kind 6, 7) gets nothing; undecoded frames
    // reach even a callback without user data.
    r->st.masks[kMaskKind7] = 0x1;
    ASSERT_TRUE(queue(0, 50600, true, bytes(8, 10)));
    Recorder::g_nullUserRecorder = &rec;
    qel_live_set_av_cb(m_s, Recorder::Av, nullptr);
    ASSERT_TRUE(queue(1, 50700, true, bytes(9, 11)));
    ASSERT_TRUE(rec.waitCount(6));
    ASSERT_TRUE(AwaitState([&] { return queued(0) == 0; }));
    dl_sleep_ms(100);
    const auto end = rec.all();
    ASSERT_EQ(end.size(), 6u);
    EXPECT_EQ(end.back().payload, bytes(9, 11));
    EXPECT_EQ(end.back().channel, 1);
    EXPECT_EQ(r->st.channels[0].codec, nullptr);
}

// Frames far behind (delay -4500 with 6 queued): level A 30, so only key
// frames pass on a camera without the frame-skip permission.
TEST_F(DvrLiveChannels, LaggingFramesAreThinned)
{
    qel_live_set_dec_mode(m_s, 1);
    qel_live_set_buffering(m_s, 500);
    prepare(0, 2);
    setBase(10000, 5000);
    const char *frames = "KppKppppK";
    for (int i = 0; frames[i]; ++i)
        ASSERT_TRUE(queue(0, 10000, frames[i] == 'K', bytes(4, uint8_t(i))));
    start(0);
    ASSERT_TRUE(AwaitState([&] { return queued(0) == 0; }));
    ASSERT_TRUE(rec.waitCount(3));
    dl_sleep_ms(50);
    {
        std::lock_guard<std::mutex> lock(r->st.pace_lock);
        EXPECT_EQ(r->st.levels.a, 30);
        EXPECT_EQ(r->st.levels.b, 0);
    }
    const auto all = rec.all();
    ASSERT_EQ(all.size(), 3u);
    for (const Delivery &d : all)
        EXPECT_EQ(d.fi.key, 1);
}

namespace {

// Test encoder frames of one size in Annex B, with their key flags.
struct Stream {
    std::vector<h264sim::Frame> nals;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> keys;
};

Stream encode(int widthMbs, int heightMbs, int count, uint32_t seed)
{
    h264sim::Params p;
    p.widthMbs = widthMbs;
    p.heightMbs = heightMbs;
    p.frames = count;
    p.idrInterval = 3;
    p.seed = seed;
    Stream s;
    for (const h264sim::Frame &f : h264sim::encodeRandom(p)) {
        s.nals.push_back(f);
        s.frames.push_back(f.annexB());
        s.keys.push_back(f.idr);
    }
    return s;
}

int decodeNals(vrk_codec *c, const h264sim::Frame &f, qel_picture *p)
{
    const std::vector<uint8_t> payloads = h264sim::concatPayloads(f);
    std::vector<uint8_t> padded(payloads);
    padded.resize(payloads.size() + 4096, 0);
    std::vector<h264_nal_desc> descs;
    size_t at = 0;
    for (const auto &n : f.nals) {
        descs.push_back({n.refIdc, n.type, uint32_t(n.rbsp.size()), padded.data() + at});
        at += n.rbsp.size();
    }
    if (vrk_codec_decode(int(descs.size()), descs.data(), c, 0) != 0)
        return -1;
    return vrk_codec_get_picture(c, p);
}

struct Planes {
    std::vector<uint8_t> y, u, v;
};

// The pictures a codec of its own makes of the encoder's NAL units.
std::vector<Planes> reference(const Stream &s)
{
    std::vector<Planes> out;
    vrk_codec *c = vrk_codec_new(kCodecH264);
    for (const auto &f : s.nals) {
        qel_picture p{};
        Planes planes;
        if (decodeNals(c, f, &p) == 0) {
            planes.y.assign(p.y, p.y + size_t(p.y_stride) * size_t(p.height));
            planes.u.assign(p.u, p.u + size_t(p.u_stride) * size_t(p.height / 2));
            planes.v.assign(p.v, p.v + size_t(p.v_stride) * size_t(p.height / 2));
        }
        out.push_back(planes);
    }
    vrk_codec_delete(c);
    return out;
}

} // namespace

// Decoder kind 3 runs the decoded road on real pictures: the pictures, the
// blind mask, NULL user data, a decode error's key-frame wait, still shots.
TEST_F(DvrLiveChannels, DecodedRoadMasksAndStillShots)
{
    const Stream s = encode(44, 30, 6, 7);  // 704 x 480; key frames 0 and 3
    ASSERT_EQ(s.frames.size(), 6u);
    ASSERT_TRUE(s.keys[0]);
    ASSERT_TRUE(s.keys[3]);
    const auto planes = reference(s);
    std::vector<std::vector<uint8_t>> ref;
    for (const Planes &p : planes)
        ref.push_back(p.y);
    ASSERT_FALSE(ref[0].empty());
    rec.keepPlanes = true;
    qel_live_set_buffering(m_s, 0);
    qel_live_show(m_s, 0x1);
    prepare(0, 3);
    Recorder stills;
    qel_live_set_still_shot_cb(m_s, Recorder::Av, &stills);
    qel_live_set_still_shot_ch(m_s, 1, 0);
    qel_live_set_still_shot_interval(m_s, 3);
    // Frames at seconds 10, 10, 11, 12, 13, 14: still shots at 10 and 13.
    const int32_t times[6] = {10000, 10500, 11000, 12000, 13000, 14000};
    for (size_t i = 0; i < 6; ++i)
        ASSERT_TRUE(queue(0, times[i], s.keys[i], s.frames[i]));
    start(0);
    ASSERT_TRUE(rec.waitCount(6));
    const auto all = rec.all();
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(all[i].picture);
        EXPECT_EQ(all[i].pic.width, 704);
        EXPECT_EQ(all[i].pic.height, 480);
        EXPECT_EQ(all[i].fi.width, 704);  // the entry had none: the picture's
        EXPECT_EQ(all[i].fi.kind2, 0);
        EXPECT_EQ(all[i].fi.length, int32_t(s.frames[i].size()));
        EXPECT_EQ(all[i].y, ref[i]);
    }
    ASSERT_TRUE(stills.waitCount(2));
    const auto shots = stills.all();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].stamp.second, 10);
    EXPECT_EQ(shots[1].stamp.second, 13);

    // Blinded at 90 % in each colour: the mask covers Y rows 35..444 and
    // columns 35..668, U and V rows 17..221 and columns 17..333.
    const int colours[] = {0, 3, 7};
    size_t seen = 6;
    for (int colour : colours) {
        SCOPED_TRACE(colour);
        qel_live_set_blind_type(m_s, 90, colour);
        qel_live_set_blind(m_s, 0, 1);
        ASSERT_TRUE(queue(0, 15000, true, s.frames[0]));
        ASSERT_TRUE(rec.waitCount(++seen));
        const Delivery d = rec.all().back();
        ASSERT_TRUE(d.picture);
        const dl_blind_colour_t c = dl_blind_colour[colour];
        const int stride = d.pic.y_stride;
        int wrong = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 704; ++x) {
                const bool inside = y >= 35 && y <= 444 && x >= 35 && x <= 668;
                const uint8_t want = inside ? c.y : ref[0][size_t(y * stride + x)];
                wrong += d.y[size_t(y * stride + x)] != want;
            }
        EXPECT_EQ(wrong, 0);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 352; ++x) {
                const bool inside = y >= 17 && y <= 221 && x >= 17 && x <= 333;
                const size_t u = size_t(y * d.pic.u_stride + x), v = size_t(y * d.pic.v_stride + x);
                wrong += d.u[u] != (inside ? c.cb : planes[0].u[u]);
                wrong += d.v[v] != (inside ? c.cr : planes[0].v[v]);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(d.pic.y, nullptr);
    }
    EXPECT_NE(r->st.channels[0].masked, nullptr);
    // Off: the worker releases its copy before its next picture.
    qel_live_set_blind(m_s, 0, 0);
    ASSERT_TRUE(queue(0, 16000, true, s.frames[0]));
    ASSERT_TRUE(rec.waitCount(++seen));
    EXPECT_EQ(r->st.channels[0].masked, nullptr);
    EXPECT_EQ(rec.all().back().y, ref[0]);

    // A decode error: the codec is made again and the camera waits for a
    // key frame (frames 4 and 5 are not).
    const std::vector<uint8_t> broken = {0xAB, 0xCD, 0xEF};
    ASSERT_TRUE(queue(0, 17000, false, broken));
    ASSERT_TRUE(queue(0, 17100, false, s.frames[4]));
    ASSERT_TRUE(queue(0, 17200, false, s.frames[5]));
    ASSERT_TRUE(queue(0, 17300, true, s.frames[0]));
    ASSERT_TRUE(rec.waitCount(++seen));
    ASSERT_TRUE(AwaitState([&] { return queued(0) == 0; }));
    EXPECT_EQ(rec.count(), seen);
    EXPECT_EQ(rec.all().back().stamp.millisecond, 300);
    EXPECT_NE(r->st.channels[0].codec, nullptr);

    // No user data: decoded pictures are not delivered.
    Recorder::g_nullUserRecorder = &rec;
    qel_live_set_av_cb(m_s, Recorder::Av, nullptr);
    ASSERT_TRUE(queue(0, 18000, true, s.frames[0]));
    ASSERT_TRUE(AwaitState([&] { return queued(0) == 0; }));
    dl_sleep_ms(100);
    EXPECT_EQ(rec.count(), seen);
}

// A kind without codec (2) is not tried again until the kind changes; its
// frames are dropped and the stop is not held up.
TEST_F(DvrLiveChannels, AKindWithoutCodecIsNotRetried)
{
    qel_live_show(m_s, 0x1);
    prepare(0, 2);
    start(0);
    ASSERT_TRUE(queue(0, 1000, true, bytes(8, 1)));
    // The worker notes the kind it could not make a codec for once it takes
    // the entry; awaited, not assumed after a fixed pause.
    EXPECT_TRUE(AwaitState([&] { return queued(0) == 0 && r->st.channels[0].failed_kind == 2; }));
    EXPECT_EQ(r->st.channels[0].codec, nullptr);
    EXPECT_EQ(rec.count(), 0u);
    r->st.channels[0].kind = 3;
    EXPECT_TRUE(AwaitState([&] { return r->st.channels[0].codec != nullptr; }));
    // Deselected with the first decode-instance value 1: its codec goes.
    qel_live_decode_instance(m_s, 1, 0);
    qel_live_show(m_s, 0x2);
    EXPECT_TRUE(AwaitState([&] { return r->st.channels[0].codec == nullptr; }));
    EXPECT_EQ(qel_live_stop(m_s), 0);
    EXPECT_EQ(r->st.channels[0].worker, nullptr);
}

// The audio worker's PCM equals FFmpeg's decode of the same packets (G.726:
// the codec object's own, which keeps the standard's step-size rounding
// where FFmpeg's differs).
TEST_F(DvrLiveChannels, AudioWorkerPcmEqualsFfmpeg)
{
    struct Format {
        const char *name;
        int kind;
        QStringList args;
        const char *file;
        AVCodecID id;
        int bits, align, packet;
        bool ffmpegExact;
    };
    const Format formats[] = {
        {"G.711", 256, {"-c:a", "pcm_mulaw", "-f", "mulaw"}, "sound.mulaw", AV_CODEC_ID_PCM_MULAW, 8, 1, 320, true},
        {"G.726", 512, {"-c:a", "g726le", "-code_size", "3", "-f", "g726le"}, "sound.g726le",
         AV_CODEC_ID_ADPCM_G726LE, 3, 0, 120, false},
        {"IMA", 1024, {"-c:a", "adpcm_ima_wav", "-block_size", "128", "-f", "data"}, "sound.ima128",
         AV_CODEC_ID_ADPCM_IMA_WAV, 4, 128, 128, true},
    };
    r->st.audio_rate = 8000;
    for (const Format &f : formats) {
        SCOPED_TRACE(f.name);
        Recorder got;
        qel_live_set_av_cb(m_s, Recorder::Av, &got);
        const std::vector<uint8_t> coded = audiotest::ffEncode(f.args, f.file);
        ASSERT_GE(coded.size(), size_t(f.packet) * 8);
        prepare(kLiveAudioSlot, f.kind);
        std::vector<int16_t> want;
        audiotest::FfAudio ff(f.id, f.bits, f.align);
        vrk_codec *own = vrk_codec_new(uint32_t(f.kind));
        ASSERT_NE(own, nullptr);
        for (int i = 0; i < 8; ++i) {
            const uint8_t *p = coded.data() + size_t(i) * size_t(f.packet);
            if (f.ffmpegExact) {
                ASSERT_TRUE(ff.decode(p, size_t(f.packet), want));
            } else {
                qel_audio a{};
                ASSERT_EQ(vrk_codec_decode(f.packet, p, own, 0), 0);
                ASSERT_EQ(vrk_codec_get_audio(own, &a), 0);
                want.insert(want.end(), a.samples, a.samples + a.length / 2);
            }
            ASSERT_TRUE(queue(kLiveAudioSlot, 1000 + 40 * i, false,
                              std::vector<uint8_t>(p, p + f.packet), 0, 0, 3));
        }
        start(kLiveAudioSlot);
        ASSERT_TRUE(got.waitCount(8));
        std::vector<int16_t> pcm;
        for (const Delivery &d : got.all()) {
            EXPECT_EQ(d.channel, 3);
            EXPECT_FALSE(d.picture);
            EXPECT_FALSE(d.info);
            EXPECT_EQ(d.sampleRate, 8000);
            pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.end());
        }
        EXPECT_EQ(pcm, want);
        vrk_codec_delete(own);
        qel_live_stop_channels(r);
    }
}

// 32 channel workers decoding while the host changes the channel mask, the
// blinds and their type (ThreadSanitizer watches).
TEST_F(DvrLiveChannels, ThirtyTwoWorkersWhileTheHostChangesMasksAndBlinds)
{
    const Stream s = encode(11, 9, 3, 3);  // 176 x 144: the workers, not the decoder, are tested here
    qel_live_set_buffering(m_s, 0);
    std::atomic<int> calls{0};
    std::atomic<int> perChannel[32] = {};
    rec.onCall = [&](int channel) {
        ++perChannel[channel];
        // A callback may switch its own blind off.
        if (++calls % 7 == 0)
            qel_live_set_blind(m_s, channel, 0);
    };
    for (int c = 0; c < 32; ++c) {
        prepare(c, 3);
        start(c);
    }
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 400 && !done; ++i) {
            qel_live_set_blind(m_s, i % 32, i % 3 != 0);
            qel_live_set_blind_type(m_s, 50 + i % 50, i % 8);
            qel_live_show(m_s, i % 5 ? 0xFFFFFFFFu : 0x0F0F0F0Fu);
            qel_live_set_still_shot_ch(m_s, i % 2, i % 32);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    auto drained = [&] {
        for (int i = 0; i < 2000; ++i) {
            bool empty = true;
            for (int c = 0; c < 32; ++c)
                empty = empty && queued(c) == 0;
            if (empty)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    bool queuedAll = true;
    for (int round = 0; round < 2; ++round)
        for (int c = 0; c < 32; ++c)
            for (size_t f = 0; f < s.frames.size(); ++f)
                queuedAll = queue(c, 1000 * round + int(f) * 100, s.keys[f], s.frames[f]) && queuedAll;
    const bool empty = drained();
    done = true;
    host.join();
    ASSERT_TRUE(queuedAll);
    ASSERT_TRUE(empty);
    EXPECT_GT(calls.load(), 0);
    // After the churn every worker still delivers its next key frame.
    qel_live_show(m_s, 0xFFFFFFFFu);
    int before[32];
    for (int c = 0; c < 32; ++c) {
        before[c] = perChannel[c];
        ASSERT_TRUE(queue(c, 5000, true, s.frames[0]));
    }
    ASSERT_TRUE(drained());
    // Real time: 32 decodes wait for each other on the decoder's one lock.
    for (int c = 0; c < 32; ++c)
        for (int i = 0; i < 1000 && perChannel[c] == before[c]; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int c = 0; c < 32; ++c)
        EXPECT_GT(perChannel[c].load(), before[c]) << c;
    EXPECT_EQ(qel_live_stop(m_s), 0);
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(r->st.channels[c].worker, nullptr);
}

namespace {

// Session events as the host's callback sees them.
struct SessionEvents {
    static int Cb(void *user, int event, int64_t value)
    {
        auto *self = static_cast<SessionEvents *>(user);
        std::lock_guard<std::mutex> lock(self->lock);
        self->all.emplace_back(event, value);
        return 0;
    }
    std::vector<int64_t> values(int event)
    {
        std::lock_guard<std::mutex> held(lock);
        std::vector<int64_t> out;
        for (const auto &e : all)
            if (e.first == event)
                out.push_back(e.second);
        return out;
    }
    std::mutex lock;
    std::vector<std::pair<int, int64_t>> all;
};

// Counts the library's pauses of one millisecond (the per-frame sleeps).
class CountingClock : public DlScaledClock {
public:
    using DlScaledClock::DlScaledClock;
    std::chrono::microseconds realPause(int64_t ms) override
    {
        if (ms == 1)
            ++oneMs;
        return DlScaledClock::realPause(ms);
    }
    std::atomic<int> oneMs{0};
};

} // namespace

// A DVR that sends faster than the worker takes frames: the queue never
// holds more than its bound, what it drops ends at a key frame, and the host
// hears of the drops with their count.
TEST_F(DvrLiveChannels, AFullQueueDropsToTheNextKeyFrame)
{
    SessionEvents events;
    qel_set_cb(m_s, SessionEvents::Cb, &events);
    prepare(0, 2);  // no worker runs: nothing is taken
    const int frames = 3 * kLiveQueueFrames;
    int accepted = 0, most = 0;
    for (int i = 0; i < frames; ++i) {
        accepted += queue(0, 1000 + i, i % 25 == 0, bytes(100, uint8_t(i))) ? 1 : 0;
        most = std::max(most, queued(0));
    }
    EXPECT_LE(most, kLiveQueueFrames);
    qel_live_slot &slot = r->st.channels[0];
    {
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        ASSERT_NE(slot.head, nullptr);
        EXPECT_EQ(slot.head->key, 1) << "a queue emptied for lack of room starts again at a key frame";
        int32_t time = slot.head->time;
        for (qel_live_entry *e = slot.head->next; e; e = e->next)
            EXPECT_EQ(e->time, ++time) << "no gap after the restart";
    }
    const uint32_t dropped = r->st.dropped;
    EXPECT_EQ(int(dropped), frames - queued(0));
    EXPECT_EQ(slot.dropped.load(), dropped);
    EXPECT_LT(accepted, frames);
    const std::vector<int64_t> told = events.values(QEL_EV_LIVE_DROPPED);
    ASSERT_FALSE(told.empty());
    EXPECT_LE(told.size(), size_t(frames / kLiveQueueFrames));
    EXPECT_LE(told.back(), int64_t(dropped));
    EXPECT_GT(told.back(), 0);
    qel_live_clear_queue(slot);
    EXPECT_EQ(r->st.queued_bytes.load(), 0);
}

// Large frames on many cameras: the session's queues hold no more bytes
// than its bound, and every byte is given back when the queues empty.
TEST_F(DvrLiveChannels, TheSessionsQueuedBytesAreBounded)
{
    const std::vector<uint8_t> big = bytes(1 << 20, 3);
    for (int c = 0; c < 8; ++c)
        prepare(c, 2);
    int64_t most = 0;
    for (int i = 0; i < 40; ++i)
        for (int c = 0; c < 8; ++c) {
            queue(c, 1000 + i, true, big);
            most = std::max<int64_t>(most, r->st.queued_bytes.load());
        }
    EXPECT_LE(most, kLiveQueueBytes);
    EXPECT_GT(r->st.dropped.load(), 0u);
    int64_t held = 0;
    for (int c = 0; c < 8; ++c) {
        qel_live_slot &slot = r->st.channels[c];
        std::lock_guard<std::mutex> lock(slot.worker->lock);
        for (qel_live_entry *e = slot.head; e; e = e->next)
            held += e->capacity;
    }
    EXPECT_EQ(held, r->st.queued_bytes.load());
    for (int c = 0; c < 8; ++c)
        qel_live_clear_queue(r->st.channels[c]);
    EXPECT_EQ(r->st.queued_bytes.load(), 0);
}

// A worker far behind the DVR's clock catches up by skipping: it does not
// sleep a millisecond per late frame.
TEST_F(DvrLiveChannels, ALateWorkerDoesNotSleepPerFrame)
{
    CountingClock counting(10, 1766145600000LL);
    dl_set_clock(&counting);
    qel_live_set_dec_mode(m_s, 1);
    prepare(0, 2);
    setBase(10000, 5000);
    const int frames = 200;
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(queue(0, 10000, i % 10 == 0, bytes(4, uint8_t(i))));
    start(0);
    const bool drained = AwaitState([&] { return queued(0) == 0; });
    EXPECT_EQ(qel_live_stop(m_s), 0);
    dl_set_clock(&m_clock.clock());
    ASSERT_TRUE(drained);
    EXPECT_LT(counting.oneMs.load(), frames / 10);
}
