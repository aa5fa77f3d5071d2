// Search on a backup on the local disk: the worker checks (and when needed
// rebuilds) the backup's day index and answers the same requests as a
// 0x5AA5 DVR from it through the finder.
#include "qel_search.h"

#include "dl_common.h"
#include "rec/db6check.h"
#include "rec/db6f.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qelint {

namespace {

// Reopens the finder for the present masks and filters and refills the month table. A failed open
// or allocation gives -1, which ends the worker's loop, while a backup without matching data gives
// 0, so later requests can still widen the masks.
int dateInfo(search_record *s)
{
    search_index_t *x = s->index;
    search_index_clear(x);
    // The finder takes the complement of the show mask: a bit set in show_mask arrives here as 0.
    x->reader = db6f_open(x->record_mode, s->db_path, s->folder, ~uint32_t(search_load(s->show_mask)));
    if (!x->reader) {
        search_open_failed(s, s->db_path);
        return -1;
    }
    if (!x->record_mode) {
        // Each of the five filter words becomes 32 flags, so bit 3 of filter[1] sets flags[35].
        // The array therefore needs at least 160 entries. The words are copied under the worker's
        // lock, which is released before the finder is called.
        uint8_t flags[kDmdEventKinds] = {};
        vrk_thread_lock(s->head.worker);
        for (int k = 0; k < 5; ++k)
            for (int n = 0; n < 32; ++n)
                flags[k * 32 + n] = (s->filter[k] >> n) & 1;
        vrk_thread_unlock(s->head.worker);
        db6f_set_event_filter(flags, x->reader);
    } else {
        db6f_set_record_filter(x->reader, search_load(s->record_filter));
    }
    x->months = db6f_num_month(x->reader);
    x->days = db6f_num_day(x->reader);
    // The last day sits at index days - 1; without the test an empty index would ask for day -1.
    if (x->days > 0)
        db6f_day_info(&x->last_year, &x->last_month, &x->last_day, nullptr, nullptr, x->days - 1, x->reader);
    // Day indexes belong to the reader just opened, so an earlier selection cannot be carried
    // over.
    x->sel_index = x->sel_id = -1;
    // No data sets a reason but is no failure: with both counts at 0 the loop below does nothing,
    // and the host still gets the begin and done reports.
    if (x->months <= 0) {
        qel_set_reason(&s->head, kReasonNoData);
        x->months = x->days = 0;
    } else if (!search_index_alloc(x)) {
        qel_set_reason(&s->head, kReasonNoMemory);
        return -1;
    }
    search_report(s, QEL_EV_SEARCH_DATE_BEGIN, 0);
    for (int i = 0; i < x->months; ++i) {
        month_info_t &m = x->month_table[i];
        db6f_get_month(x->reader, i, &m.year, &m.month, m.days);
    }
    search_report(s, QEL_EV_SEARCH_DATE_DONE, 0);
    return 0;
}

// Makes the day named by the message the selected one. A day the finder does not know is still a
// valid answer: the id becomes -1 and the result is 0. Only a reader that is not open or a count
// out of bounds gives -1.
int selectDay(search_record *s, const vrk_msg &m)
{
    search_index_t *x = s->index;
    if (!x->reader)
        return -1;
    const int index = db6f_find_day(x->reader, m.args[0], m.args[1], m.args[2], m.args[3]);
    int id = -1, count = 0;
    if (index >= 0)
        db6f_day_info(nullptr, nullptr, nullptr, &count, &id, index, x->reader);
    // The count is the backup file's word and sizes the day's list: held to
    // the bound a DVR's count has.
    if (!x->record_mode && (count < 0 || uint32_t(count) > kMaxDayEvents)) {
        qel_set_reason(&s->head, kReasonBadParameter);
        return -1;
    }
    // The selection changes only after the count has passed its bound.
    x->sel_index = index;
    x->sel_id = index >= 0 ? id : -1;
    x->sel_year = m.args[0];
    x->sel_month = m.args[1];
    x->sel_day = m.args[2];
    search_day_t *d = search_selected_day(x);
    if (d && !x->record_mode) {
        // A list from an earlier selection of this day is kept while its count is unchanged. With
        // 40 events before and 45 now it is freed, and stored returns to 0 so that eventList reads
        // from the start. The stored number, not the count, says how many items may own a text.
        if (count > 0 && count != d->count && d->list) {
            search_free_events(static_cast<search_event_t *>(d->list), d->stored);
            d->list = nullptr;
            d->stored = 0;
        }
        d->count = count;
    }
    return 0;
}

// Fills the selected day's minute map through the callback given to search_day_map. The hour masks
// are read first, so that minute masks are fetched only for hours that hold something.
int hourMap(search_record *s)
{
    search_index_t *x = s->index;
    return search_day_map<search_map_t>(s, x, false, [&](search_map_t *map) {
        uint64_t rec[32], evt[32];
        db6f_hour_masks(x->sel_index, x->reader, rec, evt);
        // Bit h is set when at least one of the 32 cameras has a recording or an event in hour h;
        // bit 9 alone leads to a single read, for hour 9.
        uint64_t hours = 0;
        for (int c = 0; c < 32; ++c)
            hours |= rec[c] | evt[c];
        for (int h = 0; h < 24; ++h) {
            if (!(hours >> h & 1))
                continue;
            // Checked before each hour's read, so a stop waits for one hour at most; false tells
            // search_day_map that the map was not completed.
            if (search_stop_check(s))
                return false;
            db6f_minute_masks(x->reader, x->sel_index, h, map->rec_min[h], map->evt_min[h]);
        }
        return true;
    });
}

// Loads the second masks of one minute on demand. 13:05 is minute 785 and is reported as second
// 47100. The report also goes out when the time is out of range or the day has no map, in which
// case nothing is read.
int minute(search_record *s, int hour, int minute)
{
    search_index_t *x = s->index;
    search_day_t *d = search_selected_day(x);
    const int m = hour * 60 + minute;
    if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && d && d->map) {
        auto *map = static_cast<search_map_t *>(d->map);
        // A minute is read once per map; the flag is set only after its masks are in place, and
        // later requests are answered from the map.
        if (!map->loaded[m]) {
            search_seconds_t *sec = search_map_seconds(map, m);
            if (!sec) {
                qel_set_reason(&s->head, kReasonNoMemory);
                return -1;
            }
            db6f_second_masks(x->reader, x->sel_index, hour, minute, sec->rec, sec->evt);
            map->loaded[m] = 1;
        }
    }
    search_report(s, QEL_EV_SEARCH_MINUTE_DONE, int64_t(m) * 60);
    return 0;
}

