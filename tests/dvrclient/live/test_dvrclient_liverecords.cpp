// The live session's readers of the DVR's answers: status changes through
// the event callback, the records handed by pointer (storage, health,
// colours, alarm names, clock, event log, sg mode, DVR name, setup type),
// the 0x55AA event list and log, in both byte orders; and every body cut at
// every length.
#include "dvr_test_util.h"

#include <qel_live.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qelint;

using namespace dvrtest;

namespace {

// One call of the event callback. Text and stamp are kept by value, so the checks can read them
// after the answer is handled, whatever becomes of the pointers the callback got.
struct Call {
    int kind, index;
    std::string text;
    qel_time_stamp stamp;
};

int onEvent(void *user, const qel_time_stamp *stamp, int kind, int index, const char *text)
{
    static_cast<std::vector<Call> *>(user)->push_back({kind, index, text, *stamp});
    return 0;
}

// A body in either byte order.
class Bytes {
public:
    explicit Bytes(bool be) : m_be(be) {}
    Bytes &u32(uint32_t v)
    {
        // The shift picks the byte for position i: 0x01020304 is stored as 01 02 03 04 in
        // big-endian order (shifts 24, 16, 8, 0) and as 04 03 02 01 in little-endian order.
        for (int i = 0; i < 4; ++i)
            m_data.push_back(uint8_t(m_be ? v >> (24 - 8 * i) : v >> (8 * i)));
        return *this;
    }
    Bytes &u16(uint16_t v)
    {
        m_data.push_back(uint8_t(m_be ? v >> 8 : v));
        m_data.push_back(uint8_t(m_be ? v : v >> 8));
        return *this;
    }
    Bytes &u8(uint8_t v)
    {
        m_data.push_back(v);
        return *this;
    }
    // Pass nul = false for texts whose length stands elsewhere in the body or whose field the
    // caller fills up; a terminator would shift the fields behind it.
    Bytes &text(const std::string &t, bool nul = true)
    {
        m_data.insert(m_data.end(), t.begin(), t.end());
        if (nul)
            m_data.push_back(0);
        return *this;
    }
    Bytes &zeros(size_t n)
    {
        m_data.resize(m_data.size() + n, 0);
        return *this;
    }
    // A reference into the builder: on a temporary chain it is valid only until the full
    // expression ends, so callers hand it to feed at once or copy the vector.
    const std::vector<uint8_t> &data() const { return m_data; }

private:
    bool m_be;
    std::vector<uint8_t> m_data;
};

class DvrLiveRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qel_init(), 0);
        m_s = qel_live_new(1, 0);
        ASSERT_NE(m_s, nullptr);
        r = reinterpret_cast<qel_live_record *>(m_s);
        vrk_ra *ra = r->head.connection;
        // These counts decide how many entries a first status answer reports: four for each camera
        // kind, two sensors (kind 1) and the alarm outputs 0 to 2.
        ra->cameras = 4;
        ra->sensors = 2;
        ra->alarms = 3;
        ra->port = 9000;
        strcpy(ra->user, "admin");
        qel_set_cb(m_s, &Events::Callback, &events);
        qel_live_set_event_cb(m_s, onEvent, &calls);
    }
    void TearDown() override
    {
        qel_live_delete(m_s);
        qel_exit();
    }
    // Each body goes in a buffer of exactly its size.
    int feed(uint32_t cmd, const std::vector<uint8_t> &body, bool be, size_t cut = SIZE_MAX)
    {
        const size_t n = std::min(cut, body.size());
        // The allocation has exactly the length of the cut body, so AddressSanitizer reports a
        // read of even one byte past it; a vector with spare capacity could hide that. An empty
        // body allocates one byte but is passed as a null pointer with length 0.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[n ? n : 1]);
        if (n)
            memcpy(copy.get(), body.data(), n);
        return qel_live_handle_answer(r, cmd, n ? copy.get() : nullptr, uint32_t(n), be);
    }
    // A record's event value is its address as an integer. Where the result points into the
    // session's own record, as the tests check for several, it shows the state after later answers
    // too. Null means the event has not come yet.
    template <typename T> const T *last(int code)
    {
        const auto v = events.values(code);
        return v.empty() ? nullptr : reinterpret_cast<const T *>(intptr_t(v.back()));
    }

    qel_session m_s = nullptr;
    qel_live_record *r = nullptr;
    Events events;
    std::vector<Call> calls;
};

