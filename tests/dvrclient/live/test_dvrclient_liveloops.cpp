// The live main worker's loops: the frame readers on bytes in a fixed
// session (hostile frames included), the frame-skip control, and the
// 0x5AA5, DVRS and 0x55AA loops against the DVR simulator.
#include "audio_oracle.h"
#include "dvr_peer.h"
#include "dvr_test_util.h"
#include "h264_oracle.h"
#include "h264_subset_encoder.h"

#include <qel_live.h>
#include <vrk_codec.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace qelint;

using namespace dvrtest;

namespace {

// The session handle is the address of the library's own record, so a cast is enough to reach its
// state. The tests use it to set fields before a start and to look at tables and slots that the
// public calls do not return.
qel_live_record *rec(qel_session s) { return reinterpret_cast<qel_live_record *>(s); }

// Appends the high byte first: 0x0320 gives 00 00 03 20. The bodies for the 0x5AA5 reader are
// built from this, those for the 0x55AA reader from le32 and le16.
void be32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void le32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Takes 32 bits but keeps the low 16, so channel 65535 goes out as FF FF.
void le16(std::vector<uint8_t> &out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// One delivered event, with the text copied. For kinds 3 (text-in) and 4 (loss) the index is the
// camera number.
struct Text {
    int kind, index;
    std::string text;
};

// Collects events from a callback that may run on a worker's thread while the test waits. The lock
// guards the list and the condition wakes waitFor on each arrival. The log has to outlive the
// session that holds its address.
struct EventLog {
    std::mutex lock;
    std::condition_variable cond;
    std::vector<Text> all;
    static int Cb(void *user, const qel_time_stamp *, int kind, int index, const char *text)
    {
        auto *self = static_cast<EventLog *>(user);
        std::lock_guard<std::mutex> g(self->lock);
        // A null text is stored as an empty string, since building a std::string from a null
        // pointer is undefined.
        self->all.push_back({kind, index, text ? text : ""});
        self->cond.notify_all();
        return 0;
    }
    std::vector<Text> of(int kind)
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<Text> out;
        for (const Text &t : all)
            if (t.kind == kind)
                out.push_back(t);
        return out;
    }
    // Waits until the log holds at least n events of the kind and returns false on a timeout. The
    // count covers everything since the log was made, not just what arrives after the call, so a
    // second wait must ask for the total: two texts are waitFor(3, 2), even if one is there
    // already.
    bool waitFor(int kind, size_t n, int ms = 10000)
    {
        std::unique_lock<std::mutex> g(lock);
        return cond.wait_for(g, std::chrono::milliseconds(ms), [&] {
            size_t k = 0;
            for (const Text &t : all)
                k += t.kind == kind;
            return k >= n;
        });
    }
};

// One call of the audio/video callback with its data copied out, so that it can be compared long
// after the callback has returned. The flags tell which of the pointers were set; a sound delivery
// has no frame information, and then fi stays zero and payload empty.
struct Delivery {
    int channel;
    bool picture;
    bool info;
    qel_frame_info fi;
    std::vector<uint8_t> payload;
    std::vector<int16_t> pcm;
};

// The counterpart of EventLog for frames and sound. The tests poll video() and pcmSamples() until
// enough has come, then work on a snapshot from copy().
struct AvLog {
    std::mutex lock;
    std::condition_variable cond;
    std::vector<Delivery> all;
    static int Cb(void *user, int channel, const qel_time_stamp *, const qel_picture *picture,
                  const qel_frame_info *info, const qel_audio *audio)
    {
        auto *self = static_cast<AvLog *>(user);
        Delivery d{channel, picture != nullptr, info != nullptr, {}, {}, {}};
        if (info) {
            d.fi = *info;
            d.payload.assign(info->payload, info->payload + info->length);
        }
        // The audio length is in bytes and the samples have 16 bits, hence the half: 640 bytes are
        // 320 samples.
        if (audio)
            d.pcm.assign(audio->samples, audio->samples + audio->length / 2);
        // The lock is taken after the payload and sound have been copied, so a large frame does
        // not hold up a test that is reading the counters.
        std::lock_guard<std::mutex> g(self->lock);
        self->all.push_back(std::move(d));
        self->cond.notify_all();
        return 0;
    }
    // Counts deliveries with frame information, whether or not they carry a decoded picture. In
    // decode mode 1 the frames come without pictures and still count.
    size_t video()
    {
        std::lock_guard<std::mutex> g(lock);
        size_t n = 0;
        for (const Delivery &d : all)
            n += d.info;
        return n;
    }
    // Counts samples and not deliveries, so a wait does not depend on how the DVR cuts the sound
    // into packets.
    size_t pcmSamples()
    {
        std::lock_guard<std::mutex> g(lock);
        size_t n = 0;
        for (const Delivery &d : all)
            n += d.pcm.size();
        return n;
    }
    std::vector<Delivery> copy()
    {
        std::lock_guard<std::mutex> g(lock);
        return all;
    }
};

// A stopped session whose slots have worker objects that are never started:
// what the readers queue stays there to be looked at.
class DvrLiveFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriteSettings());
        ASSERT_EQ(qel_init(), 0);
        m_s = qel_live_new(1, 0);
        ASSERT_NE(m_s, nullptr);
        r = rec(m_s);
        // The connection belongs to the record; ra is a shortcut to it. The tests switch byte
        // order, DVRS mode and NTSC through it.
        ra = r->head.connection;
        // Cameras 0 to 3 exist. The tests take camera 4 as the first number out of range, so
        // changing this count changes what they prove.
        ra->cameras = 4;
        ra->audios = 2;
        ra->big_endian = 1;
        // The four camera slots and the audio slot get worker objects, the other slots none.
        // Nothing here frees them one by one: TearDown deletes just the session.
        for (int i = 0; i < 4; ++i)
            r->st.channels[i].worker = vrk_thread_new(1);
        r->st.channels[kLiveAudioSlot].worker = vrk_thread_new(1);
        // Each entry differs from its neighbours, so a size shows which index was read: index 3
        // gives 103 x 203. The rates work the same way, with entry 25 holding 25000.
        for (int i = 0; i < 64; ++i) {
            r->st.widths[i] = 100 + i;
            r->st.heights[i] = 200 + i;
        }
        for (int i = 0; i < 60; ++i)
            r->st.fps_table[i] = 1000 * i;
        // The first video form carries a time but no date. The queued entry takes its date from
        // here, and a status frame replaces it.
        r->st.current_date = 20261219;
        qel_live_set_event_cb(m_s, &EventLog::Cb, &events);
    }
    // Takes down in the reverse order of SetUp: the session goes before the library is closed.
    void TearDown() override
    {
        qel_live_delete(m_s);
        qel_exit();
    }
    // Copies the entry structs in queue order. It walks the list without a lock, which works
    // because the slots' workers are never started and the readers run on the test's own thread.
    // Payloads are read with payloadOf from the live entry.
    std::vector<qel_live_entry> queued(int slot)
    {
        std::vector<qel_live_entry> out;
        for (qel_live_entry *e = r->st.channels[slot].head; e; e = e->next)
            out.push_back(*e);
        return out;
    }
    // Walks i links from the head. Past the end of the queue it returns an empty vector, so a
    // missing entry fails the comparison with a non-empty payload and does not crash the test.
    std::vector<uint8_t> payloadOf(int slot, size_t i)
    {
        qel_live_entry *e = r->st.channels[slot].head;
        for (size_t k = 0; e && k < i; ++k)
            e = e->next;
        return e ? std::vector<uint8_t>(e->payload(), e->payload() + e->length) : std::vector<uint8_t>{};
    }
    // Adds up all slots, the audio slot too. A total of 0 therefore shows that a dropped frame did
    // not land in some other slot either.
    int total()
    {
        int n = 0;
        for (int i = 0; i < kLiveSlots; ++i)
            n += r->st.channels[i].count;
        return n;
    }
    // Gives each row of a table empty queues, so that index 0 is the row's own frame.
    void clear()
    {
        for (int i = 0; i < kLiveSlots; ++i)
            qel_live_clear_queue(r->st.channels[i]);
    }
    // Body of a first-form video frame (time, key, resolution, rate, extra).
    static std::vector<uint8_t> first(uint32_t time, int key, int res, int rate, int extra,
                                      const std::vector<uint8_t> &payload)
    {
        // The head takes 8 bytes: four of time, then key, resolution index, rate index and extra.
        // With the usual payload of 5 bytes the body is 13 bytes long, the length that the tests
        // pass along.
        std::vector<uint8_t> b;
        be32(b, time);
        b.push_back(uint8_t(key));
        b.push_back(uint8_t(res));
        b.push_back(uint8_t(rate));
        b.push_back(uint8_t(extra));
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    }
    static std::vector<uint8_t> second(uint32_t time, int w, int h, int key, int fps, int codec, int permission,
                                       const std::vector<uint8_t> &payload)
    {
        // The head takes 16 bytes, against 8 in the first form, and carries the width and height
        // themselves: 704 goes out as 02 C0. A body of 15 bytes is therefore one short of the
        // head.
        std::vector<uint8_t> b;
        be32(b, time);
        b.push_back(uint8_t(w >> 8));
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(h >> 8));
        b.push_back(uint8_t(h));
        b.push_back(uint8_t(key));
        b.push_back(uint8_t(fps));
        b.push_back(7);
        b.push_back(uint8_t(codec));
        b.push_back(uint8_t(permission));
        b.insert(b.end(), 3, 0);
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    }
    // A DVRS video frame of `payload` (size field `size` unless -1).
    static std::vector<uint8_t> dvrs(int camera, bool key, int wMbs, int hMbs, int code, int zone,
                                     const std::vector<uint8_t> &payload, int size = -1)
    {
        // The head is 124 bytes long and starts out as zeros, so fields not set below read 0. The
        // frame of 123 bytes among the bad ones is one byte short of it.
        std::vector<uint8_t> f(124, 0);
        memcpy(f.data(), "DVRS PACKET1.0", 14);
        // The total length is the true one even when `size` lies, so a frame can contradict
        // itself: its outer length fits the buffer while its payload size does not.
        const uint32_t total = uint32_t(124 + payload.size());
        const uint32_t n = size < 0 ? uint32_t(payload.size()) : uint32_t(size);
        for (int b = 0; b < 4; ++b) {
            f[16 + b] = uint8_t(total >> (8 * b));
            f[20 + b] = uint8_t(2u >> (8 * b));
            f[24 + b] = uint8_t(0x1306u >> (8 * b));
        }
        f[60] = uint8_t(n);
        f[61] = uint8_t(n >> 8);
        // The payload size has 20 bits: the low 16 in bytes 60 and 61, the top four in the low
        // half of this byte. Bit 0x40 is set for frames that are not key frames, so a size may not
        // spill over the mask. The largest size, 0xFFFFF, gives FF FF 0F.
        f[62] = uint8_t(((n >> 16) & 0x0F) | (key ? 0 : 0x40));
        // The camera is stored in five bits with 16 added: camera 2 becomes 18 and camera 4
        // becomes 20. The values 15 and 0 stand for cameras -1 and -16, which is how the tests
        // make a negative number after the reader's subtraction.
        f[63] = uint8_t((camera + 16) & 0x1F);
        f[64] = uint8_t(hMbs);
        f[65] = uint8_t(wMbs);
        // The resolution code sits in the high half of the byte, so code 9 is 0x90.
        f[67] = uint8_t(code << 4);
        // The fraction of the second in microseconds, low byte first. It makes up the last 250 ms
        // of the time that DvrsFrames expects.
        const uint32_t us = 250000;
        for (int b = 0; b < 4; ++b)
            f[84 + b] = uint8_t(us >> (8 * b));
        // Day, month and two-digit year, in that order: 19, 12 and 26 are the date 20261219.
        f[108] = 19;
        f[109] = 12;
        f[110] = 26;
        f[111] = 5;   // second
        f[112] = 30;  // minute
        f[113] = 14;  // hour
        f[118] = uint8_t(zone);
        f.insert(f.end(), payload.begin(), payload.end());
        return f;
    }

    // The three pointers lead into one session, r being the same address as m_s. They are not
    // owned separately and end with the session in TearDown.
    qel_session m_s = nullptr;
    qel_live_record *r = nullptr;
    vrk_ra *ra = nullptr;
    EventLog events;
};

} // namespace

