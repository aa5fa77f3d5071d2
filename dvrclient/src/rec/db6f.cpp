/*
 * Answers searches over a backup: which days and months hold data, which hours, minutes and
 * seconds of a day, and which events. The first question walks the index once and keeps the
 * qualifying days and a month table; the day index callers pass is a place in that list. A changed
 * filter drops the lists, so indexes obtained before no longer hold. record_mode, fixed at
 * opening, divides the work: the time maps need it set, the event lists need it clear. Seconds and
 * single events are read from the slot files, and a single-file target is answered by one dmd6f
 * finder.
 */
#include "db6f.h"

#include "dl_common.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelint {

namespace {

// The most texts kept for one page of events; an event beyond that gets an empty text.
constexpr size_t kTextStore = 1024;
// Days and months a single .dmd file is asked for at most.
constexpr int kSingleLimit = 65536;

// One qualifying day. The offset lets its record be read again without walking the chain; count
// stays 0 in record mode.
struct DayEntry {
    uint32_t offset;
    uint32_t id;
    int32_t count;
    uint16_t year;
    uint8_t month;
    uint8_t day;
};

struct MonthEntry {
    int32_t year;
    int32_t month;
    // Indexed by day of the month; each entry counts the day records with that date, which can be
    // more than one.
    int32_t days[32];
};

} // namespace

struct db6f {
    int fd = -1;
    char db_path[256] = {};
    char folder[256] = {};
    bool single = false;
    int record_mode = 0;
    uint32_t hide = 0;
    db6_header header{};
    // One byte per event kind, nonzero for wanted. It has no initialiser here; db6f_open sets all
    // to 1.
    uint8_t filter[kDmdEventKinds];
    dmd6f *dmd = nullptr;
    bool built = false;
    std::vector<DayEntry> days;
    std::vector<MonthEntry> months;
    // Nonzero narrows record mode to minutes with events.
    int record_filter = 0;
    // The day index that day_list was built for, -1 when there is none.
    int counted_day = -1;
    dmd6f_day_list *day_list = nullptr;
    // Owns the texts that the events of the last page point to.
    std::vector<std::string> texts;
    // The day record read last, taken again while the file's size and
    // times stay: a day's maps ask for it once an hour, and each read
    // reads and swaps its 13 KB anew.
    int last_index = -1;
    struct stat last_stat {};
    std::unique_ptr<db6_day> last;
    int32_t validity = kDb6fValidity;
};

