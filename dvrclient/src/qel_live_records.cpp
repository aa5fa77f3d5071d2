// The live session's readers of the DVR's status, answers and records, each
// on its body alone in either byte order; what they report through the
// session callback and the event callback.
#include "qel_live.h"
#include "qel_setup_caps.h"

#include "dl_common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace qelint {

namespace {

// The bytes are copied out because a field of a body may sit at any address, aligned or not. The
// swap for be presumes a little-endian host. Nothing is bounds-checked here, so the caller must
// know that four bytes are there.
uint32_t rd32(const uint8_t *p, bool be)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return be ? __builtin_bswap32(v) : v;
}

// Works like rd32 for two bytes: the bytes 01 02 read as 0x0102 when be is set and as 0x0201
// otherwise.
uint16_t rd16(const uint8_t *p, bool be)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return be ? __builtin_bswap16(v) : v;
}

// Words of a body; a word the body does not hold reads as the fallback.
struct Body {
    const uint8_t *p;
    uint32_t n;
    bool be;
    // The sum is made in 64 bits, so an offset built from lengths the DVR sent cannot wrap round
    // and pass the test.
    bool has(uint64_t offset, uint64_t size = 4) const { return offset + size <= n; }
    uint32_t u32(uint64_t offset, uint32_t fallback = 0) const { return has(offset) ? rd32(p + offset, be) : fallback; }
    int32_t i32(uint64_t offset, int32_t fallback = 0) const { return int32_t(u32(offset, uint32_t(fallback))); }
};