// Both video forms take sizes, rates and kinds as the forms say; indexes
// past the tables read 0; a camera waits for its key frame, and one not
// selected or in loss waits again.
TEST_F(DvrLiveFrames, VideoFormsAndKeyFrameWaits)
{
    const std::vector<uint8_t> pay{1, 2, 3, 4, 5};
    // Camera 0 waits for a key frame: a delta frame is dropped.
    EXPECT_EQ(qel_live_be_frame(r, 0x0320, first(1000, 0, 3, 25, 9, pay).data(), 13), 0);
    EXPECT_EQ(total(), 0);
    // The low five bits of the command are the camera, so 0x0320 is camera 0 and 0x033F camera 31.
    // The reader returns 0 for a frame it drops as well as for one it queues; the queues tell the
    // difference.
    EXPECT_EQ(qel_live_be_frame(r, 0x0320, first(1040, 1, 3, 25, 9, pay).data(), 13), 0);
    // A delta frame like the first one, but now accepted, because the key frame at 1040 ended the
    // camera's wait.
    EXPECT_EQ(qel_live_be_frame(r, 0x0320, first(1080, 0, 200, 99, 9, pay).data(), 13), 0);
    auto q = queued(0);
    ASSERT_EQ(q.size(), 2u);
    // The first entry has the key frame's time, 1040: the delta frame at 1000 left nothing behind.
    EXPECT_EQ(q[0].time, 1040);
    EXPECT_EQ(q[0].key, 1);
    EXPECT_EQ(q[0].width, 103);
    EXPECT_EQ(q[0].height, 203);
    EXPECT_EQ(q[0].fps1000, 25000);
    EXPECT_EQ(q[0].extra, 9);
    EXPECT_EQ(q[0].date, 20261219);
    EXPECT_EQ(payloadOf(0, 0), pay);
    // Index 200 and rate 99 lie past the tables of 64 and 60 entries.
    EXPECT_EQ(q[1].width, 0);
    EXPECT_EQ(q[1].height, 0);
    EXPECT_EQ(q[1].fps1000, 0);
    // Entries are numbered in the order of queueing, one apart for neighbours in this slot.
    EXPECT_EQ(q[1].seq, q[0].seq + 1);

    // The second form: its own sizes; its codec code sets the slot's kind.
    struct Row {
        int codec, kind;
    };
    // Codec codes 1 and 2 both give kind 2, code 4 gives kind 4, and the codes 3 and 0 give kind
    // 0. Such a frame is queued all the same.
    const Row rows[] = {{1, 2}, {2, 2}, {4, 4}, {3, 0}, {0, 0}};
    for (const Row &row : rows) {
        clear();
        // Puts the slot back to waiting, so each row starts alike and its key frame has to end the
        // wait.
        r->st.channels[1].wait_key = 1;
        const auto b = second(2000, 704, 576, 1, 30, row.codec, 1, pay);
        EXPECT_EQ(qel_live_be_frame(r, 0x0381, b.data(), uint32_t(b.size())), 0);
        q = queued(1);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].width, 704);
        EXPECT_EQ(q[0].height, 576);
        EXPECT_EQ(q[0].fps1000, 30000);
        EXPECT_EQ(r->st.channels[1].kind.load(), row.kind) << row.codec;
        EXPECT_EQ(r->st.channels[1].skip_permission.load(), 1);
        EXPECT_EQ(payloadOf(1, 0), pay);
    }

    // Deselected: the camera waits for a key frame again.
    clear();
    // Clears bit 0, camera 0. The mask is written straight into the state, without a call that
    // could do more. The delta frame at 3040 comes when the camera is selected again and is still
    // dropped: the wait outlasts the gap and ends with a key frame.
    r->st.channel_mask = 0xFFFFFFFEu;
    EXPECT_EQ(qel_live_be_frame(r, 0x0320, first(3000, 0, 1, 1, 0, pay).data(), 13), 0);
    r->st.channel_mask = 0xFFFFFFFFu;
    EXPECT_EQ(qel_live_be_frame(r, 0x0320, first(3040, 0, 1, 1, 0, pay).data(), 13), 0);
    EXPECT_EQ(total(), 0);
    // Video loss (and kinds 6, 7): dropped even when key.
    for (int kind : {kMaskVideoLoss, kMaskKind6, kMaskKind7}) {
        // Bit 0 is camera 0. One mask is set at a time and cleared after its frame, so each kind
        // has to cause the drop by itself.
        r->st.masks[kind] = 1;
        EXPECT_EQ(qel_live_be_frame(r, 0x0320, first(3080, 1, 1, 1, 0, pay).data(), 13), 0);
        EXPECT_EQ(total(), 0);
        r->st.masks[kind] = 0;
    }
    // The same kind of frame goes through once the masks are clear, which shows that the masks
    // caused the drops above.
    EXPECT_EQ(qel_live_be_frame(r, 0x0320, first(3120, 1, 1, 1, 0, pay).data(), 13), 0);
    EXPECT_EQ(total(), 1);
}