namespace {

bool valid(const db6f *f) { return dl_valid(f, kDb6fValidity); }

// Forgets everything tied to a day index. The kept record and the counted event list go along with
// the days, because after a rebuild the same index can mean another day.
void dropLists(db6f *f)
{
    f->built = false;
    f->days.clear();
    f->months.clear();
    f->counted_day = -1;
    f->last_index = -1;
    dmd6f_day_list_free(f->day_list);
    f->day_list = nullptr;
}

bool hidden(const db6f *f, int channel) { return (f->hide >> channel) & 1; }

// In event mode a day qualifies when its wanted kinds add up to more than 0, and that sum, held to
// INT32_MAX, is its count. In record mode one minute bit of a shown view is enough, taken from the
// event bits when the record filter is on.
bool qualifies(const db6f *f, const db6_day &r, int32_t *count)
{
    *count = 0;
    if (!f->record_mode) {
        const uint64_t sum = db6_count_kinds(r, f->filter);
        *count = sum > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(sum);
        return sum > 0;
    }
    const uint64_t(*bank)[24] = f->record_filter ? r.evt : r.rec;
    for (int c = 0; c < 32; ++c) {
        if (hidden(f, c))
            continue;
        for (int h = 0; h < 24; ++h)
            if (bank[c][h])
                return true;
    }
    return false;
}

// Keeps the months in ascending order whatever order the chain has, by comparing year * 100 +
// month: year 2001, month 3 gives 200103. The day list itself stays in chain order.
void countIntoMonths(db6f *f, int year, int month, int day)
{
    const int key = year * 100 + month;
    auto it = f->months.begin();
    while (it != f->months.end() && it->year * 100 + it->month < key)
        ++it;
    if (it == f->months.end() || it->year * 100 + it->month != key)
        it = f->months.insert(it, MonthEntry{year, month, {}});
    // A day number outside the array, as a damaged record might hold, is not counted, though its
    // month is still listed.
    if (day >= 0 && day < 32)
        ++it->days[day];
}

int build(db6f *f)
{
    if (f->built)
        return 0;
    // Set before the walk, so a walk that fails is not repeated with each question. The days found
    // up to then stay in the list and later calls return 0.
    f->built = true;
    const uint32_t limit = db6_walk_limit(f->header, f->fd);
    uint32_t offset = f->header.first;
    // The walk reads into the record kept for the day questions (13 KB),
    // which no question has filled yet.
    if (!f->last)
        f->last = std::make_unique<db6_day>();
    // The walk overwrites the kept record, so it must no longer pass for the day read last.
    f->last_index = -1;
    db6_day *r = f->last.get();
    for (uint32_t n = 0; offset != 0 && n < limit; ++n) {
        if (db6_read_day(f->fd, offset, r) == 0)
            return -1;
        int32_t count = 0;
        if (qualifies(f, *r, &count)) {
            f->days.push_back(DayEntry{offset, r->id, count, r->year, r->month, r->day});
            countIntoMonths(f, r->year, r->month, r->day);
        }
        offset = r->next;
    }
    return 0;
}

// Day record index of the list, or nullptr; valid until the next call.
const db6_day *readRecord(db6f *f, int index)
{
    // After a broken walk the days already found can still be asked for.
    if (build(f) < 0 && f->days.empty())
        return nullptr;
    if (index < 0 || size_t(index) >= f->days.size())
        return nullptr;
    struct stat st;
    // If the file's state cannot be had, the kept record is neither trusted nor marked for reuse,
    // and each call reads anew.
    const bool known = fstat(f->fd, &st) == 0;
    const auto same = [&](const struct stat &a) {
        return a.st_size == st.st_size && a.st_mtim.tv_sec == st.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == st.st_mtim.tv_nsec && a.st_ctim.tv_sec == st.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
    };
    if (known && index == f->last_index && same(f->last_stat))
        return f->last.get();
    // Cleared before the read, so a failed one does not leave a half-filled record that looks
    // current.
    f->last_index = -1;
    if (!f->last)
        f->last = std::make_unique<db6_day>();
    if (db6_read_day(f->fd, f->days[size_t(index)].offset, f->last.get()) == 0)
        return nullptr;
    if (known) {
        f->last_index = index;
        f->last_stat = st;
    }
    return f->last.get();
}

// The masks of a map question cleared; false without a finder or a mask.
bool clearMasks(const db6f *f, uint64_t rec[32], uint64_t evt[32])
{
    if (!valid(f) || !rec || !evt)
        return false;
    memset(rec, 0, 32 * sizeof(uint64_t));
    memset(evt, 0, 32 * sizeof(uint64_t));
    return true;
}

} // namespace

db6f *db6f_open(int record_mode, const char *db_path, const char *folder, uint32_t hide_mask)
{
    if (!db_path || !folder)
        return nullptr;
    auto f = std::make_unique<db6f>();
    dl_text_copy(f->db_path, sizeof f->db_path, db_path, strlen(db_path));
    dl_text_copy(f->folder, sizeof f->folder, folder, strlen(folder));
    f->single = dl_path_is_single_file(db_path);
    // Brought to 0 or 1, as it is also handed to dmd6f_open.
    f->record_mode = record_mode ? 1 : 0;
    f->hide = hide_mask;
    memset(f->filter, 1, sizeof f->filter);
    if (f->single) {
        f->dmd = dmd6f_open(db_path, f->record_mode, hide_mask, 0);
        if (!f->dmd)
            return nullptr;
        return f.release();
    }
    f->fd = open(db_path, O_RDONLY | O_CLOEXEC);
    if (f->fd < 0)
        return nullptr;
    if (db6_read_header(f->fd, &f->header) == 0 || f->header.magic != kDb6Magic ||
        f->header.version != kDb6Version) {
        dl_log("db6f.cpp:%d %s is no day index", __LINE__, db_path);
        // Closed by hand: the smart pointer frees the object but not the descriptor it holds.
        close(f->fd);
        return nullptr;
    }
    return f.release();
}

void db6f_close(db6f *f)
{
    if (!valid(f))
        return;
    // day_list was given a pointer to f->filter, so it is freed while the object still exists.
    dropLists(f);
    dmd6f_close(f->dmd);
    rec_dispose(f, &db6f::validity);
}

int db6f_num_month(db6f *f)
{
    if (!valid(f))
        return 0;
    if (f->single) {
        int n = 0;
        // The finder is asked index by index until it refuses one, since no count is requested
        // from it.
        while (n < kSingleLimit && dmd6f_get_month(f->dmd, n, nullptr, nullptr, nullptr) == 1)
            ++n;
        return n;
    }
    // The result is ignored on purpose of the count: months found before a failed read are still
    // reported.
    build(f);
    return int(f->months.size());
}