// Six words make the 24-byte head of a status answer; further words follow from offset 24, so
// more[i] lies at offset 24 + 4 * i.
std::vector<uint8_t> status(bool be, uint32_t loss, uint32_t sensor, uint32_t motion, uint32_t k5,
                            std::vector<uint32_t> more = {})
{
    Bytes b(be);
    // The date is the decimal number yyyymmdd, and the time counts milliseconds since midnight:
    // 10:05:07.250 is 36307 * 1000 + 250 = 36307250.
    b.u32(20261219).u32(((10 * 60 + 5) * 60 + 7) * 1000 + 250).u32(loss).u32(sensor).u32(motion).u32(k5);
    for (uint32_t w : more)
        b.u32(w);
    return b.data();
}

// Flattens the calls in the order they came, so one comparison checks their number, order and
// content. Each item ends with a space, which the expected strings must have too.
std::string kinds(const std::vector<Call> &calls)
{
    std::string out;
    for (const Call &c : calls)
        out += std::to_string(c.kind) + ":" + std::to_string(c.index) + "=" + c.text + " ";
    return out;
}

} // namespace

TEST_F(DvrLiveRecords, StatusChangesInBothByteOrders)
{
    struct Case {
        const char *name;
        bool be;
        std::vector<uint32_t> tail;  // 0x5AA5 words from offset 24
        std::string first;
    };
    const std::string le =
        "4:0=0 4:1=0 4:2=0 4:3=0 1:0=0 1:1=0 2:0=0 2:1=0 2:2=0 2:3=0 5:0=0 5:1=0 5:2=0 5:3=0 ";
    const std::string cams6and7 = "6:0=0 6:1=0 6:2=0 6:3=0 7:0=0 7:1=0 7:2=0 7:3=0 ";
    const std::string late = "20:0=0 20:1=0 20:2=0 20:3=0 21:0=0 21:1=0 21:2=0 21:3=0 22:0=0 22:1=0 22:2=0 22:3=0 ";
    // Two extra words end the body at 32 bytes, just before the alarm word at offset 32. Five end
    // it at 44 and add kind 8: the three outputs the DVR has and, besides them, output 31.
    const Case cases[] = {
        {"0x55AA", false, {}, le},
        {"0x5AA5 short", true, {0, 0}, le + cams6and7 + late},
        {"0x5AA5 with alarm outputs", true, {0, 0, 0, 0, 0},
         le + cams6and7 + "8:0=0 8:1=0 8:2=0 8:31=0 " + late},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A count of 0 makes the next answer the first one, which reports each entry even when its
        // bit is 0. Later answers report only what differs from the stored masks.
        r->st.status_count = 0;
        for (auto &m : r->st.masks)
            m = 0;
        calls.clear();
        feed(c.be ? 0x0305 : 0x811C, status(c.be, 0, 0, 0, 0, c.tail), c.be);
        EXPECT_EQ(kinds(calls), c.first);
        ASSERT_FALSE(calls.empty());
        const qel_time_stamp &t = calls[0].stamp;
        EXPECT_EQ(t.year * 10000 + t.month * 100 + t.day, 20261219);
        EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 100507);
        EXPECT_EQ(t.millisecond, 250);
        EXPECT_EQ(r->st.current_date, 20261219);
        // Only motion bit 3 rose.
        calls.clear();
        feed(c.be ? 0x0305 : 0x811C, status(c.be, 0, 0, 0x8, 0, c.tail), c.be);
        // Neither tail reaches offset 56, where the table words of the long form begin. In these
        // short 0x5AA5 forms the motion word therefore drives kind 21 as well as kind 2; 0x55AA
        // answers do not report kind 21.
        EXPECT_EQ(kinds(calls), c.be && c.tail.size() < 8 ? "2:3=1 21:3=1 " : "2:3=1 ");
        // Video loss of camera 1 and back: the camera waits for a key frame.
        r->st.channels[1].wait_key = 0;
        calls.clear();
        feed(c.be ? 0x0305 : 0x811C, status(c.be, 0x2, 0, 0x8, 0, c.tail), c.be);
        EXPECT_EQ(kinds(calls), "4:1=1 ");
        EXPECT_EQ(r->st.channels[1].wait_key.load(), 1);
        // Short answers fill the status tables from their masks: loss bit 1 sets entry 1 of table
        // 0, motion bit 3 sets entry 3 of table 3.
        EXPECT_EQ(r->st.tables[0][1], 1);
        EXPECT_EQ(r->st.tables[3][3], 1);
        EXPECT_EQ(r->st.status_count, 3);
    }
    // The second kind-5 mask (from 44 bytes) turns the text into "2".
    calls.clear();
    // The alarm word at offset 32 has bits 0 and 31, the second kind-5 mask at offset 40 has bit
    // 2. Loss and motion repeat the stored masks, so only kinds 5 and 8 report.
    feed(0x0305, status(true, 0x2, 0, 0x8, 0x1, {0, 0, 0x80000001u, 0, 0x4}), true);
    EXPECT_EQ(kinds(calls), "5:0=1 5:2=2 8:0=1 8:31=1 ");
    int alarms = 0;
    EXPECT_EQ(qel_live_get_alarm_status(m_s, &alarms), 0);
    EXPECT_EQ(uint32_t(alarms), 0x80000001u);
    // Without an event callback nothing is called, but the masks move on.
    qel_live_set_event_cb(m_s, nullptr, nullptr);
    calls.clear();
    feed(0x0305, status(true, 0xF, 0, 0, 0, {0, 0}), true);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(r->st.masks[kMaskVideoLoss].load(), 0xFu);
}