// A status entering video loss empties the camera's queue and makes it
// wait; the status forms by length; text-in and sound.
TEST_F(DvrLiveFrames, StatusTextInAndSound)
{
    const std::vector<uint8_t> pay(20, 7);
    for (int n = 0; n < 2; ++n)
        ASSERT_EQ(qel_live_be_frame(r, 0x0320 + n, first(1000, 1, 0, 0, 0, pay).data(), 28), 0);
    ASSERT_EQ(total(), 2);
    // Builds a status body: date, time, loss, sensor and motion, then filler. Each filler word
    // holds its own index, word 8 the value 8, so a mask read from it shows which word it came
    // from. A length such as 31 is reached by filling up to 32 bytes and cutting.
    auto status = [](uint32_t loss, uint32_t sensor, uint32_t motion, size_t length, bool fill = true) {
        std::vector<uint8_t> b;
        be32(b, 20261220);
        be32(b, 5000);
        be32(b, loss);
        be32(b, sensor);
        be32(b, motion);
        for (uint32_t w = 5; b.size() < length; ++w)
            be32(b, fill ? w : 0);
        b.resize(length);
        return b;
    };
    // Loss mask 0x2 is camera 1. Its entry is thrown away, while camera 0 keeps its own. The
    // filler is zero here so that no other mask is set.
    auto s1 = status(0x2, 0, 0, 32, false);
    EXPECT_EQ(qel_live_be_frame(r, 0x0305, s1.data(), 32), 0);
    EXPECT_EQ(r->st.channels[1].count, 0);
    EXPECT_EQ(r->st.channels[0].count, 1);
    EXPECT_EQ(r->st.channels[1].wait_key.load(), 1);
    // The first word of a status is a date and becomes the session's current date, the one given
    // to first-form frames.
    EXPECT_EQ(r->st.current_date, 20261220);
    // Under 32 bytes: not read.
    const int before = r->st.status_count;
    auto s2 = status(0, 0, 0, 31);
    EXPECT_EQ(qel_live_be_frame(r, 0x0305, s2.data(), 31), -1);
    EXPECT_EQ(r->st.status_count, before);
    EXPECT_EQ(r->st.masks[kMaskVideoLoss].load(), 0x2u);

    // The forms by length: words 5, 6, 7 ... follow the first five.
    struct Form {
        size_t length;
        uint32_t alarm, kind5b, kind20, kind21;
    };
    // A body of 32 bytes ends with word 7, so the alarm mask is 0; 36 bytes add word 8, the alarm.
    // Word 10 needs 44 bytes. With 56 bytes, words 11 and 12 supply kinds 20 and 21; in the
    // shorter forms these two repeat the sensor and motion masks, 0x10 and 0x20.
    const Form forms[] = {
        {32, 0, 0, 0x10, 0x20},  {36, 8, 0, 0x10, 0x20},  {40, 8, 0, 0x10, 0x20},
        {44, 8, 10, 0x10, 0x20}, {56, 8, 10, 11, 12}, {88, 8, 10, 11, 12},
    };
    for (const Form &f : forms) {
        SCOPED_TRACE(f.length);
        // Cleared for each row, since a mask that a form does not carry could otherwise keep the
        // value of the row before.
        for (auto &m : r->st.masks)
            m = 0;
        auto b = status(0, 0x10, 0x20, f.length);
        EXPECT_EQ(qel_live_be_frame(r, 0x0305, b.data(), uint32_t(f.length)), 0);
        EXPECT_EQ(r->st.masks[kMaskAlarm].load(), f.alarm);
        EXPECT_EQ(r->st.masks[kMaskKind5b].load(), f.kind5b);
        EXPECT_EQ(r->st.masks[kMaskKind20].load(), f.kind20);
        EXPECT_EQ(r->st.masks[kMaskKind21].load(), f.kind21);
    }

    // The wait before the next status request.
    struct Pace {
        int64_t now, previous;
        int wait;
    };
    // The period is 0.04 s. The waits fit 40 ms less 5 ms less the time already gone: 35 at once,
    // 25 after 10 ms, and 0 rather than a negative value after 40 ms. A clock that went backwards,
    // 900 after 1000, gives the full 35.
    const Pace paces[] = {{1000, 1000, 35}, {1010, 1000, 25}, {1040, 1000, 0}, {900, 1000, 35}};
    for (const Pace &p : paces)
        EXPECT_EQ(qel_live_status_wait(p.now, p.previous, 0.04), p.wait) << p.now;

    // Text-in: kind 3 of its camera; the text ends with the body.
    std::vector<uint8_t> t;
    // Eight bytes of head, with the time first, then the text without a terminator: 12 bytes in
    // all. The same body serves as a sound frame further down.
    be32(t, 7000);
    be32(t, 0);
    for (char c : std::string("Door"))
        t.push_back(uint8_t(c));
    EXPECT_EQ(qel_live_be_frame(r, 0x0342, t.data(), uint32_t(t.size())), 0);
    EXPECT_EQ(qel_live_be_frame(r, 0x0344, t.data(), uint32_t(t.size())), 0);  // camera 4 of 4
    // With the head alone there is no text to deliver. The result is 0, but no event follows, so
    // one text in all is expected.
    EXPECT_EQ(qel_live_be_frame(r, 0x0342, t.data(), 8), 0);
    const auto texts = events.of(3);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].index, 2);
    EXPECT_EQ(texts[0].text, "Door");
    // Sound of channel 1 into the audio slot with its channel.
    EXPECT_EQ(qel_live_be_frame(r, 0x0361, t.data(), uint32_t(t.size())), 0);
    // Channel 4 lies past the fixture's two audio channels and is left out of the queue, again
    // with the result 0.
    EXPECT_EQ(qel_live_be_frame(r, 0x0364, t.data(), uint32_t(t.size())), 0);
    const auto a = queued(kLiveAudioSlot);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].channel, 1);
    // The 12 bytes less the head of 8 leave 4 bytes of sound.
    EXPECT_EQ(a[0].length, 4);
    EXPECT_EQ(a[0].time, 7000);
}

// Camera information in both forms, and answers shorter than the forms.
TEST_F(DvrLiveFrames, CameraInformation)
{
    // Lays out the second form: four words of 16 bytes, 60 rates of 4 bytes, then 128 sizes of 2
    // bytes, so 16 + 240 + 256 = 512 bytes. The sizes start at byte 256.
    std::vector<uint8_t> second;
    be32(second, 1);
    be32(second, 1);
    be32(second, 0x40000000u);
    be32(second, 8000);
    for (int i = 0; i < 60; ++i)
        be32(second, uint32_t(i * 500));
    // The first 64 values are the widths, 600 to 663, and the next 64 the heights, 664 to 727,
    // high byte first.
    for (int i = 0; i < 128; ++i) {
        second.push_back(uint8_t((600 + i) >> 8));
        second.push_back(uint8_t(600 + i));
    }
    ASSERT_EQ(second.size(), 512u);
    qel_live_camera_info(r, 0x0306, second.data(), 512);
    EXPECT_EQ(r->st.audio_flags.load(), 0x40000000u);
    EXPECT_EQ(r->st.fps_table[59], 59 * 500);
    EXPECT_EQ(r->st.widths[63], 663);
    EXPECT_EQ(r->st.heights[0], 664);
    EXPECT_EQ(r->st.heights[63], 727);
    // Cut at 300 bytes: widths 0..21 only.
    qel_live_camera_info(r, 0x0306, second.data(), 300);
    // Of the 300 bytes, 44 lie behind byte 256, which makes 22 widths. The entries after the cut
    // read 0 and do not keep the sizes of the full answer before, where entry 22 was 622.
    EXPECT_EQ(r->st.widths[21], 621);
    EXPECT_EQ(r->st.widths[22], 0);
    EXPECT_EQ(r->st.heights[0], 0);
    // The first form: eight words of widths, eight of heights.
    std::vector<uint8_t> firstForm(second.begin(), second.begin() + 256);
    // The first form shares the first 256 bytes but has 32-bit sizes, eight of each: 800 to 807
    // are the widths, 808 to 815 the heights. The body is 320 bytes long.
    for (int i = 0; i < 16; ++i)
        be32(firstForm, uint32_t(800 + i));
    qel_live_camera_info(r, 0x0300, firstForm.data(), uint32_t(firstForm.size()));
    EXPECT_EQ(r->st.widths[7], 807);
    EXPECT_EQ(r->st.heights[0], 808);
    EXPECT_EQ(r->st.heights[7], 815);
    // Entry 8 held 608 from the call before. It has to be 0 now, as the first form fills eight
    // entries.
    EXPECT_EQ(r->st.widths[8], 0);
    EXPECT_EQ(r->st.heights[63], 0);
    // Four bytes hold the first word alone. It is taken, and the audio rate, which is the fourth
    // word, falls back to 0.
    qel_live_camera_info(r, 0x0300, firstForm.data(), 4);
    EXPECT_EQ(r->st.video_kind, 1);
    EXPECT_EQ(r->st.audio_rate.load(), 0);
}

// DVRS frames: time zones, sizes, the built-in header in front of key
// frames, and frames that lie about themselves.
TEST_F(DvrLiveFrames, DvrsFrames)
{
    ra->big_endian = 0;
    ra->dvrs = 1;
    ra->ntsc = 0;
    const std::vector<uint8_t> pay{9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // The header's clock, 14:30:05 and 250 ms, as milliseconds of the day: 52205250.
    const int32_t dayMs = (14 * 3600 + 30 * 60 + 5) * 1000 + 250;
    struct Zone {
        int index;
        int32_t time;
    };
    // Zone 30 adds nothing, zone 0 takes off 12 hours and zone 84 adds 13. Indexes 85 and 255 lie
    // past the table and add nothing. The sum is neither wrapped nor carried: zone 84 gives
    // 99005250, more than a day's 86400000, and the date stays the same.
    const Zone zones[] = {{30, dayMs}, {0, dayMs - 43200 * 1000}, {85, dayMs}, {84, dayMs + 46800 * 1000}, {255, dayMs}};
    for (const Zone &z : zones) {
        clear();
        const auto f = dvrs(2, false, 10, 10, 9, z.index, pay);
        EXPECT_EQ(qel_live_dvrs_frame(r, f.data(), uint32_t(f.size())), 0);
        const auto q = queued(2);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].time, z.time) << z.index;
        EXPECT_EQ(q[0].date, 20261219);
        // The size comes from the resolution code, 9 under PAL, and not from the macroblock
        // counts, which say 10 x 10 here.
        EXPECT_EQ(q[0].width, 704);
        EXPECT_EQ(q[0].height, 576);
        EXPECT_EQ(q[0].key, 0);
        EXPECT_EQ(payloadOf(2, 0), pay);
    }
    // Resolution codes (PAL, then NTSC).
    struct Res {
        int code, ntsc, w, h;
    };
    // NTSC lowers the height: code 1 gives 704 x 288 under PAL and 704 x 240 under NTSC. A code
    // without a size, such as 5, gives 0 x 0, and the frame is queued nevertheless.
    const Res res[] = {{1, 0, 704, 288}, {2, 0, 352, 288}, {9, 1, 704, 480}, {1, 1, 704, 240}, {5, 0, 0, 0}};
    for (const Res &x : res) {
        clear();
        ra->ntsc = x.ntsc;
        const auto f = dvrs(0, false, 10, 10, x.code, 30, pay);
        EXPECT_EQ(qel_live_dvrs_frame(r, f.data(), uint32_t(f.size())), 0);
        const auto q = queued(0);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].width, x.w) << x.code;
        EXPECT_EQ(q[0].height, x.h) << x.code;
    }
    // Key frames of 44 x 36 macroblocks get the stored header in front;
    // other sizes and delta frames go as they came.
    const uint8_t *header = nullptr;
    int headerLength = 0;
    // The library hands out a pointer to its own header bytes; the test copies them and does not
    // free them.
    ASSERT_EQ(vrk_codec_get_header(44, 36, &header, &headerLength), 0);
    clear();
    auto f = dvrs(1, true, 44, 36, 9, 30, pay);
    EXPECT_EQ(qel_live_dvrs_frame(r, f.data(), uint32_t(f.size())), 0);
    // The expected payload is the 22 bytes of the header followed by the 10 bytes of the frame, so
    // the queued length is greater than the size field.
    std::vector<uint8_t> want(header, header + headerLength);
    want.insert(want.end(), pay.begin(), pay.end());
    EXPECT_EQ(payloadOf(1, 0), want);
    EXPECT_EQ(headerLength, 22);
    // The queue is not cleared between these three frames; they stay in slot 1 as entries 0, 1 and
    // 2.
    f = dvrs(1, true, 10, 10, 9, 30, pay);
    EXPECT_EQ(qel_live_dvrs_frame(r, f.data(), uint32_t(f.size())), 0);
    EXPECT_EQ(payloadOf(1, 1), pay);
    f = dvrs(1, false, 44, 36, 9, 30, pay);
    EXPECT_EQ(qel_live_dvrs_frame(r, f.data(), uint32_t(f.size())), 0);
    EXPECT_EQ(payloadOf(1, 2), pay);

    // Frames to drop: each in a buffer of exactly its size (ASan watches).
    struct Bad {
        const char *name;
        std::vector<uint8_t> frame;
    };
    std::vector<uint8_t> cut = dvrs(0, true, 44, 36, 9, 30, {});
    // One byte less than the head, so the fields that are present look right and the length is
    // what has to stop the reader.
    cut.resize(123);
    // Size 11 is one more than the payload of 10 bytes, the closest lie; 0xFFFFF is the largest
    // the field can hold. Cameras -1 and 4 are the neighbours of the valid range 0 to 3.
    const Bad bad[] = {
        {"size past the frame", dvrs(0, true, 44, 36, 9, 30, pay, 11)},
        {"size of 20 bits past the frame", dvrs(0, true, 44, 36, 9, 30, pay, 0xFFFFF)},
        {"camera -1", dvrs(-1, true, 44, 36, 9, 30, pay)},
        {"camera -16", dvrs(-16, true, 44, 36, 9, 30, pay)},
        {"camera 4 of 4", dvrs(4, true, 44, 36, 9, 30, pay)},
        {"123 bytes", cut},
    };
    for (const Bad &b : bad) {
        clear();
        // A vector cut with resize keeps its old room, where a read past the end would go unseen.
        // A fresh copy normally has room for its own bytes and no more.
        std::vector<uint8_t> exact(b.frame);
        EXPECT_EQ(qel_live_dvrs_frame(r, exact.data(), uint32_t(exact.size())), -1) << b.name;
        EXPECT_EQ(total(), 0) << b.name;
    }
}