int db6f_num_day(db6f *f)
{
    if (!valid(f))
        return 0;
    if (f->single) {
        int n = 0;
        while (n < kSingleLimit && dmd6f_get_day(f->dmd, n, nullptr, nullptr, nullptr, nullptr, nullptr) == 1)
            ++n;
        return n;
    }
    build(f);
    return int(f->days.size());
}

int db6f_get_month(db6f *f, int index, int *year, int *month, int days[32])
{
    if (!valid(f))
        return 0;
    if (f->single)
        return dmd6f_get_month(f->dmd, index, year, month, days) == 1 ? 1 : 0;
    build(f);
    if (index < 0 || size_t(index) >= f->months.size())
        return 0;
    const MonthEntry &m = f->months[size_t(index)];
    if (year)
        *year = m.year;
    if (month)
        *month = m.month;
    if (days)
        memcpy(days, m.days, sizeof m.days);
    return 1;
}

// rank picks among several records of one date, counted from 0: with matches at list places 4 and
// 7, rank 1 gives 7.
int db6f_find_day(db6f *f, int year, int month, int day, int rank)
{
    if (!valid(f) || rank < 0)
        return -1;
    if (f->single)
        return dmd6f_find_day(f->dmd, year, month, day, rank);
    build(f);
    int seen = 0;
    for (size_t i = 0; i < f->days.size(); ++i) {
        const DayEntry &d = f->days[i];
        // seen goes up only on a matching date, because && stops before it otherwise.
        if (d.year == year && d.month == month && d.day == day && seen++ == rank)
            return int(i);
    }
    return -1;
}

int db6f_day_info(int *year, int *month, int *day, int *count, int *id, int index, db6f *f)
{
    if (!valid(f))
        return -1;
    if (f->single)
        return dmd6f_get_day(f->dmd, index, year, month, day, count, id) == 1 ? 1 : -1;
    build(f);
    if (index < 0 || size_t(index) >= f->days.size())
        return -1;
    const DayEntry &d = f->days[size_t(index)];
    rec_day_out(d, year, month, day, count);
    if (id)
        *id = int(d.id);
    return 1;
}

// Bit h of a view's mask is set when any minute of hour h has data, so minutes in hour 13 set bit
// 13. The masks are cleared before the other checks, and a refused question leaves them empty.
int db6f_hour_masks(int index, db6f *f, uint64_t rec[32], uint64_t evt[32])
{
    if (!clearMasks(f, rec, evt))
        return -1;
    if (!f->record_mode)
        return -1;
    if (f->single)
        return dmd6f_hour_map(f->dmd, index, rec, evt);
    const db6_day *r = readRecord(f, index);
    if (!r)
        return -1;
    for (int c = 0; c < 32; ++c) {
        if (hidden(f, c))
            continue;
        for (int h = 0; h < 24; ++h) {
            // Under the record filter rec stays empty and only the event masks are filled.
            if (r->rec[c][h] && !f->record_filter)
                rec[c] |= 1ull << h;
            if (r->evt[c][h])
                evt[c] |= 1ull << h;
        }
    }
    return 0;
}

int db6f_minute_masks(db6f *f, int index, int hour, uint64_t rec[32], uint64_t evt[32])
{
    if (!clearMasks(f, rec, evt))
        return -1;
    if (!f->record_mode || hour < 0 || hour > 23)
        return -1;
    if (f->single)
        return dmd6f_minute_map(f->dmd, index, hour, rec, evt);
    const db6_day *r = readRecord(f, index);
    if (!r)
        return -1;
    for (int c = 0; c < 32; ++c) {
        if (hidden(f, c))
            continue;
        // The index already holds one bit per minute, so the hour's word is taken as it is.
        if (!f->record_filter)
            rec[c] |= r->rec[c][hour];
        evt[c] |= r->evt[c][hour];
    }
    return 0;
}