TEST_F(DvrLiveRecords, StorageArraysFollowTheDisksTheBodyHolds)
{
    for (bool be : {false, true}) {
        SCOPED_TRACE(be ? "0x5AA5" : "0x55AA");
        const uint32_t cmd = be ? 0x0124 : 0x100B;
        // The count word holds what the caller declares, whatever number of entries follows, so a
        // body can claim more disks than it has. The head takes 20 bytes and each entry 24.
        auto body = [&](uint32_t declared, int entries, bool extra) {
            Bytes b(be);
            b.u32(declared).u32(7).u32(8).u32(500).u32(925);
            for (int i = 0; i < entries; ++i)
                b.u32(i + 1).u32(100 + i).u32(200 + i).u32(10 + i).u32(20 + i).u32(30 + i);
            if (extra)
                b.u32(66);
            return b.data();
        };
        ASSERT_EQ(feed(cmd, body(2, 2, false), be), 0);
        const qel_storage_info *s = last<qel_storage_info>(QEL_EV_LIVE_STORAGE);
        ASSERT_EQ(s, &r->st.storage);
        EXPECT_EQ(s->disks, 2);
        EXPECT_EQ(s->value_a, 7);
        // Sizes arrive in millions and the ratio in tenths: 500 becomes 500e6 and 925 becomes
        // 92.5.
        EXPECT_EQ(s->total, 500e6);
        EXPECT_EQ(s->ratio, 92.5);
        EXPECT_EQ(s->extra, 55);
        EXPECT_EQ(s->disk_b[1], 101e6);
        EXPECT_EQ(s->disk_f[1], 31);
        // Only the addresses are kept, for comparison; nothing is read through them after the next
        // answer, which must bring arrays of its own for three disks.
        const void *arrays[6] = {s->disk_a, s->disk_b, s->disk_c, s->disk_d, s->disk_e, s->disk_f};
        ASSERT_EQ(feed(cmd, body(3, 3, true), be), 0);
        const void *now[6] = {s->disk_a, s->disk_b, s->disk_c, s->disk_d, s->disk_e, s->disk_f};
        for (int i = 0; i < 6; ++i)
            EXPECT_NE(now[i], arrays[i]) << i;
        EXPECT_EQ(s->disks, 3);
        EXPECT_EQ(s->disk_a[2], 3);
        EXPECT_EQ(s->disk_c[2], 202e6);
        EXPECT_EQ(s->disk_e[2], 22);
        // The 0x5AA5 reader takes the word behind the entries; the 0x55AA reader leaves the
        // default 55 although the body holds 66.
        EXPECT_EQ(s->extra, be ? 66 : 55);
        // A count the body does not hold: only the entries it holds count;
        // 2^31 disks in 20 bytes are none.
        ASSERT_EQ(feed(cmd, body(0x80000000u, 0, false), be), 0);
        // 2^31 entries of 24 bytes come to 12 * 2^32 bytes, which is 0 in 32 bits, so a length
        // check on such a product would pass. The count has to be bounded by what follows the head
        // instead: (20 - 20) / 24 = 0 entries.
        EXPECT_EQ(s->disks, 0);
        EXPECT_EQ(s->disk_a, nullptr);
        ASSERT_EQ(feed(cmd, body(0x7FFFFFFF, 1, false), be), 0);
        EXPECT_EQ(s->disks, 1);
        EXPECT_EQ(s->disk_d[0], 10);
        // An empty body is no answer.
        const int before = events.count(QEL_EV_LIVE_STORAGE);
        EXPECT_EQ(feed(cmd, {}, be), -1);
        EXPECT_EQ(events.count(QEL_EV_LIVE_STORAGE), before);
    }
}