int report(qel_live_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

// Grows or shrinks an array to count zeroed elements; the new one is made
// before the old one goes, so a changed count always moves it.
template <typename T> bool resize(T *&array, int count)
{
    T *fresh = nullptr;
    if (count > 0) {
        // If this fails, the old array is still in place and still owned by the record; sizeArrays
        // then decides what to drop.
        fresh = static_cast<T *>(calloc(size_t(count), sizeof(T)));
        if (!fresh)
            return false;
    }
    free(array);
    array = fresh;
    return true;
}

// The pointers are nulled after the free, so a second call does no harm and sizeArrays sees that
// the arrays are gone.
template <typename Record> void freeArrays(Record &r)
{
    free(r.disk_a);
    free(r.disk_b);
    free(r.disk_c);
    free(r.disk_d);
    free(r.disk_e);
    free(r.disk_f);
    r.disk_a = nullptr;
    r.disk_b = r.disk_c = nullptr;
    r.disk_d = r.disk_e = r.disk_f = nullptr;
}

// The six arrays at count elements, reallocated when the count changes;
// false (the record without disks) when memory runs out.
template <typename Record> bool sizeArrays(Record &r, int count)
{
    // With an unchanged count the arrays keep their old contents, so a caller has to write every
    // element itself.
    if (count == r.disks && (count == 0 || r.disk_a))
        return true;
    if (resize(r.disk_a, count) && resize(r.disk_b, count) && resize(r.disk_c, count) && resize(r.disk_d, count) &&
        resize(r.disk_e, count) && resize(r.disk_f, count)) {
        r.disks = count;
        return true;
    }
    // Some arrays may already have the new count while others keep the old one. Dropping all six
    // keeps the rule that disks is the length of each of them.
    freeArrays(r);
    r.disks = 0;
    return false;
}

// Disk entries a body declares, limited to those it holds.
int diskCount(int32_t declared, uint32_t length, uint32_t head, uint32_t stride)
{
    // A body of 68 bytes with a head of 20 and a stride of 24 holds (68 - 20) / 24 = 2 entries, so
    // a declared 5 becomes 2. A body shorter than its head holds none, and a negative declaration
    // also gives 0.
    const int64_t held = length >= head ? int64_t(length - head) / stride : 0;
    return int(std::clamp<int64_t>(declared, 0, held));
}

// Reads a head of 20 bytes and then 24 bytes for each disk into the session's one storage record.
// health() later takes part of its values from that record, so what is stored here outlives the
// report.
void storage(qel_live_record *s, const Body &b)
{
    qel_storage_info &r = s->st.storage;
    const int count = diskCount(b.i32(0), b.n, 20, 24);
    if (!sizeArrays(r, count))
        dl_log("live: no memory for %d disks", count);
    r.value_a = b.i32(4);
    r.value_b = b.i32(8);
    // The DVR sends sizes in units of a million and the ratio in tenths: 375 becomes 37.5. The
    // sizes are read unsigned, so large ones do not turn negative.
    r.total = double(b.u32(12)) * 1e6;
    r.ratio = double(b.i32(16)) / 10.0;
    // The bound is r.disks and not count: after a failed allocation it is 0 and the null arrays
    // are not touched.
    for (int i = 0; i < r.disks; ++i) {
        const uint64_t o = 20 + uint64_t(i) * 24;
        r.disk_a[i] = b.i32(o);
        r.disk_b[i] = double(b.u32(o + 4)) * 1e6;
        r.disk_c[i] = double(b.u32(o + 8)) * 1e6;
        r.disk_d[i] = b.i32(o + 12);
        r.disk_e[i] = b.i32(o + 16);
        r.disk_f[i] = b.i32(o + 20);
    }
    r.extra = 55;
    const uint64_t after = 20 + uint64_t(r.disks) * 24;
    // The trailing word is looked for only if every declared disk was read. With a clamped count
    // the position after the last disk read would not be the end of the list, and the default
    // stays.
    if (b.be && r.disks == b.i32(0) && b.has(after))
        r.extra = b.i32(after);
    // The host gets a pointer into the session, not a copy. The next storage answer overwrites the
    // record and, if the number of disks differs, frees the arrays it points to.
    report(s, QEL_EV_LIVE_STORAGE, int64_t(reinterpret_cast<intptr_t>(&r)));
}

// Gives local time by the time zone of this machine. A negative count of seconds is taken as 0,
// the start of the epoch. tm counts years from 1900 and months from 0, hence the two additions.
qel_time_stamp fromSeconds(int32_t seconds)
{
    const time_t t = seconds < 0 ? 0 : time_t(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    return qel_time_stamp{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, 0};
}

// Bit n of word: camera n of the table.
void fillTable(uint8_t *table, uint32_t word)
{
    for (int n = 0; n < kLiveCameras; ++n)
        table[n] = uint8_t((word >> n) & 1);
}

// Builds the health record from this body and from the last storage answer: the body has only two
// words for each disk, and the other four values are taken from the storage record at the same
// index.
void health(qel_live_record *s, const Body &b)
{
    qel_live_state &st = s->st;
    qel_health_info &r = st.health;
    const qel_storage_info &sd = st.storage;
    const int count = diskCount(b.i32(20), b.n, 24, 8);
    if (!sizeArrays(r, count))
        dl_log("live: no memory for %d disks", count);
    r.status = b.i32(0);
    r.size_a = double(b.u32(4)) * 1e6;
    r.size_b = double(b.u32(8)) * 1e6;
    r.first_time = fromSeconds(b.i32(12));
    r.second_time = fromSeconds(b.i32(16));
    for (int i = 0; i < r.disks; ++i) {
        const uint64_t o = 24 + uint64_t(i) * 8;
        // The two answers can differ in their number of disks; a disk the storage record does not
        // have gets zeros instead of a read past its arrays.
        const bool stored = i < sd.disks;
        r.disk_a[i] = b.i32(o);
        r.disk_b[i] = stored ? sd.disk_b[i] : 0.0;
        r.disk_c[i] = stored ? sd.disk_c[i] : 0.0;
        r.disk_d[i] = stored ? sd.disk_d[i] : 0;
        r.disk_e[i] = stored ? sd.disk_e[i] : 0;
        r.disk_f[i] = b.i32(o + 4);
    }
    r.value_a = sd.value_a;
    r.value_b = sd.value_b;
    r.ratio = sd.ratio;
    const uint64_t after = 24 + uint64_t(r.disks) * 8;
    r.extra = b.i32(after, 55);
    r.word_w = b.i32(after + 4);
    if (b.n > after + 8) {
        // The words come in another order than the session's tables: word 3 fills table 4 and word
        // 4 fills table 3, and words 5 and 6 are crossed likewise. The long status form uses an
        // order of its own, so the two lists cannot be shared.
        static const int order[9] = {0, 1, 2, 4, 3, 6, 5, 7, 8};
        // A word the body does not hold leaves its table as an earlier answer or status set it.
        for (int i = 0; i < 9; ++i)
            if (b.has(after + 8 + 4 * uint64_t(i)))
                fillTable(st.tables[order[i]], b.u32(after + 8 + 4 * uint64_t(i)));
    }
    // The record points at the session's tables, so a later status that rewrites them also changes
    // what a host sees through this record.
    for (int i = 0; i < 9; ++i)
        r.tables[i] = st.tables[i];
    report(s, QEL_EV_LIVE_HEALTH, int64_t(reinterpret_cast<intptr_t>(&r)));
}

// The body holds five bytes for each camera and then, optionally, a second block of two bytes for
// each. With 16 cameras, camera 3 has bytes 15 to 19 and, in the second block, bytes 80 + 6 and
// 87. Values the body does not reach stay 0.
void colourTable(qel_live_record *s, const Body &b)
{
    qel_colour *table = s->st.colours;
    const int n = qel_live_cameras(s);
    memset(table, 0, sizeof s->st.colours);
    for (int c = 0; c < n; ++c)
        for (int v = 0; v < 5; ++v)
            if (b.has(uint64_t(c) * 5 + uint64_t(v), 1))
                table[c].value[v] = b.p[c * 5 + v];
    // The second block starts after 5 * n bytes, so its place depends on the camera count of the
    // session and not on anything in the body.
    if (b.n > uint32_t(5 * n))
        for (int c = 0; c < n; ++c)
            for (int v = 0; v < 2; ++v) {
                const uint64_t o = uint64_t(5 * n) + uint64_t(c) * 2 + uint64_t(v);
                if (b.has(o, 1))
                    table[c].value[5 + v] = b.p[o];
            }
    report(s, QEL_EV_LIVE_COLOUR, int64_t(reinterpret_cast<intptr_t>(table)));
}

void oneColour(qel_live_record *s, const Body &b)
{
    // Reading byte 0 without a test relies on qel_live_handle_answer, which turns empty bodies
    // away.
    const int c = b.p[0];
    if (c >= qel_live_cameras(s))
        return;
    qel_colour &colour = s->st.colours[c];
    // Value 6 is the eighth byte: a body of seven has none.
    for (int v = 0; v < 7; ++v)
        colour.value[v] = b.has(uint64_t(v) + 1, 1) ? b.p[v + 1] : 0;
    // One camera changed, yet the whole table is reported, so the host handles this event as it
    // does the one from colourTable.
    report(s, QEL_EV_LIVE_COLOUR, int64_t(reinterpret_cast<intptr_t>(s->st.colours)));
}

// The body is a count word, one length byte for each name, and then the names end to end without
// terminators. With two names of lengths 5 and 3 the lengths are at bytes 4 and 5 and the texts
// start at 6 and 11.
void alarmNames(qel_live_record *s, const Body &b)
{
    if (!b.has(0))
        return;
    const uint32_t count = b.u32(0);
    if (count > 31)
        return;
    qel_live_state &st = s->st;
    memset(st.alarm_names, 0, sizeof st.alarm_names);
    uint64_t at = 4 + uint64_t(count);
    for (uint32_t i = 0; i < count && b.has(4 + uint64_t(i), 1); ++i) {
        const uint64_t length = b.p[4 + i];
        // A name may claim more bytes than are left, or start past the end after an earlier claim;
        // it is then cut or left empty.
        const uint64_t held = at < b.n ? std::min<uint64_t>(length, b.n - at) : 0;
        const size_t keep = size_t(std::min<uint64_t>(held, 255));
        if (keep)
            memcpy(st.alarm_names[i], b.p + at, keep);
        st.alarm_names[i][keep] = 0;
        // The step is the declared length, not the kept one, since the next name's place follows
        // from what the DVR declared.
        at += length;
    }
    report(s, QEL_EV_LIVE_ALARM_NAMES, 0);
}

void clockText(qel_live_record *s, const Body &b)
{
    char text[64];
    dl_text_copy(text, sizeof text, b.p, b.n);
    // The full form, as in "2024/03/15 13:05:09", has 19 characters. The widths in the scan are
    // only upper limits, so this test is what turns away shorter texts.
    if (strlen(text) <= 18)
        return;
    // The scan fills a local stamp, so a text that fails halfway leaves the stored clock as it
    // was.
    qel_time_stamp t{};
    if (sscanf(text, "%04d/%02d/%02d %02d:%02d:%02d", &t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second) !=
        6)
        return;
    s->st.clock = t;
    report(s, QEL_EV_LIVE_CLOCK, int64_t(reinterpret_cast<intptr_t>(&s->st.clock)));
}

// Each entry has a head of 24 bytes (a word, six 16-bit values, a word and the text length)
// followed by its text. The loop ends at the count or at the first head the body does not hold in
// full, whichever comes first.
void eventLog(qel_live_record *s, const Body &b)
{
    const uint32_t count = b.u32(0);
    qel_event_log_entry &e = s->st.log_entry;
    uint64_t at = 4;
    for (uint32_t i = 0; i < count && b.has(at, 24); ++i) {
        // One entry record serves the whole list. A host that wants to keep an entry has to copy
        // it during the callback, before the next one is read into the same place.
        memset(&e, 0, sizeof e);
        e.word_a = b.u32(at);
        for (int v = 0; v < 6; ++v)
            e.values[v] = rd16(b.p + at + 4 + 2 * v, b.be);
        e.word_b = b.u32(at + 16);
        const uint32_t length = b.u32(at + 20);
        at += 24;
        const uint64_t held = std::min<uint64_t>(length, b.n - at);
        const size_t keep = size_t(std::min<uint64_t>(held, kLiveEventText));
        memcpy(e.text, b.p + at, keep);
        // The length given to the host is that of the text it gets.
        e.text_length = uint32_t(keep);
        // A text longer than kLiveEventText is cut for the host, but the full declared length is
        // skipped so that the next head is found.
        at += length;
        report(s, QEL_EV_LIVE_EVENT_LOG, int64_t(reinterpret_cast<intptr_t>(&e)));
    }
}

void sgAnswer(qel_live_record *s, const Body &b, bool set)
{
    qel_sg_answer &a = s->st.sg;
    a.mode = int8_t(b.p[0]);
    // Only the answer to a set can count as a change, and it is judged against the sg_mode the
    // session holds, which is not updated here.
    a.changed = set && a.mode != int8_t(s->st.sg_mode.load());
    a.value2 = b.n >= 8 ? b.p[1] : 0;
    a.value3 = b.n >= 12 ? b.p[2] : 0;
    report(s, set ? QEL_EV_LIVE_SG_SET : QEL_EV_LIVE_SG_MODE, int64_t(reinterpret_cast<intptr_t>(&a)));
}

void dvrName(qel_live_record *s, const Body &b)
{
    vrk_ra *ra = s->head.connection;
    dl_text_copy(ra->dvr_name, sizeof ra->dvr_name, b.p, b.n);
    report(s, QEL_EV_LIVE_DVR_NAME, int64_t(reinterpret_cast<intptr_t>(ra->dvr_name)));
}

// Reports 1, 0 or -1 for the setup program the DVR names. A reason is stored before the -1 goes
// out if the body could not be used; a readable body that names neither file gives -1 without a
// reason.
void setupType(qel_live_record *s, const Body &b)
{
    qel_setup_caps caps;
    int reason = kReasonCapsPacket;
    const auto *nul = static_cast<const uint8_t *>(memchr(b.p, 0, b.n));
    // The first NUL must be the last byte of the body. That makes the body one terminated string,
    // which the strstr below depends on.
    if (nul && uint32_t(nul - b.p) + 1 == b.n) {
        if (!strstr(reinterpret_cast<const char *>(b.p), "dll:"))
            reason = kReasonCapsFilter;
        else
            reason = qel_setup_parse_caps(b.p, b.n, &caps) == 0 ? 0 : kReasonCapsParse;
    }
    int value = -1;
    if (reason)
        qel_set_reason(&s->head, reason);
    else if (caps.dll.find("win32.7z") != std::string::npos)
        value = 1;
    else if (caps.dll.find("rs.dll") != std::string::npos)
        value = 0;
    report(s, QEL_EV_LIVE_SETUP_TYPE, value);
}

void ports(qel_live_record *s, uint32_t a, uint32_t b, uint32_t c)
{
    report(s, QEL_EV_LIVE_PORT_A, a);
    report(s, QEL_EV_LIVE_PORT_B, b);
    report(s, QEL_EV_LIVE_PORT_C, c);
}

// 0x55AA event list: entries of 16 bytes, text-in entries followed by text.
void eventList(qel_live_record *s, const Body &b)
{
    qel_event_cb cb;
    void *user;
    // Entries carry only a time of day; the date is the one of the last status. Until a status has
    // brought a date, the list is dropped.
    const int32_t date = s->st.current_date;
    if (!qel_live_event_cb(s, &cb, &user) || date == 0)
        return;
    const uint32_t count = b.u32(0);
    uint64_t at = 4;
    char text[kLiveEventText + 1];
    for (uint32_t i = 0; i < count && b.has(at, 16); ++i) {
        const int type = b.p[at];
        // Bytes 1 to 3 are hour, minute and second: 13, 5, 9 gives 47109000. Even three bytes of
        // 255 stay below the limit of 32 bits.
        const int32_t ms = (b.p[at + 1] * 3600 + b.p[at + 2] * 60 + b.p[at + 3]) * 1000;
        const uint32_t length = b.u32(at + 12);
        at += 16;
        text[0] = 0;
        // Only types 48 to 63 have text after the entry. For other types the length word is not
        // followed, so it cannot move the position.
        if (type >= 48 && type <= 63 && int32_t(length) > 0) {
            const uint64_t held = std::min<uint64_t>(length, b.n - at);
            const size_t keep = size_t(std::min<uint64_t>(held, kLiveEventText));
            memcpy(text, b.p + at, keep);
            text[keep] = 0;
            at += length;
        }
        // Types 16 to 79 form four groups of 16: type 53 gives kind 3 and index 5. The rest is
        // kind 0 with the low four bits as its index.
        int kind = 0, index = type & 0xF;
        if (type >= 16 && type < 80) {
            kind = type < 32 ? 1 : type < 48 ? 2 : type < 64 ? 3 : 4;
            index = (type - 16) % 16;
        }
        if (kind != 3)
            text[0] = 0;
        const qel_time_stamp stamp = qel_live_stamp(date, ms);
        cb(user, &stamp, kind, index, text);
    }
}

// 0x55AA log: entries of 76 bytes, for the user "admin" only.
void logList(qel_live_record *s, const Body &b)
{
    qel_event_cb cb;
    void *user;
    const int32_t date = s->st.current_date;
    // As in eventList, the date comes from the last status, and without one nothing is reported.
    if (!qel_live_event_cb(s, &cb, &user) || date == 0 || strcmp(s->head.connection->user, "admin") != 0)
        return;
    const uint32_t count = b.u32(0);
    uint64_t at = 4;
    for (uint32_t i = 0; i < count && b.has(at, 76); ++i, at += 76) {
        const uint8_t *e = b.p + at;
        // 16-bit fields: a DVR's nonsense must not overflow the time word.
        const int64_t seconds = int64_t(rd16(e + 6, false)) * 3600 + rd16(e + 8, false) * 60 + rd16(e + 10, false);
        const int32_t ms = int32_t(uint32_t(seconds * 1000));
        char type[64], entry[61], text[160];
        qel_live_event_text(rd16(e + 12, false), 0, type, sizeof type);
        dl_text_copy(entry, sizeof entry, e + 16, 60);
        snprintf(text, sizeof text, "%s(%s)", type, entry);
        const qel_time_stamp stamp = qel_live_stamp(date, ms);
        cb(user, &stamp, 10, 0, text);
    }
}

} // namespace

// The date is a decimal number: 20240315 gives 2024, 3 and 15. A time of 47109250 ms gives
// 13:05:09 and 250 ms. The time is split as unsigned, so a negative input gives a large hour but
// no negative fields.
qel_time_stamp qel_live_stamp(int32_t date, int32_t time_ms)
{
    const uint32_t ms = uint32_t(time_ms);
    return qel_time_stamp{date / 10000,        date / 100 % 100,         date % 100, int32_t(ms / 3600000),
                          int32_t(ms / 1000 % 3600 / 60), int32_t(ms / 1000 % 60), int32_t(ms % 1000)};
}

void qel_live_free_records(qel_live_record *s)
{
    freeArrays(s->st.storage);
    freeArrays(s->st.health);
    // With the counts back at 0 the records agree with their null arrays, and a later answer can
    // size them afresh.
    s->st.storage.disks = s->st.health.disks = 0;
}

// Types below 80 are five groups of 16 whose number is shown from 1: type 37 becomes "Motion6".
// The flag matters only for 64 to 79. Other types are looked up in the table, and one it lacks,
// such as 0x7001, is shown as "Type:0x7001".
void qel_live_event_text(int type, int flag, char *out, size_t size)
{
    struct Row {
        int type;
        const char *text;
    };
    static const Row kRows[] = {
        {80, "DVR Power On"},        {81, "DVR Power Off"},     {82, "Network Setup"},   {85, "HDD Fsck"},
        {86, "HDD Changed"},         {87, "HDD Format"},        {88, "Last Time"},       {89, "New Time"},
        {0x1000, "System Start"},    {0x1001, "System Shutdown"}, {0x1002, "System Upgrade"},
        {0x1010, "Abnormal Reset"},  {0x2000, "Log-In"},        {0x2001, "Log-Out"},     {0x2002, "Auto-Out"},
        {0x3000, "Setup Enter"},     {0x3001, "Setup Exit"},    {0x4000, "Search Enter"}, {0x4001, "Search Exit"},
        {0x5000, "Backup Enter"},    {0x5001, "Backup Exit"},   {0x6000, "PTZ Enter"},   {0x6001, "PTZ Exit"},
        {0x7000, "Network Connect"}, {0x7002, "Network Upgrade"},
    };
    if (!out || !size)
        return;
    if (type >= 0 && type < 16)
        snprintf(out, size, "Ch%d File", type + 1);
    else if (type >= 16 && type < 32)
        snprintf(out, size, "Sensor%d", type - 15);
    else if (type >= 32 && type < 48)
        snprintf(out, size, "Motion%d", type - 31);
    else if (type >= 48 && type < 64)
        snprintf(out, size, "Ch%d Textin", type - 47);
    else if (type >= 64 && type < 80)
        snprintf(out, size, flag ? "VideoIn%d" : "VideoLoss%d", type - 63);
    else {
        for (const Row &r : kRows)
            if (r.type == type) {
                snprintf(out, size, "%s", r.text);
                return;
            }
        snprintf(out, size, "Type:0x%02X", unsigned(type));
    }
}

// Works in a fixed order: build the new masks from the old ones and the body, report each bit that
// differs, store the masks, then act on the changed cameras and refresh the tables. The reports
// and the camera steps need the old masks, so before is saved ahead of the store.
void qel_live_status(qel_live_record *s, const uint8_t *body, uint32_t length, bool be)
{
    qel_live_state &st = s->st;
    const vrk_ra *ra = s->head.connection;
    const Body b{body, length, be};
    // A mask the body does not carry keeps its value.
    uint32_t now[kMaskCount];
    for (int k = 0; k < kMaskCount; ++k)
        now[k] = st.masks[k];
    const int offsets[] = {8, 12, 16, 20};
    const int first4[] = {kMaskVideoLoss, kMaskSensor, kMaskMotion, kMaskKind5};
    for (int i = 0; i < 4; ++i)
        now[first4[i]] = b.u32(uint64_t(offsets[i]), now[first4[i]]);
    bool alarmCarried = false;
    bool longForm = false;
    if (be) {
        now[kMaskKind6] = b.u32(24, now[kMaskKind6]);
        now[kMaskKind7] = b.u32(28, now[kMaskKind7]);
        // Each later word is tied to a body length, as the body grew in steps: the word at 32
        // needs 36 bytes, the one at 36 needs 40, and so on.
        alarmCarried = length >= 36;
        if (alarmCarried)
            now[kMaskAlarm] = b.u32(32);
        if (length >= 40)
            now[kMaskExtra] = b.u32(36);
        if (length >= 44)
            now[kMaskKind5b] = b.u32(40);
        if (length >= 56) {
            now[kMaskKind20] = b.u32(44);
            now[kMaskKind21] = b.u32(48);
            now[kMaskKind22] = b.u32(52);
        } else {
            // A shorter body lacks these three masks, so they follow the sensor, motion and extra
            // masks. Kinds 20 to 22 are thus reported either way.
            now[kMaskKind20] = now[kMaskSensor];
            now[kMaskKind21] = now[kMaskMotion];
            now[kMaskKind22] = now[kMaskExtra];
        }
        // Eight table words from offset 56 end at 88; the ninth ends at 92 and is tested for on
        // its own.
        longForm = length >= 88;
    }
    // Stored before any callback runs; eventList and logList date their entries with it.
    st.current_date = b.i32(0);
    const qel_time_stamp stamp = qel_live_stamp(b.i32(0), b.i32(4));

    struct Kind {
        int kind, mask, count;
    };
    const int cams = qel_live_cameras(s);
    // The counts come from the connection and are used as bit numbers below, so they are held to
    // the range of the masks.
    const int sensors = std::clamp(ra->sensors, 0, kLiveCameras);
    const int alarms = std::clamp(ra->alarms, 0, kLiveCameras);
    Kind kinds[12];
    int nk = 0;
    kinds[nk++] = {4, kMaskVideoLoss, cams};
    kinds[nk++] = {1, kMaskSensor, sensors};
    kinds[nk++] = {2, kMaskMotion, cams};
    kinds[nk++] = {5, kMaskKind5, cams};
    if (be) {
        kinds[nk++] = {6, kMaskKind6, cams};
        kinds[nk++] = {7, kMaskKind7, cams};
        if (alarmCarried)
            kinds[nk++] = {8, kMaskAlarm, alarms};
        kinds[nk++] = {20, kMaskKind20, cams};
        kinds[nk++] = {21, kMaskKind21, cams};
        kinds[nk++] = {22, kMaskKind22, cams};
    }
    uint32_t before[kMaskCount];
    for (int k = 0; k < kMaskCount; ++k)
        before[k] = st.masks[k];
    // The first status has nothing to be compared with. All bits then count as changed, and the
    // host learns the state of every camera, including those at "0".
    const bool first = st.status_count == 0;
    qel_event_cb cb;
    void *user;
    const bool haveCb = qel_live_event_cb(s, &cb, &user);
    for (int i = 0; i < nk; ++i) {
        const Kind &k = kinds[i];
        uint32_t changed;
        // Kind 5 has three states spread over two masks, so a change in either one calls for a
        // report. A bit in the second mask wins: with both bits set the text is "2".
        if (k.kind == 5)
            changed = (before[kMaskKind5] ^ now[kMaskKind5]) | (before[kMaskKind5b] ^ now[kMaskKind5b]);
        else
            changed = before[k.mask] ^ now[k.mask];
        if (first)
            changed = 0xFFFFFFFFu;
        if (!changed || !haveCb)
            continue;
        auto one = [&](int index, int bit) {
            if (!((changed >> bit) & 1))
                return;
            const char *text = ((now[k.mask] >> bit) & 1) ? "1" : "0";
            if (k.kind == 5 && ((now[kMaskKind5b] >> bit) & 1))
                text = "2";
            cb(user, &stamp, k.kind, index, text);
        };
        if (k.kind == 8) {
            // Bit 31 is an output of its own, index 31.
            for (int n = 0; n < std::min(k.count, 31); ++n)
                one(n, n);
            one(31, 31);
        } else {
            for (int n = 0; n < k.count; ++n)
                one(n, n);
        }
    }
    // The masks are stored whether or not a callback was set, so one set later hears only of
    // changes from then on.
    for (int k = 0; k < kMaskCount; ++k)
        st.masks[k] = now[k];
    if (alarmCarried)
        st.alarm_status = now[kMaskAlarm];

    // Cameras whose video-loss bit changed wait for a key frame; on 0x5AA5
    // DVRs one entering loss, kind 6 or kind 7 loses its queue.
    const uint32_t lossChange = before[kMaskVideoLoss] ^ now[kMaskVideoLoss];
    // Entering means set now and clear before: from 0011 to 0110 bit 2 enters, while bits 0 and 2
    // both count as changed for the key-frame wait.
    const uint32_t entering = be ? ((now[kMaskVideoLoss] & ~before[kMaskVideoLoss]) |
                                    (now[kMaskKind6] & ~before[kMaskKind6]) | (now[kMaskKind7] & ~before[kMaskKind7]))
                                 : 0;
    for (int n = 0; n < kLiveCameras; ++n) {
        if ((lossChange >> n) & 1)
            st.channels[n].wait_key = 1;
        if ((entering >> n) & 1)
            qel_live_clear_queue(st.channels[n]);
    }
    ++st.status_count;
    st.frames_since_status = 0;

    if (longForm) {
        // This is the order of the status words, in which sensor comes ahead of motion; the health
        // answer has its own.
        static const int order[9] = {0, 4, 3, 5, 6, 7, 1, 2, 8};
        bool changed = false;
        for (int i = 0; i < 9; ++i) {
            if (i == 8 && length < 92)
                break;
            uint8_t table[kLiveCameras];
            fillTable(table, b.u32(56 + 4 * uint64_t(i)));
            changed |= memcmp(table, st.tables[order[i]], sizeof table) != 0;
            memcpy(st.tables[order[i]], table, sizeof table);
        }
        // A null disk_a means that no health answer with disks has been stored, and then only the
        // tables are updated.
        if (changed && st.health.disk_a) {
            for (int i = 0; i < 9; ++i)
                st.health.tables[i] = st.tables[i];
            report(s, QEL_EV_LIVE_HEALTH, int64_t(reinterpret_cast<intptr_t>(&st.health)));
        }
    } else {
        // Without table words the tables are derived from the masks, in the order of the tables.
        // No health report goes out in this case.
        const int fromMask[9] = {kMaskVideoLoss, kMaskKind6, kMaskKind7, kMaskMotion, kMaskSensor,
                                 kMaskAlarm,     kMaskKind22, kMaskKind5, kMaskExtra};
        for (int i = 0; i < 9; ++i)
            fillTable(st.tables[i], now[fromMask[i]]);
    }
}

// Gives 0 when a reader took the command and -1 for an empty body, an unknown command or a port or
// panic body that is too short. A 0 does not mean that something was reported, since the readers
// drop bodies they cannot use. The byte order also picks the command set.
int qel_live_handle_answer(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length, bool be)
{
    static const uint8_t kEmpty[1] = {0};
    const Body b{body ? body : kEmpty, body ? length : 0, be};
    if (b.n == 0)
        return -1;  // empty answers are ignored
    if (!be) {
        switch (cmd) {
        case 0x100B: storage(s, b); return 0;
        case 0x811C: qel_live_status(s, b.p, b.n, false); return 0;
        case 0x1008: eventList(s, b); return 0;
        case 0x1009: logList(s, b); return 0;
        case 0x100A:
            // Without this test the missing words would read as 0 and be reported as ports.
            if (b.n < 12)
                return -1;
            ports(s, b.u32(0), b.u32(4), b.u32(8));
            return 0;
        default: return -1;
        }
    }
    switch (cmd) {
    case 0x0124: storage(s, b); return 0;
    case 0x0125: health(s, b); return 0;
    case 0x0131: clockText(s, b); return 0;
    case 0x0305: qel_live_status(s, b.p, b.n, true); return 0;
    case 0x0307: eventLog(s, b); return 0;
    case 0x0600: setupType(s, b); return 0;
    case 0x0700: colourTable(s, b); return 0;
    case 0x0701: oneColour(s, b); return 0;
    case 0x0708:
        if (!b.has(0))
            return -1;
        report(s, QEL_EV_LIVE_PANIC, b.i32(0));
        return 0;
    case 0x0710: alarmNames(s, b); return 0;
    case 0x0711: dvrName(s, b); return 0;
    case 0x0800: sgAnswer(s, b, true); return 0;
    case 0x0801: sgAnswer(s, b, false); return 0;
    case 0x0123: {
        if (b.n <= 15)
            return -1;
        const uint32_t port = uint32_t(s->head.connection->port);
        const uint32_t a = b.u32(4), pb = b.u32(8);
        // A zero for either of the first two ports stands for the port the session itself is
        // connected to; the third is passed on as it came.
        ports(s, a ? a : port, pb ? pb : port, b.u32(12));
        return 0;
    }
    case 0x0303:
        // A selection the DVR did not take: the channel mask goes again.
        if (b.n == 4 && b.u32(0) == 0x80000000u) {
            // The request goes through the worker's queue instead of being sent from within the
            // handling of an answer.
            vrk_thread_post_op(s->head.worker, kLiveOpShow, {int32_t(s->st.channel_mask.load())});
        }
        return 0;
    default: return -1;
    }
}

} // namespace qelint