// Turns one finder event into the form the host's list uses. The kind splits into class and sub
// code by 32: kind 101 is class 3, sub code 5. Clearing the output first leaves text null, which
// search_free_events relies on for events without one.
void convert(const dmd6f_event &in, search_event_t *out)
{
    memset(out, 0, sizeof *out);
    out->code = in.kind;
    out->event_class = in.kind / 32;
    out->sub_code = in.kind % 32;
    out->hour = in.hour;
    out->minute = in.minute;
    out->sec2 = in.sec2;
    // Bytes 8..15 of the finder's result: the entry's words (version 1568)
    // or the picture values of its codes (version 1552); one set is 0.
    const uint32_t w8 = in.packed | uint32_t(in.height) | uint32_t(in.width) << 16;
    const uint32_t w12 = in.offset | uint32_t(in.rate) | uint32_t(in.b13) << 8 | uint32_t(in.b14) << 16;
    // For a picture of 704 by 480, w8 holds the height in its low half and the width in its high
    // half, giving value_b 480 and value_a 704. A rate of 2 becomes 2000 in value_e.
    if (out->event_class == 0) {
        out->value_b = int32_t(w8 & 0xFFFF);
        out->value_a = int32_t(w8 >> 16);
        out->value_e = int32_t(w12 & 0xFF) * 1000;
        out->value_c = int32_t((w12 >> 8) & 0xFF);
        out->value_d = int32_t((w12 >> 16) & 0xFF);
    } else if (out->event_class == 3) {
        // With w8 at 0 no state was given, and state falls back to 1.
        out->state_present = w8 != 0;
        out->state = w8 != 0 ? int32_t(w12) : 1;
    } else if (out->event_class == 4 && in.text) {
        // The text ends at its first zero byte or at text_length, whichever comes first. The event
        // owns this copy; if the allocation fails, it stays in the list without a text.
        const size_t n = strnlen(in.text, in.text_length);
        out->text = static_cast<char *>(malloc(n + 1));
        if (out->text) {
            memcpy(out->text, in.text, n);
            out->text[n] = 0;
            out->text_length = int32_t(n);
        }
    }
}

// The day's list grows with the events its files hold: the count is the
// index's word, and a backup's index can claim far more than its files have.
bool growLocalList(search_day_t *d, int *room, int needed, int total)
{
    // needed must not exceed total, which the caller's cap on take ensures.
    if (needed <= *room)
        return true;
    // Doubles the room, but stops at total without ever computing a product above it: with a total
    // of 10000, a room of 3000 grows to 6000 and then to 10000.
    int grown = *room > total / 2 ? total : 2 * *room;
    if (grown < needed)
        grown = needed;
    void *list = realloc(d->list, size_t(grown) * sizeof(search_event_t));
    // A failed realloc leaves the old block alive, and d->list and *room still describe it, so the
    // events read so far can be freed as usual.
    if (!list)
        return false;
    memset(static_cast<search_event_t *>(list) + *room, 0, size_t(grown - *room) * sizeof(search_event_t));
    d->list = list;
    *room = grown;
    return true;
}