TEST_F(DvrLiveRecords, HealthLongFormFillsTheStatusTables)
{
    // The health record takes value_a, ratio and the disk_b sizes from the storage record, so a
    // storage answer has to come first. It holds one disk against two in the health body, which
    // shows what a disk without a storage entry gets.
    ASSERT_EQ(feed(0x0124, Bytes(true).u32(1).u32(7).u32(8).u32(500).u32(925).u32(1).u32(100).u32(200).u32(10).u32(20).u32(30).data(), true), 0);
    Bytes b(true);
    // The words are the status, two sizes, two times, the disk count, a pair for each disk (11, 12
    // and 21, 22), the extra value and word_w. The nine table words follow.
    b.u32(3).u32(40).u32(41).u32(0).u32(0xFFFFFFFFu).u32(2).u32(11).u32(12).u32(21).u32(22).u32(77).u32(88);
    const uint32_t tables[9] = {0x1, 0x2, 0x4, 0x8, 0x3, 0x5, 0x6, 0x7, 0x9};
    for (uint32_t w : tables)
        b.u32(w);
    ASSERT_EQ(feed(0x0125, b.data(), true), 0);
    const qel_health_info *h = last<qel_health_info>(QEL_EV_LIVE_HEALTH);
    ASSERT_EQ(h, &r->st.health);
    EXPECT_EQ(h->status, 3);
    EXPECT_EQ(h->size_b, 41e6);
    EXPECT_EQ(h->first_time.year, 1970);
    EXPECT_EQ(h->second_time.year, 1970);  // a negative count counts as 0
    EXPECT_EQ(h->disks, 2);
    EXPECT_EQ(h->disk_a[1], 21);
    EXPECT_EQ(h->disk_f[1], 22);
    EXPECT_EQ(h->disk_b[0], 100e6);  // copied from the storage record
    EXPECT_EQ(h->disk_b[1], 0.0);    // the storage record has one disk
    EXPECT_EQ(h->extra, 77);
    EXPECT_EQ(h->word_w, 88);
    EXPECT_EQ(h->value_a, 7);
    EXPECT_EQ(h->ratio, 92.5);
    // Words in the order of tables 0, 1, 2, 4, 3, 6, 5, 7, 8.
    const int order[9] = {0, 1, 2, 4, 3, 6, 5, 7, 8};
    for (int i = 0; i < 9; ++i) {
        // The health record points at the session's status tables instead of holding copies, so a
        // later status answer changes what it shows.
        ASSERT_EQ(h->tables[order[i]], r->st.tables[order[i]]);
        for (int n = 0; n < 32; ++n)
            EXPECT_EQ(h->tables[order[i]][n], (tables[i] >> n) & 1) << i << " " << n;
    }
    // The long status form: a changed table raises the health event again.
    const int before = events.count(QEL_EV_LIVE_HEALTH);
    std::vector<uint32_t> tail(16, 0);  // offsets 24..84
    tail[8] = 0x10;                     // offset 56: table 0
    // Table 0 goes from 0x1 to 0x10 and the words behind it are 0, yet the whole answer raises a
    // single event.
    feed(0x0305, status(true, 0, 0, 0, 0, tail), true);
    EXPECT_EQ(events.count(QEL_EV_LIVE_HEALTH), before + 1);
    EXPECT_EQ(r->st.tables[0][4], 1);
    feed(0x0305, status(true, 0, 0, 0, 0, tail), true);
    EXPECT_EQ(events.count(QEL_EV_LIVE_HEALTH), before + 1);  // nothing changed
    // A short health body: the extra value stays at its default.
    ASSERT_EQ(feed(0x0125, Bytes(true).u32(1).u32(2).data(), true), 0);
    // The long answer had left 77 and two disks here; a body of two words brings back the defaults
    // instead of keeping older values.
    EXPECT_EQ(h->extra, 55);
    EXPECT_EQ(h->disks, 0);
}