// The index goes no finer than minutes, so the seconds come from the slot's own file, opened for
// this one question.
int db6f_second_masks(db6f *f, int index, int hour, int minute, uint64_t rec[32], uint64_t evt[32])
{
    if (!clearMasks(f, rec, evt))
        return -1;
    if (!f->record_mode || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return -1;
    if (f->single)
        return dmd6f_second_map(f->dmd, index, hour, minute, rec, evt);
    const db6_day *r = readRecord(f, index);
    if (!r)
        return -1;
    // 13:47 is minute 827 of the day and falls in slot 82, file 082.dmd.
    const int slot = (hour * 60 + minute) / 10;
    // A slot without a file is a valid answer with empty masks, not a failure.
    if (!(r->flags[slot] & 0x40))
        return 0;
    char path[600];
    if (snprintf(path, sizeof path, "%s/%08u/%03d.dmd", f->folder, r->id, slot) >= int(sizeof path))
        return -1;
    dmd6f *slotFinder = dmd6f_open(path, 1, f->hide, 0);
    if (!slotFinder)
        return -1;
    // The new finder does not know of this filter and must be told before it is asked.
    if (f->record_filter)
        dmd6f_set_event_only(slotFinder, 1);
    // Day 0, as the slot file is searched on its own and the index of this list means nothing to
    // it.
    const int result = dmd6f_second_map(slotFinder, 0, hour, minute, rec, evt);
    dmd6f_close(slotFinder);
    return result;
}

int db6f_set_event_filter(const uint8_t flags[kDmdEventKinds], db6f *f)
{
    if (!valid(f) || !flags || f->record_mode)
        return -1;
    memcpy(f->filter, flags, sizeof f->filter);
    for (int n = 0; n < 32; ++n) {
        if (!hidden(f, n))
            continue;
        // Three groups of kinds are numbered by view, so hiding view 2 switches off kinds 2, 66
        // and 98 whatever the caller asked for.
        f->filter[n] = f->filter[64 + n] = f->filter[96 + n] = 0;
    }
    // Both the choice of days and their counts depend on the filter. The list is built again by
    // the next question.
    dropLists(f);
    if (f->single)
        dmd6f_set_kinds(f->dmd, f->filter);
    return 0;
}

int db6f_set_record_filter(db6f *f, int value)
{
    if (!valid(f) || !f->record_mode)
        return -1;
    // An unchanged value keeps the lists, and with them the caller's day indexes.
    if (value != f->record_filter) {
        f->record_filter = value;
        dropLists(f);
        if (f->single)
            dmd6f_set_event_only(f->dmd, value ? 1 : 0);
    }
    return 0;
}

// Fills one page of events starting at number first and returns how many there are. The day's
// events are counted on its first page; later pages of the same day reuse that list.
int db6f_read_events(int first, db6f *f, int index, dmd6f_event out[kDb6fEventPage])
{
    if (!valid(f) || !out || f->record_mode || first < 0)
        return -1;
    f->texts.clear();
    int n;
    if (f->single) {
        n = dmd6f_get_events(f->dmd, index, first, kDb6fEventPage, out, nullptr);
    } else {
        if (index != f->counted_day) {
            dmd6f_day_list_free(f->day_list);
            f->day_list = nullptr;
            // Stays -1 until the count has succeeded, so after a failure the next call starts over
            // instead of reading an unfinished list.
            f->counted_day = -1;
            const db6_day *r = readRecord(f, index);
            if (!r)
                return -1;
            f->day_list = dmd6f_day_list_new(f->folder, r->id, dmd6f_setup{f->hide, 0, f->filter, nullptr});
            if (!f->day_list)
                return -1;
            // Covers the whole day, 0 to 86400 seconds; a day without matching events ends here
            // with -1.
            if (dmd6f_day_count_events(f->day_list, 0, 86400, *r) <= 0)
                return -1;
            f->counted_day = index;
        }
        uint32_t numbers[kDb6fEventPage];
        n = dmd6f_day_get_events(f->day_list, first, kDb6fEventPage, numbers, out);
    }
    if (n <= 0)
        return n;
    // The texts are the finder's own until the next read.
    f->texts.reserve(size_t(n));
    // The space reserved above matters: a short string keeps its characters inside the string
    // object, so a vector that grew in this loop would leave earlier events pointing at freed
    // memory.
    for (int i = 0; i < n; ++i) {
        // Only kinds 128 to 159 have their text copied here; other events pass through unchanged.
        if (out[i].kind < 128 || out[i].kind > 159)
            continue;
        // Gives the caller an empty text instead of a null pointer.
        if (f->texts.size() >= kTextStore || !out[i].text) {
            out[i].text = "";
            out[i].text_length = 0;
            continue;
        }
        f->texts.emplace_back(out[i].text, out[i].text_length);
        out[i].text = f->texts.back().c_str();
    }
    return n;
}

} // namespace qelint