// Hostile frames of the 0x5AA5 and 0x55AA readers, each in a buffer of its
// exact size: dropped or read as far as they go, never past the body.
TEST_F(DvrLiveFrames, HostileFramesAreDropped)
{
    struct Row {
        const char *name;
        bool be;
        uint32_t cmd;
        std::vector<uint8_t> body;
        int result;  // of the reader
    };
    std::vector<uint8_t> le811d;  // channel 0, video, one piece of 4 bytes
    // Builds a 0x811D body: 24 bytes of head, then 8 bytes for each piece, then the data. The
    // declared size, the piece lengths and the real number of data bytes are separate arguments,
    // so a row can make them disagree.
    auto media = [](uint32_t channel, uint32_t audio, uint32_t size, int pieces, uint32_t pieceLength,
                    size_t dataBytes) {
        std::vector<uint8_t> b;
        le16(b, channel);
        le16(b, audio);
        le16(b, 0);
        le16(b, 0);
        le32(b, 20261219);
        le32(b, 1000);
        le32(b, size);
        b.push_back(uint8_t(pieces));
        b.insert(b.end(), 3, 0);
        // Sound has no table of pieces; its data follows the head directly.
        if (!audio)
            for (int i = 0; i < pieces; ++i) {
                le32(b, 0x0065);
                le32(b, pieceLength);
            }
        b.insert(b.end(), dataBytes, 0x11);
        return b;
    };
    // The expected results differ by reader. The 0x5AA5 reader returns 0 for a camera out of
    // range, the 0x55AA reader -1. In the row of lengths that wrap, two pieces of 0x80000000 add
    // up to 0 in 32 bits, so a check of the 32-bit sum alone would let them pass.
    const Row rows[] = {
        {"first form of 7 bytes", true, 0x0320, std::vector<uint8_t>(7, 1), -1},
        {"second form of 15 bytes", true, 0x0380, std::vector<uint8_t>(15, 1), -1},
        {"first form, camera 31 of 4", true, 0x033F, first(1, 1, 0, 0, 0, {1}), 0},
        {"second form, camera 4 of 4", true, 0x0384, second(1, 8, 8, 1, 1, 1, 1, {1}), 0},
        {"text-in of 8 bytes", true, 0x0340, std::vector<uint8_t>(8, 0), 0},
        {"sound of 8 bytes", true, 0x0360, std::vector<uint8_t>(8, 0), 0},
        {"status of 31 bytes", true, 0x0305, std::vector<uint8_t>(31, 0), -1},
        {"empty answer", true, 0x0124, {}, -1},
        {"0x811D of 23 bytes", false, 0x811D, std::vector<uint8_t>(23, 0), -1},
        {"0x811D piece table past the body", false, 0x811D, media(0, 0, 4, 3, 4, 0), -1},
        {"0x811D pieces past the body", false, 0x811D, media(0, 0, 4, 1, 100, 4), -1},
        {"0x811D piece lengths that wrap", false, 0x811D, media(0, 0, 4, 2, 0x80000000u, 4), -1},
        {"0x811D channel 4 of 4", false, 0x811D, media(4, 0, 4, 1, 4, 4), -1},
        {"0x811D channel 65535", false, 0x811D, media(65535, 0, 4, 1, 4, 4), -1},
        {"0x811D sound past the body", false, 0x811D, media(0, 1, 500, 0, 0, 10), -1},
        {"0x811C of 20 bytes", false, 0x811C, std::vector<uint8_t>(20, 0), -1},
        {"0x100A of 8 bytes", false, 0x100A, std::vector<uint8_t>(8, 0), -1},
    };
    for (const Row &row : rows) {
        clear();
        std::vector<uint8_t> exact(row.body);
        const int got = row.be ? qel_live_be_frame(r, row.cmd, exact.data(), uint32_t(exact.size()))
                               : qel_live_le_frame(r, row.cmd, exact.data(), uint32_t(exact.size()));
        EXPECT_EQ(got, row.result) << row.name;
        EXPECT_EQ(total(), 0) << row.name;
    }
    EXPECT_TRUE(events.of(3).empty());
    // A good 0x811D frame of a camera with a worker object is queued.
    auto good = media(1, 0, 4, 2, 3, 6);
    EXPECT_EQ(qel_live_le_frame(r, 0x811D, good.data(), uint32_t(good.size())), 0);
    EXPECT_EQ(r->st.channels[1].count, 1);

    // The web page's ports are searched within the text only.
    struct Web {
        std::string text;
        int first, second;
    };
    // Two numbers must follow the host for a match. With a single one, as in "location.host, 5",
    // the result is -1 and the second port keeps its default. The row ending in "1, 2" stops right
    // at a digit, so the number has to end with the buffer, which has no terminator.
    const Web webs[] = {
        {"x = location.host, 8100, 8200);", 8100, 8200},
        {"SetDvrInfo2(location.host, 1, 2", 1, 2},
        {"no host here", -1, 8000},
        {"location.hos", -1, 8000},
        {"location.host, 5", -1, 8000},
    };
    for (const Web &w : webs) {
        std::vector<uint8_t> exact(w.text.begin(), w.text.end());
        // Both input and output: the default goes in and stays when nothing is found.
        int second = 8000;
        EXPECT_EQ(qel_live_web_port(exact.data(), uint32_t(exact.size()), &second), w.first) << w.text;
        EXPECT_EQ(second, w.second) << w.text;
    }
}

TEST(DvrLiveFpsStep, Table)
{
    // The first group of fields is the state before the step, then come its two arguments, then
    // the state expected afterwards. `level` and `echo` are what the step is told; `skip` is the
    // value the session holds.
    struct Row {
        const char *name;
        int nominal, skip, maxFps, wait;
        int level, echo;
        int skipAfter, boostAfter, waitAfter;
    };
    // A high level raises the skip value by 1 to 3, up to 59, and sets the boost. A low level
    // lowers it, but small values wait one round first: echo 3 sets the wait, and the next step
    // lowers 3 to 2. In the last row the rates fit nominal / (skip + 1): 25 / 2 is 12, the limit,
    // and going down to 0 would pass it.
    const Row rows[] = {
        {"current above the limit", 25, 0, 10, 0, 0, 0, 1, 0, 0},
        {"level 12 at echo 5: +2 and the boost", 25, 5, 0, 0, 12, 5, 7, 1, 0},
        {"level above 3c: +3", 25, 5, 0, 0, 16, 5, 8, 1, 0},
        {"level c: +1", 25, 5, 0, 0, 5, 5, 6, 1, 0},
        {"at most 59", 25, 58, 0, 0, 30, 58, 59, 1, 0},
        {"negative echo: nothing", 25, 5, 0, 1, 99, -1, 5, 0, 1},
        {"threshold 1 at echo 8: lower 5", 25, 8, 0, 0, 1, 8, 5, 0, 0},
        {"above the threshold: unchanged", 25, 8, 0, 0, 2, 8, 8, 0, 0},
        {"echo 12: lower 10", 25, 12, 0, 0, 1, 12, 10, 0, 0},
        {"echo 20: lower 15", 25, 20, 0, 0, 0, 20, 15, 0, 0},
        {"echo 40: lower 29", 25, 40, 0, 0, 0, 40, 29, 0, 0},
        {"echo 3 waits one round", 25, 3, 0, 0, 3, 3, 3, 0, 1},
        {"echo 3 after the wait: lower 2", 25, 3, 0, 1, 3, 3, 2, 0, 0},
        {"echo 1 waits", 25, 1, 0, 0, 4, 1, 1, 0, 1},
        {"echo differs from the skip value", 25, 4, 0, 1, 0, 3, 4, 0, 0},
        {"current at the limit: no lowering", 25, 1, 12, 0, 0, 1, 1, 0, 0},
    };
    // One record serves all rows, so the fields under test are set again for each row.
    qel_live_record *s = new qel_live_record();
    for (const Row &row : rows) {
        s->st.nominal_fps = row.nominal;
        s->st.skip_value = row.skip;
        s->st.skip_boost = 0;
        s->st.max_fps = row.maxFps;
        s->st.fps_wait = row.wait;
        // The echo has to match the session's skip value before the level counts. In the row with
        // skip 4 and echo 3 the value stays at 4 and just the wait is cleared.
        qel_live_fps_step(row.level, s, row.echo);
        EXPECT_EQ(s->st.skip_value, row.skipAfter) << row.name;
        EXPECT_EQ(s->st.skip_boost, row.boostAfter) << row.name;
        EXPECT_EQ(s->st.fps_wait, row.waitAfter) << row.name;
    }
    delete s;
}