TEST_F(DvrLiveRecords, ColoursNamesClockLogAndSg)
{
    // Colour table, short (values 0..4) and long (with 5 and 6).
    std::vector<uint8_t> table;
    // Value v of camera c is 10 * c + v, so a result names its own position: 34 is value 4 of
    // camera 3.
    for (int c = 0; c < 4; ++c)
        for (int v = 0; v < 5; ++v)
            table.push_back(uint8_t(c * 10 + v));
    ASSERT_EQ(feed(0x0700, table, true), 0);
    qel_colour out{};
    EXPECT_EQ(qel_live_get_color(m_s, 3, &out), 0);
    EXPECT_EQ(out.value[4], 34);
    EXPECT_EQ(out.value[5], 0);
    // The long form appends the pairs of values 5 and 6 behind all 20 bytes of the short form, not
    // inside each camera's five, and so has 28 bytes.
    for (int c = 0; c < 4; ++c)
        table.insert(table.end(), {uint8_t(c * 10 + 5), uint8_t(c * 10 + 6)});
    ASSERT_EQ(feed(0x0700, table, true), 0);
    EXPECT_EQ(last<qel_colour>(QEL_EV_LIVE_COLOUR), r->st.colours);
    EXPECT_EQ(qel_live_get_color(m_s, 2, &out), 0);
    EXPECT_EQ(out.value[6], 26);
    // One camera's colour: 8 bytes give values 5 and 6, 7 bytes only 5.
    ASSERT_EQ(feed(0x0701, {1, 50, 51, 52, 53, 54, 55, 56}, true), 0);
    EXPECT_EQ(qel_live_get_color(m_s, 1, &out), 0);
    EXPECT_EQ(out.value[0], 50);
    EXPECT_EQ(out.value[6], 56);
    ASSERT_EQ(feed(0x0701, {1, 60, 61, 62, 63, 64, 65}, true), 0);
    EXPECT_EQ(qel_live_get_color(m_s, 1, &out), 0);
    EXPECT_EQ(out.value[5], 65);
    EXPECT_EQ(out.value[6], 0);
    const int colourEvents = events.count(QEL_EV_LIVE_COLOUR);
    feed(0x0701, {4, 1, 2, 3, 4, 5, 6, 7}, true);  // camera 4 of 4
    EXPECT_EQ(events.count(QEL_EV_LIVE_COLOUR), colourEvents);

    // Alarm names: 31 are taken, 32 ignored; each cut to 255 bytes.
    auto names = [](int count, size_t first) {
        Bytes b(true);
        b.u32(uint32_t(count));
        b.u8(uint8_t(first));
        for (int i = 1; i < count; ++i)
            b.u8(3);
        b.text(std::string(first, 'N'), false);
        for (int i = 1; i < count; ++i)
            b.text("A" + std::string(1, char('a' + i % 26)) + "!", false);
        return b.data();
    };
    ASSERT_EQ(feed(0x0710, names(31, 200), true), 0);
    EXPECT_EQ(events.values(QEL_EV_LIVE_ALARM_NAMES), std::vector<int64_t>{0});
    EXPECT_EQ(std::string(r->st.alarm_names[0]), std::string(200, 'N'));
    EXPECT_STREQ(r->st.alarm_names[30], "Ae!");
    feed(0x0710, names(32, 5), true);
    EXPECT_EQ(events.count(QEL_EV_LIVE_ALARM_NAMES), 1);
    EXPECT_STREQ(r->st.alarm_names[30], "Ae!");

    // The clock: 18 characters are too few, 19 are a time.
    feed(0x0131, Bytes(true).text("2026/12/19 11:02:0").data(), true);
    EXPECT_EQ(events.count(QEL_EV_LIVE_CLOCK), 0);
    feed(0x0131, Bytes(true).text("2026/12/19 11:02:03").data(), true);
    const qel_time_stamp *clock = last<qel_time_stamp>(QEL_EV_LIVE_CLOCK);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->year * 10000 + clock->month * 100 + clock->day, 20261219);
    EXPECT_EQ(clock->hour * 10000 + clock->minute * 100 + clock->second, 110203);

    // The event log: two entries; a 2500-byte text keeps 2000.
    Bytes log(true);
    log.u32(2);
    // An entry has 24 bytes before its text, the last word being the text's length. The second
    // entry is found only if the reader steps over all 2500 bytes although it keeps 2000.
    log.u32(0xA1).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6).u32(0xB1).u32(2500).text(std::string(2500, 't'), false);
    log.u32(0xA2).u16(7).u16(8).u16(9).u16(10).u16(11).u16(12).u32(0xB2).u32(2).text("ok", false);
    std::vector<qel_event_log_entry> entries;
    events.onEvent = [&](int code, int64_t value) {
        if (code == QEL_EV_LIVE_EVENT_LOG)
            entries.push_back(*reinterpret_cast<const qel_event_log_entry *>(intptr_t(value)));
        return 0;
    };
    ASSERT_EQ(feed(0x0307, log.data(), true), 0);
    // The hook refers to the local vector, so it is taken out before an event raised after this
    // test's body, as in TearDown, could reach it.
    events.onEvent = nullptr;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].word_a, 0xA1u);
    EXPECT_EQ(entries[0].values[5], 6);
    EXPECT_EQ(entries[0].text_length, 2000u);
    EXPECT_EQ(std::string(entries[0].text, 2000), std::string(2000, 't'));
    EXPECT_EQ(entries[1].word_b, 0xB2u);
    EXPECT_STREQ(entries[1].text, "ok");

    // sg answers: value 2 from 8 bytes, value 3 from 12; the set answer
    // flags a mode other than the one sent.
    struct Sg {
        uint32_t cmd;
        std::vector<uint8_t> body;
        int sent;
        qel_sg_answer expect;
    };
    // The first byte is signed: 0xFE is mode -2. A set answer of two bytes is too short for
    // value2, so its 9 is not taken.
    const Sg sgs[] = {
        {0x0801, {0xFE}, 0, {0, -2, 0, 0}},
        {0x0801, {3, 4, 5, 0, 0, 0, 0, 0}, 0, {0, 3, 4, 0}},
        {0x0801, {3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, {0, 3, 4, 5}},
        {0x0800, {2, 9}, 2, {0, 2, 0, 0}},
        {0x0800, {2, 9}, 1, {1, 2, 0, 0}},
    };
    for (const Sg &sg : sgs) {
        r->st.sg_mode = sg.sent;
        ASSERT_EQ(feed(sg.cmd, sg.body, true), 0);
        const qel_sg_answer *a = last<qel_sg_answer>(sg.cmd == 0x0800 ? QEL_EV_LIVE_SG_SET : QEL_EV_LIVE_SG_MODE);
        ASSERT_EQ(a, &r->st.sg);
        // Comparing the whole record also catches leftovers: the first set answer follows one that
        // stored 4 and 5, and has to show 0 in both places.
        EXPECT_EQ(memcmp(a, &sg.expect, sizeof *a), 0) << a->changed << " " << a->mode << " " << a->value2 << " "
                                                        << a->value3;
    }

    // DVR name, panic answer, ports (0 becomes the login port).
    feed(0x0711, Bytes(true).text("Gate house").data(), true);
    EXPECT_STREQ(last<char>(QEL_EV_LIVE_DVR_NAME), "Gate house");
    char name[64];
    qel_get_dvr_name(m_s, name, sizeof name);
    EXPECT_STREQ(name, "Gate house");
    feed(0x0708, Bytes(true).u32(5).data(), true);
    EXPECT_EQ(events.values(QEL_EV_LIVE_PANIC), std::vector<int64_t>{5});
    feed(0x0123, Bytes(true).u32(0).u32(0).u32(8001).u32(80).data(), true);
    feed(0x100A, Bytes(false).u32(7000).u32(7001).u32(7002).data(), false);
    EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_A), (std::vector<int64_t>{9000, 7000}));
    EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_B), (std::vector<int64_t>{8001, 7001}));
    EXPECT_EQ(events.values(QEL_EV_LIVE_PORT_C), (std::vector<int64_t>{80, 7002}));
}