int eventList(search_record *s)
{
    search_index_t *x = s->index;
    return search_event_list(
        s, x, sizeof(search_event_t),
        [&](search_day_t *d, int total) {
            // d->list must already have space for this many items, since growLocalList allocates
            // only beyond it.
            int room = total < kDb6fEventPage ? total : kDb6fEventPage;
            std::vector<dmd6f_event> page(kDb6fEventPage);
            while (d->stored < total) {
                if (search_stop_check(s))
                    return false;
                // Reading starts at d->stored, so each page follows on from the last event kept.
                const int n = db6f_read_events(d->stored, x->reader, x->sel_index, page.data());
                // A failed read counts as no events, and a page reaching past the announced total
                // is cut to it.
                const int take = n < 0 ? 0 : (n < total - d->stored ? n : total - d->stored);
                if (!growLocalList(d, &room, d->stored + take, total)) {
                    qel_set_reason(&s->head, kReasonNoMemory);
                    return false;
                }
                auto *list = static_cast<search_event_t *>(d->list);
                for (int i = 0; i < take; ++i)
                    convert(page[size_t(i)], &list[d->stored + i]);
                d->stored += take;
                search_report(s, QEL_EV_SEARCH_DAY_PROGRESS, int64_t(100) * d->stored / total);
                // A page that is not full is the last one. The list may then hold fewer events
                // than the count claims, which still counts as success.
                if (n != kDb6fEventPage)
                    break;
            }
            return true;
        },
        kDb6fEventPage);
}

// Runs one request on the worker's thread. A negative result ends the worker's loop, so requests
// that do not apply, such as a minute in event mode, answer 0.
int runRequest(search_record *s, const vrk_msg &m)
{
    search_index_t *x = s->index;
    switch (m.op) {
    case kSearchOpDay:
        if (selectDay(s, m) < 0)
            return -1;
        return x->record_mode ? hourMap(s) : eventList(s);
    case kSearchOpMinute:
        return x->record_mode ? minute(s, m.args[0], m.args[1]) : 0;
    case kSearchOpShow:
        // Stored before dateInfo runs, because dateInfo reads the mask when it opens the finder.
        search_store(s->show_mask, m.args[0]);
        return dateInfo(s);
    case kSearchOpDate:
    case kSearchOpDate4:
        return dateInfo(s);
    default:
        return 0;
    }
}

// The check and, when it fails, the rebuild of the backup's day index. A
// single-file backup has no index to check.
int checkBackup(search_record *s)
{
    if (dl_path_is_single_file(s->db_path))
        return 0;
    if (db6_check(s->folder, s->db_path) == 0)
        return 0;
    dl_log("search: %s failed its check; rebuilding it", s->db_path);
    if (db6_rebuild(s->folder, s->db_path) == 0)
        return 0;
    search_open_failed(s, s->db_path);
    return -1;
}

} // namespace

// Splits the host's path into index file and folder. "/bk/a.dmd" gives itself and "/bk"; the plain
// folder "/bk" gives "/bk/data.db6" and "/bk".
void search_local_split(const char *path, char db_path[256], char folder[256])
{
    db_path[0] = folder[0] = 0;
    // A self-playing program is a file like a .dmd, not a folder.
    if (dl_path_ends_with(path, ".dmd") || dl_path_ends_with(path, ".exe") || dl_path_ends_with(path, "data.db6")) {
        dl_text_copy(db_path, 256, path, strlen(path));
        const char *a = strrchr(path, '\\');
        const char *b = strrchr(path, '/');
        // The later of the two separators ends the folder, so mixed paths work; a name without a
        // separator is copied whole.
        const char *cut = a > b ? a : b;
        dl_text_copy(folder, 256, path, cut ? size_t(cut - path) : strlen(path));
        return;
    }
    dl_text_copy(folder, 256, path, strlen(path));
    char joined[600];
    snprintf(joined, sizeof joined, "%s/data.db6", folder);
    dl_text_copy(db_path, 256, joined, strlen(joined));
}

int search_local_begin(search_record *s)
{
    vrk_ra *ra = s->head.connection;
    qel_clear_reason_text_detail(&s->head);
    ra->big_endian = 1;
    ra->cameras = 32;
    int result = 0;
    // Mode 0 selects record mode, every other mode the event list.
    s->index = search_index_new(32, search_load(s->mode) == 0 ? 1 : 0, false);
    if (!s->index) {
        qel_set_reason(&s->head, kReasonNoMemory);
        search_report(s, QEL_EV_CONNECT, -1);
        result = -1;
    } else {
        // The check comes before the connect report, so the host hears of success only once the
        // index has passed or been rebuilt.
        result = checkBackup(s);
        search_report(s, QEL_EV_CONNECT, result);
    }
    return result;
}

int search_local_run(search_record *s, const vrk_msg &m) { return runRequest(s, m); }

// Waits up to 100 ms per pass and takes one message at a time, until a stop is asked for or a
// request fails. The end report carries the result of search_local_begin, and it goes out before
// the thread is marked finished.
int search_local_worker(void *arg)
{
    auto *s = static_cast<search_record *>(arg);
    const int result = search_local_begin(s);
    vrk_thread *t = s->head.worker;
    while (result >= 0 && !t->stop) {
        vrk_thread_wait(t, 100);
        vrk_msg m;
        if (vrk_thread_get(t, &m, 0) == 0 && search_local_run(s, m) < 0)
            break;
    }
    search_report(s, QEL_EV_WORKER_END, result);
    vrk_thread_finish(t);
    return 0;
}

} // namespace qelint