// At each edge of the skip value's steps: a level at the threshold lowers the
// skip value to its step's value, one level above leaves it.
TEST(DvrLiveFpsStep, StepEdges)
{
    // `threshold` is the highest level at which the value still goes down, and `lowered` the value
    // it then takes.
    struct Row {
        int echo, threshold, lowered;
    };
    // The rows lie on both sides of the edges: 10 still goes to 5 but 11 to 10, 15 goes to 10 but
    // 16 to 15, and 29 goes to 15 but 30 to 29. The threshold falls as the value grows, from 4 at
    // 1 to 0 from 25 on.
    const Row rows[] = {
        {1, 4, 0},   {2, 3, 1},   {3, 3, 2},   {4, 2, 3},   {5, 2, 4},   {6, 2, 4},   {7, 2, 5},   {8, 1, 5},
        {10, 1, 5},  {11, 1, 10}, {15, 1, 10}, {16, 1, 15}, {24, 1, 15}, {25, 0, 15}, {29, 0, 15}, {30, 0, 29},
    };
    qel_live_record *s = new qel_live_record();
    for (const Row &row : rows) {
        for (int above = 0; above <= 1; ++above) {
            s->st.nominal_fps = 25;
            s->st.skip_value = row.echo;
            s->st.skip_boost = 0;
            // A limit of 0 means no limit; otherwise the nominal 25 would be above it and the
            // limit would act first.
            s->st.max_fps = 0;
            // The round of waiting counts as done. With 0 here a small value such as 1 or 3 would
            // set the wait and not go down in this step.
            s->st.fps_wait = 1;
            qel_live_fps_step(row.threshold + above, s, row.echo);
            EXPECT_EQ(s->st.skip_value, above ? row.echo : row.lowered) << "echo " << row.echo << " above " << above;
            // Neither case may raise the value, so the boost stays off on both sides of the
            // threshold.
            EXPECT_EQ(s->st.skip_boost, 0) << "echo " << row.echo;
        }
    }
    delete s;
}

namespace {

// The loops against the simulator; the library's clock runs four times
// faster (timers of 1 and 2 s, the DVRS watch of 3 s).
class DvrLiveLoops : public DvrSimTest {
protected:

    // The frames file of the simulator.
    static QString framesFile(const std::vector<std::pair<bool, std::vector<uint8_t>>> &frames, const QString &name)
    {
        return WriteLiveFrames(frames, name);
    }
    // Returns pairs of the key flag and the coded bytes, the form that both the frames file and
    // the later comparisons use. The IDR interval of 4 puts key and delta frames into each stream.
    static std::vector<std::pair<bool, std::vector<uint8_t>>> h264Frames(int count, uint32_t seed)
    {
        h264sim::Params p;
        p.frames = count;
        p.idrInterval = 4;
        p.seed = seed;
        std::vector<std::pair<bool, std::vector<uint8_t>>> out;
        for (const h264sim::Frame &f : h264sim::encodeRandom(p))
            out.emplace_back(f.idr, f.annexB());
        return out;
    }

    // A member, so the faster clock is in force before the test body starts and until it has
    // ended. A library second takes 250 ms; the waits of EventLog run in real time.
    ClockScope m_clock{4};
};

// The words of a 0x5AA5 frame the simulator received (body from byte 8).
std::vector<uint32_t> beWords(const QByteArray &frame)
{
    // The 8 bytes in front are the mark, the command and the length, as in 5aa5 0307 00000004.
    // Each byte goes through uint8_t first, because a plain char above 0x7F may be negative and
    // would fill the upper bits. One to three bytes left at the end are ignored.
    std::vector<uint32_t> out;
    for (int i = 8; i + 4 <= frame.size(); i += 4)
        out.push_back(uint32_t(uint8_t(frame[i])) << 24 | uint32_t(uint8_t(frame[i + 1])) << 16 |
                      uint32_t(uint8_t(frame[i + 2])) << 8 | uint8_t(frame[i + 3]));
    return out;
}

} // namespace

// Devport7's road: decode mode 1, a selection made before the start, four
// cameras in both forms, text-in, sound, the timers and the stop.
TEST_F(DvrLiveLoops, BeEndToEndUndecoded)
{
    const auto frames = h264Frames(12, 5);
    const QString file = framesFile(frames, "live_be.frames");
    ASSERT_FALSE(file.isEmpty());
    const std::vector<uint8_t> coded = audiotest::ffEncode({"-c:a", "pcm_mulaw", "-f", "mulaw"}, "sound.mulaw");
    ASSERT_GE(coded.size(), 2560u);
    // Mu-law has one byte per sample, so these 2560 bytes become the 2560 samples awaited below.
    const std::vector<uint8_t> sound(coded.begin(), coded.begin() + 2560);
    const QString soundFile = orvtest::scratchDir() + "/live_be.mulaw";
    ASSERT_TRUE(orvtest::writeFile(soundFile, QByteArray(reinterpret_cast<const char *>(sound.data()), 2560)));

    DvrSim sim;
    // The masks count cameras from bit 0: 0xC sends cameras 2 and 3 in the second form and leaves
    // 0 and 1 in the first. The first selection is refused once, and port B is given as 0.
    ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4",
                           "--live-frames", file, "--live-streams", "4", "--live-second-form", "0xC",
                           "--live-audio", soundFile, "--live-text", "1:Door open", "--live-refuse-select", "1",
                           "--live-ports", "8016,0,8017", "--live-interval-ms", "10", "--live-hostile"}));
    // The logs are declared before the guard, so they are destroyed after it. The session writes
    // to them through the callbacks set below.
    Events events;
    AvLog av;
    EventLog texts;
    LiveGuard guard(LoggedInLive(sim.port(), events));
    qel_session s = guard.s;
    qel_live_set_dec_mode(s, 1);
    qel_live_set_av_cb(s, &AvLog::Cb, &av);
    qel_live_set_event_cb(s, &EventLog::Cb, &texts);
    // There is no connection yet, so the selection has to be kept and sent once the session runs;
    // the requests are checked further down.
    ASSERT_EQ(qel_live_show_ex(s, 0xF, 0, 0), 0);
    ASSERT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
    ASSERT_TRUE(orvtest::waitUntil([&] { return av.video() >= 4 * frames.size(); }, 15000));
    ASSERT_TRUE(orvtest::waitUntil([&] { return av.pcmSamples() >= 2560; }, 10000));
    ASSERT_TRUE(texts.waitFor(3, 2));
    // Two seconds of the library's clock at least, for the timers.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0307 "), 2));
    EXPECT_EQ(qel_live_stop(s), 0);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0302 ")));
    // Read without waiting: the end of the worker must have been reported by the time the stop
    // returns.
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    // Port B of 0 became the login port.
    EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_A), std::vector<int64_t>{8016});
    EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_B), std::vector<int64_t>{sim.port()});
    EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_C), std::vector<int64_t>{8017});

    // Every camera's frames in order, as the DVR sent them.
    std::map<int, std::vector<Delivery>> byCamera;
    std::vector<int16_t> pcm;
    // Deliveries of different cameras may mix in any order; the order within one camera is what
    // counts. They are therefore sorted by channel before the comparison, and the sound is joined
    // into one run.
    for (const Delivery &d : av.copy()) {
        if (d.info)
            byCamera[d.channel].push_back(d);
        pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.end());
    }
    ASSERT_EQ(byCamera.size(), 4u);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const auto &got = byCamera[n];
        // The wait above asked for at least 48 frames in all. Here the number has to be exact for
        // each camera, so a hostile frame that got through would show.
        ASSERT_EQ(got.size(), frames.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_FALSE(got[k].picture);
            EXPECT_EQ(got[k].payload, frames[k].second) << k;
            EXPECT_EQ(got[k].fi.key, frames[k].first ? 1 : 0) << k;
            EXPECT_EQ(got[k].fi.kind2, 1);
            // First form: the tables' entry n (352 + 16 n by 240 + 16 n).
            EXPECT_EQ(got[k].fi.width, n < 2 ? 352 + 16 * n : 704);
            EXPECT_EQ(got[k].fi.height, n < 2 ? 240 + 16 * n : 576);
        }
    }
    // The sound decoded equals FFmpeg's.
    std::vector<int16_t> want;
    audiotest::FfAudio ff(AV_CODEC_ID_PCM_MULAW, 8, 1);
    ASSERT_TRUE(ff.decode(sound.data(), sound.size(), want));
    EXPECT_EQ(pcm, want);
    // Text-in of camera 1; the hostile one without its terminator ends with
    // its body. The other hostile frames were dropped and the loop went on.
    const auto t = texts.of(3);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].index, 1);
    EXPECT_EQ(t[0].text, "NOEND");
    EXPECT_EQ(t[1].index, 1);
    EXPECT_EQ(t[1].text, "Door open");

    // The selection went as op 9 after the start; refused, the mask again.
    const auto selections = sim.received(QStringLiteral("0303"));
    ASSERT_GE(selections.size(), 2);
    // The first word names the kind of selection: 2 with three masks, 0 with the plain mask.
    EXPECT_EQ(beWords(selections[0]), (std::vector<uint32_t>{2, 0xF, 0, 0}));
    EXPECT_EQ(beWords(selections[1]), (std::vector<uint32_t>{0, 0xF}));
    const auto watch = sim.received(QStringLiteral("0301"));
    ASSERT_EQ(watch.size(), 1);
    EXPECT_EQ(beWords(watch[0]).size(), 6u);
    // The timers: the event log every 2 s, the clock every second.
    const int logs = sim.count(QStringLiteral("^RX conn=\\d+ framing=be cmd=0307 len=4 5aa503070000000400000010$"));
    const int clocks = sim.count(QStringLiteral("^RX conn=\\d+ framing=be cmd=0131 len=1 "));
    // Two clock requests are due for each event log request. The bounds below allow two either
    // way, as the stop can fall anywhere in a period.
    EXPECT_GE(logs, 2);
    EXPECT_GE(clocks, 2 * logs - 2);
    EXPECT_LE(clocks, 2 * logs + 2);
}