TEST_F(DvrLiveRecords, SetupType)
{
    struct Case {
        std::vector<uint8_t> body;
        int value, reason;
    };
    auto text = [](const std::string &t) { return Bytes(true).text(t).data(); };
    // The body must be the text and exactly one terminator: a second NUL, added below, fails just
    // as a missing one does.
    std::vector<uint8_t> longer = text("dll:rs.dll conf:a img:b log:c");
    longer.push_back(0);
    // Reason 83 stands for a wrong end of the body, 84 for a first key other than dll, and 85 for
    // a later field that is empty or absent. A dll value that is not recognised still parses: the
    // result is -1 with reason 0.
    const Case cases[] = {
        {text("dll:setup_win32.7z conf:a.cfg img:b.bin log:c.txt"), 1, 0},
        {text("dll:rs.dll conf:a img:b log:c"), 0, 0},
        {text("dll:other.bin conf:a img:b log:c"), -1, 0},
        {longer, -1, 83},
        {Bytes(true).text("dll:rs.dll conf:a img:b log:c", false).data(), -1, 83},
        {text("lib:rs.dll conf:a img:b log:c"), -1, 84},
        {text("dll:rs.dll conf: img:b log:c"), -1, 85},
        {text("dll:rs.dll"), -1, 85},
    };
    for (const Case &c : cases) {
        // A good answer must leave 0 here, and the code of the case before would otherwise still
        // stand.
        r->head.reason = 0;
        ASSERT_EQ(feed(0x0600, c.body, true), 0);
        EXPECT_EQ(events.values(QEL_EV_LIVE_SETUP_TYPE).back(), c.value);
        EXPECT_EQ(r->head.reason, c.reason);
    }
    char reason[128];
    qel_get_reason(m_s, reason, sizeof reason);
    EXPECT_STREQ(reason, "DNPC_RS_CAPS Parse Error!!");
}

TEST_F(DvrLiveRecords, EventListAndLogOf0x55AA)
{
    // Each entry has 16 bytes, the last four being the text's length; only types 48 to 63 carry
    // the text itself.
    auto entry = [](Bytes &b, int type, int h, int m, int s, const std::string &text) {
        b.u8(uint8_t(type)).u8(uint8_t(h)).u8(uint8_t(m)).u8(uint8_t(s)).zeros(8).u32(uint32_t(text.size()));
        if (type >= 48 && type < 64)
            b.text(text, false);
    };
    Bytes list(false);
    list.u32(6);
    // Kind and index are the type's quotient and remainder by 16: 50 is 3:2 and 70 is 4:6. Type
    // 0x93, with quotient 9, comes out as kind 0 with index 3.
    entry(list, 3, 1, 2, 3, "");
    entry(list, 17, 4, 5, 6, "");
    entry(list, 35, 7, 8, 9, "");
    entry(list, 50, 10, 11, 12, "POS 12.50");
    entry(list, 70, 13, 14, 15, "");
    entry(list, 0x93, 16, 17, 18, "");
    // Without a known date nothing is reported.
    feed(0x1008, list.data(), false);
    EXPECT_TRUE(calls.empty());
    // List entries carry only a time of day; this status answer supplies the date. Its own reports
    // are cleared before the list is fed again.
    feed(0x811C, status(false, 0, 0, 0, 0), false);
    calls.clear();
    feed(0x1008, list.data(), false);
    EXPECT_EQ(kinds(calls), "0:3= 1:1= 2:3= 3:2=POS 12.50 4:6= 0:3= ");
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[3].stamp.hour * 10000 + calls[3].stamp.minute * 100 + calls[3].stamp.second, 101112);
    EXPECT_EQ(calls[3].stamp.day, 19);
    EXPECT_EQ(calls[3].stamp.millisecond, 0);

    // A log entry is a 16-byte head and a 60-byte text field filled up with zeros. The text may
    // have at most 60 characters, because 60 - text.size() is unsigned and would wrap.
    auto logEntry = [](Bytes &b, int type, const std::string &text) {
        b.zeros(6).u16(9).u16(30).u16(15).u16(uint16_t(type)).zeros(2).text(text, false).zeros(60 - text.size());
    };
    Bytes log(false);
    log.u32(3);
    logEntry(log, 0x1010, "watchdog");
    logEntry(log, 0x90, "x");
    logEntry(log, 70, "cam 7");
    // The log is reported only to the login name admin, letter for letter: a capital, a trailing
    // space or a missing letter silences it.
    const struct {
        const char *user;
        bool reported;
    } users[] = {{"admin", true}, {"Admin", false}, {"admin ", false}, {"admi", false}};
    for (const auto &u : users) {
        SCOPED_TRACE(u.user);
        strcpy(r->head.connection->user, u.user);
        calls.clear();
        feed(0x1009, log.data(), false);
        // Type 70 is 6 above 64, where the VideoLoss names begin, and channels are counted from 1,
        // hence 7. Type 0x90 has no name and is printed in hex.
        EXPECT_EQ(kinds(calls),
                  u.reported ? "10:0=Abnormal Reset(watchdog) 10:0=Type:0x90(x) 10:0=VideoLoss7(cam 7) " : "");
    }
    // Hours of 65535 are the DVR's nonsense, not an overflow.
    strcpy(r->head.connection->user, "admin");
    Bytes odd(false);
    // 65535 hours are 235926000000 milliseconds, far more than 32 bits hold. The entry still has
    // to be reported with its text.
    odd.u32(1).zeros(6).u16(65535).u16(65535).u16(65535).u16(0x2000).zeros(2).text("x", false).zeros(59);
    calls.clear();
    feed(0x1009, odd.data(), false);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "Log-In(x)");

    const std::pair<int, const char *> texts[] = {
        {0, "Ch1 File"},      {15, "Ch16 File"},       {16, "Sensor1"},     {47, "Motion16"},
        {48, "Ch1 Textin"},   {79, "VideoLoss16"},     {80, "DVR Power On"}, {83, "Type:0x53"},
        {89, "New Time"},     {0x1002, "System Upgrade"}, {0x7002, "Network Upgrade"}, {0x7001, "Type:0x7001"},
    };
    char out[64];
    for (const auto &t : texts) {
        qel_live_event_text(t.first, 0, out, sizeof out);
        EXPECT_STREQ(out, t.second);
    }
    qel_live_event_text(64, 1, out, sizeof out);
    EXPECT_STREQ(out, "VideoIn1");
}