// Each operation of a running 0x5AA5 session as the request the DVR
// receives: its command and its whole body, a row each.
TEST_F(DvrLiveLoops, BeOperationRequestsTable)
{
    const QString file = framesFile(h264Frames(8, 9), "live_ops.frames");
    ASSERT_FALSE(file.isEmpty());
    DvrSim sim;
    ASSERT_TRUE(sim.start({"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4",
                           "--live-frames", file, "--live-streams", "4", "--live-interval-ms", "5"}));
    Events events;
    LiveGuard guard(LoggedInLive(sim.port(), events));
    qel_session s = guard.s;
    qel_live_set_dec_mode(s, 1);
    ASSERT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
    // The second status request shows that the loop is running, so the operations below reach a
    // working session and not its start.
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0305 "), 2));
    const auto words = [](std::initializer_list<uint32_t> values) {
        QByteArray out;
        for (uint32_t v : values)
            out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
        return out;
    };
    // Seven different values, so the request shows which of them are sent: 11 to 14 and 16 go out,
    // 10 and 15 do not.
    qel_colour colour{{10, 11, 12, 13, 14, 15, 16}};
    struct Row {
        const char *name;
        std::function<int()> call;
        const char *command;
        QByteArray body;
    };
    // Several rows share the command 0303 and are told apart by the first word: 0 for the mask, 2
    // for the extended selection, 3 for sound, 4 for the skip mask. Audio channel 3 becomes the
    // bit 1 << 3, and channel -1 all bits. Texts are sent with their terminating zero, so "Gate"
    // takes 5 bytes.
    const Row rows[] = {
        {"ptz", [&] { return qel_live_ptz(s, 9, 3, 77); }, "0304", words({9, 3, 77})},
        {"channel mask", [&] { return qel_live_show(s, 0x5); }, "0303", words({0, 0x5})},
        {"extended selection", [&] { return qel_live_show_ex(s, 0x1, 0x4, 0x10); }, "0303", words({2, 1, 4, 0x10})},
        {"audio mask", [&] { return qel_live_audio_ex(s, 3, 1); }, "0303", words({3, 1u << 3})},
        {"skip mask", [&] { return qel_live_set_skipp(s, -1, 1); }, "0303", words({4, 0xFFFFFFFFu})},
        {"storage", [&] { return qel_live_check_sd_info(s); }, "0124", {}},
        {"alarm", [&] { return qel_live_alarm(s, 2, 1); }, "0138", words({2, 1})},
        {"colour table", [&] { return qel_live_check_color(s); }, "0700", {}},
        {"set colour", [&] { return qel_live_set_color(s, 2, &colour); }, "0701", words({2, 11, 12, 13, 14, 16})},
        {"store colour", [&] { return qel_live_apply_color(s, 2); }, "0702", words({2})},
        {"panic", [&] { return qel_live_panic_record(s, 1); }, "0708", words({1})},
        {"alarm names", [&] { return qel_live_check_alarm_name(s); }, "0710", {}},
        {"setup type", [&] { return qel_live_get_setup_type(s); }, "0600", words({0})},
        {"sg set", [&] { return qel_live_sg_set_mode(s, 3, "mode text"); }, "0800",
         words({3}) + QByteArray("mode text", 10)},
        {"sg get", [&] { return qel_live_sg_get_mode(s); }, "0801", {}},
        {"rename", [&] { return qel_live_set_dvrname(s, "Gate"); }, "0711", QByteArray("Gate", 5)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The number of requests so far is also the index of the next one. Other rows, or the
        // session's start, may have sent the same command before, so the first request cannot be
        // assumed to be this row's.
        const int before = sim.received(QLatin1String(row.command)).size();
        ASSERT_EQ(row.call(), 0);
        ASSERT_TRUE(orvtest::waitUntil([&] { return sim.received(QLatin1String(row.command)).size() > before; }, 10000));
        EXPECT_EQ(sim.received(QLatin1String(row.command)).at(before).mid(8).toHex().toStdString(), row.body.toHex().toStdString());
    }
    EXPECT_EQ(qel_live_stop(s), 0);
}

// The 0x5AA5 start's answers and settings, a row each.
TEST_F(DvrLiveLoops, BeStartTable)
{
    const QString file = framesFile(h264Frames(8, 9), "live_start.frames");
    // The common options; each row adds its own behind them.
    const QStringList be{"--framing", "be", "--model", "XR-1600", "--version", "2.1.4.7", "--cameras", "4",
                         "--live-frames", file, "--live-streams", "4", "--live-interval-ms", "5"};
    struct Row {
        const char *name;
        QStringList sim;
        int secondInstance;
        int end;     // the worker's result
        int reason;  // when the end is -1
        const char *text;
    };
    // The first two rows differ just in the code that the DVR returns and expect different
    // reasons. The last two run normally, so the stop has to report 0.
    const Row rows[] = {
        {"watch start 0x80000001", {"--live-watch-result", "0x80000001"}, 0, -1, 74, "Network Port Mismatched!!"},
        {"watch start 3", {"--live-watch-result", "3"}, 0, -1, 75, "DNPC_WATCH_START return not DNPR_SUCCESS!!"},
        {"no camera information of the second form", {"--live-caminfo", "none"}, 0, 0, 0, ""},
        {"the second decode instance", {}, 1, 0, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DvrSim sim;
        ASSERT_TRUE(sim.start(be + row.sim));
        Events events;
        AvLog av;
        LiveGuard guard(LoggedInLive(sim.port(), events));
        qel_session s = guard.s;
        qel_live_set_dec_mode(s, 1);
        qel_live_set_av_cb(s, &AvLog::Cb, &av);
        qel_live_decode_instance(s, 0, row.secondInstance);
        ASSERT_EQ(qel_live_start(s), 0);
        if (row.end < 0) {
            ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
            EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{-1});
            char text[256];
            EXPECT_EQ(qel_get_reason(s, text, sizeof text), row.reason);
            EXPECT_STREQ(text, row.text);
            // After a refused start the session must not go on to ask for the status.
            EXPECT_EQ(sim.count(QStringLiteral("cmd=0305 ")), 0);
            continue;
        }
        // Status answers go on while the stream plays out.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0305 "), 12));
        // The second instance gets no slot workers and delivers no video, though its status
        // requests go on, as the wait above has shown.
        if (row.secondInstance) {
            for (int n = 0; n < kLiveSlots; ++n)
                EXPECT_EQ(rec(s)->st.channels[n].worker, nullptr) << n;
            EXPECT_EQ(av.video(), 0u);
        } else {
            // Four cameras with 8 frames each.
            ASSERT_TRUE(orvtest::waitUntil([&] { return av.video() >= 32; }, 10000));
            EXPECT_EQ(sim.count(QStringLiteral("cmd=0300 ")), 1);
            // The first form's eight sizes; the rest of the tables is 0.
            EXPECT_EQ(rec(s)->st.widths[7], 352 + 16 * 7);
            EXPECT_EQ(rec(s)->st.widths[8], 0);
            EXPECT_EQ(rec(s)->st.heights[63], 0);
        }
        // With nothing selected the status requests slow to one per 500 ms
        // at most (two outstanding): few between two clock requests.
        qel_live_show(s, 0);
        // Waits for the empty selection on the wire, because the call can return before the
        // request is sent. The log is then searched from this very request.
        ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=be cmd=0303 len=8 5aa50303000000080000000000000000$")));
        const int clocksBefore = sim.count(QStringLiteral("cmd=0131 "));
        ASSERT_TRUE(sim.waitFor(QStringLiteral("cmd=0131 "), clocksBefore + 3, 20000));
        // Counts the status requests between the second and the third clock request after the
        // empty selection. The time before the second is left out, since answers still under way
        // could disturb the pace there.
        const QStringList lines = sim.log().split('\n');
        int clocks = 0, statuses = 0;
        bool after = false;
        for (const QString &line : lines) {
            if (line.contains("cmd=0303 len=8 5aa50303000000080000000000000000"))
                after = true;
            if (!after)
                continue;
            if (line.contains("cmd=0131 ")) {
                ++clocks;
                if (clocks == 3)
                    break;
            } else if (clocks >= 2 && line.contains("cmd=0305 ")) {
                ++statuses;
            }
        }
        // One second between clock requests holds two waits of 500 ms; with two requests
        // outstanding that is about four, and 6 leaves some room.
        EXPECT_LE(statuses, 6);
        EXPECT_EQ(qel_live_stop(s), 0);
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    }
}

namespace {

// The u32 words of a DVRS request the simulator received, from byte 28.
uint32_t dvrsMask(const QByteArray &frame)
{
    // A request too short to hold the mask gives a value that no test expects, so the comparison
    // fails and nothing is read past the end.
    if (frame.size() < 32)
        return 0xDEADBEEFu;
    return uint32_t(uint8_t(frame[28])) | uint32_t(uint8_t(frame[29])) << 8 | uint32_t(uint8_t(frame[30])) << 16 |
           uint32_t(uint8_t(frame[31])) << 24;
}

} // namespace

// DVRS: the start, a silent camera's loss and return, a new selection, the
// built-in header in front of key frames, and the end.
TEST_F(DvrLiveLoops, DvrsLoop)
{
    DvrSim sim;
    // Camera 1, mask 0x2, is silent for 1200 ms. At four times the speed that is 4.8 s of the
    // library's clock, past the watch of 3 s. A shorter silence would raise no loss.
    ASSERT_TRUE(sim.start({"--framing", "dvrs", "--cameras", "4", "--pal", "--dvrs-hostile", "--dvrs-silent", "0x2",
                           "--dvrs-silent-ms", "1200", "--live-interval-ms", "10"}));
    Events events;
    AvLog av;
    EventLog losses;
    LiveGuard guard(qel_live_new(1, 0));
    qel_session s = guard.s;
    qel_set_cb(s, &Events::Callback, &events);
    qel_set_oem(s, "XMGA-KCUEK");
    qel_set_login(s, "127.0.0.1", sim.port(), "admin", "1234", 5);
    qel_live_set_dec_mode(s, 1);
    qel_live_set_av_cb(s, &AvLog::Cb, &av);
    qel_live_set_event_cb(s, &EventLog::Cb, &losses);
    ASSERT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
    ASSERT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
    // Camera 1 sends nothing for more than 3 s: "1" once; its next frame "0".
    ASSERT_TRUE(losses.waitFor(4, 2, 15000));
    auto kind4 = losses.of(4);
    ASSERT_EQ(kind4.size(), 2u);
    EXPECT_EQ(kind4[0].index, 1);
    EXPECT_EQ(kind4[0].text, "1");
    EXPECT_EQ(kind4[1].index, 1);
    EXPECT_EQ(kind4[1].text, "0");
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=dvrs cmd=1304 ")));
    const auto starts = sim.received(QStringLiteral("10a1"));
    // One start request with the mask of the four cameras, 0xF. The first selection after it has
    // all 32 bits set.
    ASSERT_EQ(starts.size(), 1);
    EXPECT_EQ(dvrsMask(starts[0]), 0xFu);
    EXPECT_EQ(starts[0].size(), 60);
    ASSERT_GE(sim.received(QStringLiteral("1304")).size(), 1);
    EXPECT_EQ(dvrsMask(sim.received(QStringLiteral("1304"))[0]), 0xFFFFFFFFu);

    // A new selection: deselect, then select the new mask.
    ASSERT_EQ(qel_live_show(s, 0x5), 0);
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=dvrs cmd=1304 "), 2));
    const auto deselect = sim.received(QStringLiteral("1307"));
    ASSERT_EQ(deselect.size(), 1);
    // The deselection carries the new mask, 0x5, the same as the selection after it, and not the
    // cameras that were shown before.
    EXPECT_EQ(dvrsMask(deselect[0]), 0x5u);
    EXPECT_EQ(dvrsMask(sim.received(QStringLiteral("1304"))[1]), 0x5u);
    EXPECT_EQ(qel_live_stop(s), 0);
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=dvrs cmd=1307 "), 3));
    // Still the two events from camera 1. Cameras 1 and 3, left out by the new mask, are not
    // reported as lost, and neither does the stop report a loss.
    EXPECT_EQ(losses.of(4).size(), 2u);

    // Key frames (44 x 36 macroblocks) carry the stored header in front.
    const uint8_t *header = nullptr;
    int headerLength = 0;
    ASSERT_EQ(vrk_codec_get_header(44, 36, &header, &headerLength), 0);
    // The simulator's payload is the bytes 0 to 39. Its key and delta frames have the same
    // payload, so the stored header is the difference to look for.
    std::vector<uint8_t> body(40);
    for (int i = 0; i < 40; ++i)
        body[size_t(i)] = uint8_t(i);
    std::vector<uint8_t> keyed(header, header + headerLength);
    keyed.insert(keyed.end(), body.begin(), body.end());
    int keys = 0, deltas = 0;
    for (const Delivery &d : av.copy()) {
        if (!d.info)
            continue;
        EXPECT_EQ(d.fi.width, 704);
        EXPECT_EQ(d.fi.height, 576);
        if (d.fi.key) {
            EXPECT_EQ(d.payload, keyed);
            ++keys;
        } else {
            EXPECT_EQ(d.payload, body);
            ++deltas;
        }
    }
    // Without both kinds the loop above could pass with half of its checks never made.
    EXPECT_GT(keys, 0);
    EXPECT_GT(deltas, 0);

    // A connection that breaks: the socket wait's reason 28; the worker's
    // result is the connect result.
    DvrSim broken;
    ASSERT_TRUE(broken.start({"--framing", "dvrs", "--cameras", "4", "--dvrs-close-after", "6"}));
    Events more;
    // A second session next to the first, which has been stopped but is still held by its guard.
    // Each has its own log, so their events do not mix.
    LiveGuard second(qel_live_new(2, 0));
    qel_set_cb(second.s, &Events::Callback, &more);
    qel_set_oem(second.s, "XMGA-KCUEK");
    qel_set_login(second.s, "127.0.0.1", broken.port(), "admin", "1234", 5);
    ASSERT_EQ(qel_live_start(second.s), 0);
    ASSERT_TRUE(more.waitFor(QEL_EV_WORKER_END));
    EXPECT_EQ(more.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    char text[256];
    EXPECT_EQ(qel_get_reason(second.s, text, sizeof text), 28);
    EXPECT_STREQ(text, "[vrk_ra_timeout] sock_wait error!!");
}

namespace {

// Keeps decoded pictures with their channel. It has no condition to wait on; the tests poll size()
// instead.
struct PictureLog {
    std::mutex lock;
    std::vector<std::pair<int, h264test::Picture>> all;
    static int Cb(void *user, int channel, const qel_time_stamp *, const qel_picture *picture, const qel_frame_info *,
                  const qel_audio *)
    {
        // Calls without a picture, such as those for sound, are left out, so size() counts
        // pictures.
        if (!picture)
            return 0;
        auto *self = static_cast<PictureLog *>(user);
        // A view onto the callback's planes that owns nothing. The strides go along because a row
        // in memory can be longer than the picture is wide. The deep copy is made before the
        // callback returns.
        h264_img img{};
        img.width = picture->width;
        img.height = picture->height;
        img.y = picture->y;
        img.u = picture->u;
        img.v = picture->v;
        img.y_stride = picture->y_stride;
        img.u_stride = picture->u_stride;
        img.v_stride = picture->v_stride;
        std::lock_guard<std::mutex> g(self->lock);
        self->all.emplace_back(channel, h264test::copyImg(&img));
        return 0;
    }
    size_t size()
    {
        std::lock_guard<std::mutex> g(lock);
        return all.size();
    }
};

// Like beWords with the low byte first; the head in front of the body has 8 bytes here too.
std::vector<uint32_t> leWords(const QByteArray &frame)
{
    std::vector<uint32_t> out;
    for (int i = 8; i + 4 <= frame.size(); i += 4)
        out.push_back(uint32_t(uint8_t(frame[i])) | uint32_t(uint8_t(frame[i + 1])) << 8 |
                      uint32_t(uint8_t(frame[i + 2])) << 16 | uint32_t(uint8_t(frame[i + 3])) << 24);
    return out;
}

// The same model with different versions and camera counts; by their rows in the tables the first
// runs the older loop and the second the newer one.
const QStringList kOlder{"--model", "ZI-DU16", "--version", "1.0.0.5", "--cameras", "4"};
const QStringList kNewer{"--model", "ZI-DU16", "--version", "1.0.2.0", "--cameras", "8"};

} // namespace

// The mode-2 loops decode in the worker: pictures equal FFmpeg's.
TEST_F(DvrLiveLoops, Mode2PicturesEqualFfmpeg)
{
    h264sim::Params params;
    params.frames = 8;
    params.idrInterval = 4;
    params.seed = 21;
    const auto encoded = h264sim::encodeRandom(params);
    bool ok = false;
    const auto want = h264test::ffDecodeAll(encoded, &ok);
    ASSERT_TRUE(ok);
    // The pictures are compared index by index, so the reference decoder has to give exactly one
    // picture for each frame.
    ASSERT_EQ(want.size(), encoded.size());
    std::vector<std::pair<bool, std::vector<uint8_t>>> frames;
    for (const auto &f : encoded)
        frames.emplace_back(f.idr, f.annexB());
    const QString file = framesFile(frames, "live_mode2.frames");

    struct Row {
        const char *name;
        QStringList sim;
        int multiView;
        int channel;  // of every picture
    };
    // The channel reported differs by loop: the current channel set in the record for the older
    // one, -1 for the combined picture of the multi-view, and the camera itself for the newer one.
    const Row rows[] = {
        {"older loop, current channel 2", kOlder, 0, 2},
        {"multi-view", kNewer, 1, -1},
        {"newer loop, camera 3", kNewer + QStringList{"--live-streams", "4"}, 0, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DvrSim sim;
        ASSERT_TRUE(sim.start(row.sim + QStringList{"--live-frames", file, "--live-interval-ms", "10"}));
        Events events;
        PictureLog pictures;
        LiveGuard guard(LoggedInLive(sim.port(), events, row.multiView));
        qel_session s = guard.s;
        qel_live_set_av_cb(s, &PictureLog::Cb, &pictures);
        // Written into the record before the start, when no worker of this session is running.
        rec(s)->st.current_channel = 2;
        // Bit 3, so the newer loop is asked for camera 3 alone.
        if (row.channel == 3)
            qel_live_show(s, 0x8);
        ASSERT_EQ(qel_live_start(s), 0);
        ASSERT_TRUE(orvtest::waitUntil([&] { return pictures.size() >= want.size(); }, 15000));
        if (row.multiView) {
            // A new layout: stop, its confirmation, then the 20-byte start.
            ASSERT_EQ(qel_live_multi_view(s, 4, 4), 0);
            ASSERT_TRUE(sim.waitFor(QStringLiteral("^RX conn=\\d+ framing=le cmd=8110 len=20 "), 1));
            const auto starts = sim.received(QStringLiteral("8110"));
            // The first start has three words, the one after the new layout five, which are the 20
            // bytes waited for above.
            ASSERT_EQ(starts.size(), 2);
            EXPECT_EQ(leWords(starts[0]).size(), 3u);
            const uint32_t audio = uint32_t(rec(s)->head.connection->audios);  // none chosen: the audio count
            EXPECT_EQ(leWords(starts[1]), (std::vector<uint32_t>{4, 4, audio, 0, 5}));
            const QString log = sim.log();
            EXPECT_LT(log.indexOf("cmd=8111 "), log.indexOf("cmd=8110 len=20 "));
        }
        EXPECT_EQ(qel_live_stop(s), 0);
        EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
        std::lock_guard<std::mutex> g(pictures.lock);
        // More pictures than the reference may have arrived by the stop, so the first ones are
        // compared and the rest is left alone.
        ASSERT_GE(pictures.all.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            EXPECT_EQ(pictures.all[k].first, row.channel) << k;
            EXPECT_EQ(h264test::firstDifference(pictures.all[k].second, want[k], int(k)), "") << k;
        }
    }
}

// The 0x55AA starts: codes of the older loop's 0x8114, the newer loop's
// ports and selection, modes 1 and 3.
TEST_F(DvrLiveLoops, LeStartTable)
{
    struct Row {
        const char *name;
        QStringList sim;
        int end;     // the worker's result
        int reason;  // 0: none expected
        std::vector<int64_t> ports;
    };
    // The codes of 0x8114 each lead to their own reason, while the worker's result stays 0; in
    // modes 1 and 3 it is -1. When the web page is read, its second number becomes port A: 8100,
    // 8200 gives 8200. Without the host in the text, port A stays at 8000.
    const Row rows[] = {
        {"older 0x8114 -2", kOlder + QStringList{"--live-le-code", "-2"}, 0, 49, {}},
        {"older 0x8114 -100", kOlder + QStringList{"--live-le-code", "-100"}, 0, 74, {}},
        {"older 0x8114 5", kOlder + QStringList{"--live-le-code", "5"}, 0, 58, {}},
        {"older 0x8114 -1", kOlder + QStringList{"--live-le-code", "-1"}, 0, 73, {}},
        {"newer, three ports", kNewer, 0, 0, {9000, 9001, 81}},
        {"newer, the web page", kNewer + QStringList{"--live-web", "SetDvrInfo2(location.host, 8100, 8200);"}, 0, 0,
         {8200, 8000, 80}},
        {"newer, a web page without the host", kNewer + QStringList{"--live-web", "SetDvrInfo2(8100, 8200);"}, 0, 0,
         {8000, 8000, 80}},
        {"mode 3 with cameras", {"--model", "WM16", "--version", "1.3.8.0"}, -1, 72, {}},
        {"mode 1", {"--model", "VU-V16", "--version", "V#1.3.6.0"}, -1, 77, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        DvrSim sim;
        ASSERT_TRUE(sim.start(row.sim));
        Events events;
        LiveGuard guard(LoggedInLive(sim.port(), events));
        qel_session s = guard.s;
        ASSERT_EQ(qel_live_start(s), 0);
        ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
        // The connection succeeds in the failing rows too; their error comes later, from the live
        // start.
        ASSERT_EQ(events.values(QEL_EV_CONNECT), std::vector<int64_t>{0});
        if (row.reason) {
            ASSERT_TRUE(events.waitFor(QEL_EV_WORKER_END));
            EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{row.end});
            char text[256];
            EXPECT_EQ(qel_get_reason(s, text, sizeof text), row.reason);
            continue;
        }
        // Port C is awaited and A and B are then read without a wait, so the check relies on C
        // being reported last.
        ASSERT_TRUE(events.waitFor(QEL_EV_LIVE_PORT_C));
        EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_A), std::vector<int64_t>{row.ports[0]});
        EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_B), std::vector<int64_t>{row.ports[1]});
        EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_C), std::vector<int64_t>{row.ports[2]});
        // Op 9 with 0x1, 0x4 and 0x10 selects cameras 0, 2 and 4.
        ASSERT_EQ(qel_live_show_ex(s, 0x1, 0x4, 0x10), 0);
        std::vector<uint32_t> words;
        // The first selection requests ask for all 8 cameras, 0xFF. The newest request is looked
        // at until its mask is another one, which is the reaction to the call above.
        EXPECT_TRUE(orvtest::waitUntil([&] {
            const auto requests = sim.received(QStringLiteral("811c"));
            words = requests.isEmpty() ? std::vector<uint32_t>{} : leWords(requests.back());
            return !words.empty() && words[0] != 0xFFu;
        }, 10000));
        const size_t cameras = size_t(rec(s)->head.connection->cameras);
        // One word for each camera and three more: 11 words with 8 cameras, the last one at index
        // cameras + 2.
        ASSERT_EQ(words.size(), cameras + 3u);
        EXPECT_EQ(words[0], 0x15u);
        EXPECT_EQ(words[2], 5u);             // skip value 5, no boost
        EXPECT_EQ(words[cameras + 2], 0u);  // no event callback
        EXPECT_EQ(qel_live_stop(s), 0);
    }
}