// Every answer cut at every length: nothing is read past the body (ASan),
// and a cut field keeps its default.
TEST_F(DvrLiveRecords, EveryBodyCutAtEveryLength)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> le, be;
    for (bool big : {false, true}) {
        auto &list = big ? be : le;
        std::vector<uint32_t> tail(17, 0xFFFF);
        list.push_back({big ? 0x0305u : 0x811Cu, status(big, 1, 2, 3, 4, big ? tail : std::vector<uint32_t>{})});
        Bytes storage(big);
        storage.u32(2).u32(1).u32(2).u32(3).u32(4).zeros(48).u32(66);
        list.push_back({big ? 0x0124u : 0x100Bu, storage.data()});
    }
    Bytes list(false);
    list.u32(2).u8(50).zeros(11).u32(5).text("abcde", false).u8(3).zeros(11).u32(0);
    le.push_back({0x1008, list.data()});
    Bytes log(false);
    log.u32(2).zeros(16).text("one", false).zeros(57).zeros(16).text("two", false).zeros(57);
    le.push_back({0x1009, log.data()});
    le.push_back({0x100A, Bytes(false).u32(1).u32(2).u32(3).data()});
    Bytes health(true);
    health.u32(1).u32(2).u32(3).u32(4).u32(5).u32(2).zeros(16).u32(66).u32(77).zeros(36);
    be.push_back({0x0125, health.data()});
    be.push_back({0x0131, Bytes(true).text("2026/12/19 11:02:03").data()});
    Bytes elog(true);
    elog.u32(2).zeros(20).u32(3).text("abc", false).zeros(20).u32(1).text("d", false);
    be.push_back({0x0307, elog.data()});
    be.push_back({0x0600, Bytes(true).text("dll:rs.dll conf:a img:b log:c").data()});
    be.push_back({0x0700, std::vector<uint8_t>(28, 7)});
    be.push_back({0x0701, {1, 2, 3, 4, 5, 6, 7, 8}});
    be.push_back({0x0708, Bytes(true).u32(1).data()});
    Bytes names(true);
    names.u32(2).u8(3).u8(4).text("abcdefg", false);
    be.push_back({0x0710, names.data()});
    be.push_back({0x0711, Bytes(true).text("name").data()});
    be.push_back({0x0800, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    be.push_back({0x0801, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    be.push_back({0x0123, Bytes(true).u32(0).u32(1).u32(2).u32(3).data()});
    be.push_back({0x0303, Bytes(true).u32(0x80000000u).data()});
    for (bool big : {false, true})
        for (const auto &a : big ? be : le)
            for (size_t cut = 0; cut <= a.second.size(); ++cut) {
                SCOPED_TRACE(testing::Message() << std::hex << a.first << " cut at " << std::dec << cut);
                // Even cuts are handled as a first status answer and odd ones as a later answer,
                // so cuts reach both ways through the reader.
                r->st.status_count = int(cut % 2);
                feed(a.first, a.second, big, cut);
                const qel_storage_info &s = r->st.storage;
                ASSERT_GE(s.disks, 0);
                ASSERT_LE(s.disks, 2);
                // The extra value fills the last four of the 72 bytes, so cuts at 68 to 71 hold
                // only part of it and must leave 55.
                if (a.first == 0x0124 || a.first == 0x100B)
                    EXPECT_EQ(s.extra, big && cut == a.second.size() ? 66 : 55);
            }
    EXPECT_EQ(qel_live_handle_answer(r, 0x9999, nullptr, 0, true), -1);
}