// A mode-3 DVR without cameras carries sound: G.726 at 8000 Hz through the
// audio slot, as the codec object decodes it.
TEST_F(DvrLiveLoops, Mode3SoundWithoutCameras)
{
    const std::vector<uint8_t> coded =
        audiotest::ffEncode({"-c:a", "g726le", "-code_size", "3", "-f", "g726le"}, "sound.g726le");
    ASSERT_GE(coded.size(), 960u);
    // With 3 bits per sample, 120 bytes are 320 samples. The 960 bytes are 8 such pieces and give
    // 2560 samples.
    const std::vector<uint8_t> sound(coded.begin(), coded.begin() + 960);
    const QString soundFile = orvtest::scratchDir() + "/live_mode3.g726";
    ASSERT_TRUE(orvtest::writeFile(soundFile, QByteArray(reinterpret_cast<const char *>(sound.data()), 960)));
    DvrSim sim;
    ASSERT_TRUE(sim.start({"--model", "WM0", "--version", "1.3.8.0", "--live-le-audio", soundFile,
                           "--live-audio-channel", "1", "--live-interval-ms", "10"}));
    Events events;
    AvLog av;
    LiveGuard guard(LoggedInLive(sim.port(), events));
    qel_session s = guard.s;
    qel_live_set_av_cb(s, &AvLog::Cb, &av);
    // Chooses channel 1, the one on which the simulator sends the sound.
    qel_live_audio(s, 1);
    ASSERT_EQ(qel_live_start(s), 0);
    ASSERT_TRUE(events.waitFor(QEL_EV_CONNECT));
    // Makes sure that the login led to mode 3 without cameras; with cameras, a mode-3 start ends
    // with reason 72, as in LeStartTable.
    ASSERT_EQ(rec(s)->head.connection->protocol_mode, 3);
    ASSERT_EQ(rec(s)->head.connection->cameras, 0);
    std::vector<int16_t> want;
    // G.726 is adaptive: each sample depends on the ones before. One fresh codec object therefore
    // decodes all pieces in order, as a new object for each piece would start from the wrong
    // state.
    vrk_codec *own = vrk_codec_new(512);
    ASSERT_NE(own, nullptr);
    vrk_codec_set_param(own, 8000);
    for (size_t i = 0; i < sound.size(); i += 120) {
        qel_audio a{};
        ASSERT_EQ(vrk_codec_decode(120, sound.data() + i, own, 0), 0);
        ASSERT_EQ(vrk_codec_get_audio(own, &a), 0);
        // The samples are taken out before the next piece is decoded; the length is again in
        // bytes.
        want.insert(want.end(), a.samples, a.samples + a.length / 2);
    }
    vrk_codec_delete(own);
    ASSERT_TRUE(orvtest::waitUntil([&] { return av.pcmSamples() >= want.size(); }, 10000));
    EXPECT_EQ(qel_live_stop(s), 0);
    EXPECT_EQ(events.values(QEL_EV_WORKER_END), std::vector<int64_t>{0});
    std::vector<int16_t> pcm;
    for (const Delivery &d : av.copy()) {
        EXPECT_EQ(d.channel, 1);
        pcm.insert(pcm.end(), d.pcm.begin(), d.pcm.end());
    }
    // Compares the whole run, so a lost, repeated or swapped packet fails as much as a wrong
    // sample.
    EXPECT_EQ(pcm, want);
}
