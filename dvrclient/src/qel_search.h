// The search session's records: the loaded date index that the getters
// read, the minute maps of a day, the events of a day, and the reply parsers
// of the DVR loaders (pure functions over a body, so the fuzzer drives them).
#pragma once

#include "qel_session.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace qelint {

struct db6f;
struct search_download_t;

constexpr int32_t kSearchValidity = 856;
constexpr int32_t kSearchIndexValidity = 68;

enum : int32_t {
    kReasonBadParameter = 37,
    kReasonStorage = 49,
    kReasonDbVersion = 50,
    kReasonInfoSize = 51,
    kReasonDaySize = 52,
    kReasonItemSize = 53,
    kReasonByUser = 54,
    kReasonNoData = 55,
    kReasonNoMemory = 79,
    kReasonOpenFailed = 80,
    kReasonNoSearchRight = 81,
};

// Worker requests.
enum : int32_t { kSearchOpDate = 1, kSearchOpDay = 2, kSearchOpMinute = 3, kSearchOpDate4 = 4, kSearchOpShow = 5 };

// Counts a DVR may announce before its answer is taken for a bad one.
constexpr uint32_t kMaxMonths = 1200;
constexpr uint32_t kMaxDayEvents = 1u << 20;
constexpr uint32_t kMaxDayRecords = 4096;

struct month_info_t {
    int32_t year;
    int32_t month;
    int32_t days[32];
};
static_assert(sizeof(month_info_t) == 136, "month entry");

// The second masks of one minute of a search_map_t.
struct search_seconds_t {
    uint64_t rec[32];
    uint64_t evt[32];
};

// Minute map of the 0x5AA5 DVRs and local backups: bit m = minute or second m.
// A minute's seconds are made when that minute is first read: a whole day of
// them is 720 KB, and a day's map is asked for far more often than a minute.
struct search_map_t {
    int32_t year, month, day;
    uint64_t rec_min[24][32];
    uint64_t evt_min[24][32];
    uint8_t loaded[1440];
    search_seconds_t *sec[1440];
};

// Minute map of the 0x55AA DVRs: index n of the first map is channel n's
// recording, of the second sensor n.
struct search_map16_t {
    int32_t year, month, day;
    uint64_t first[24][16];
    uint64_t second[24][16];
};

// One event of a day as the worker keeps it.
struct search_event_t {
    uint8_t code;
    uint8_t hour;
    uint8_t minute;
    uint8_t sec2;  // second * 2 + the event's flag
    int32_t entry_id;
    int32_t state_present;
    int32_t state;
    int32_t event_class;
    int32_t sub_code;
    int32_t value_a;
    int32_t value_b;
    int32_t value_e;  // thousandths
    int32_t value_c;
    int32_t value_d;
    int32_t text_length;
    char *text;
};

// A 16-byte event item of the 0x55AA DVRs with its text (codes 48-63).
struct search_event16_t {
    uint8_t item[16];
    char *text;
};

struct search_day_t {
    void *map;       // record mode: search_map_t or search_map16_t
    int32_t count;   // event mode: the day's event count
    int32_t stored;  // event mode: events in the list
    void *list;      // search_event_t[] or search_event16_t[]
};

struct search_index_t {
    db6f *reader;
    int32_t channels;
    int32_t record_mode;
    int32_t months;
    int32_t days;
    int32_t sel_year, sel_month, sel_day;
    int32_t sel_index;
    int32_t sel_id;
    month_info_t *month_table;
    search_day_t *day_table;
    int32_t last_year, last_month, last_day;
    int32_t range_first, range_last;
    int32_t narrow;  // 16-channel maps and items of the 0x55AA DVRs
    int32_t validity;
};

struct search_record {
    qel_session_head head;
    int32_t mode;
    search_download_t *download;
    search_index_t *index16;
    search_index_t *index;
    int32_t show_mask;
    int32_t range_first, range_last;
    uint32_t filter[5];
    int32_t record_filter;
    char db_path[256];
    char folder[256];
    qel_session_rt *rt;
    int32_t local;
    int32_t validity;
};

inline int32_t search_load(const int32_t &v) { return __atomic_load_n(&v, __ATOMIC_ACQUIRE); }
inline void search_store(int32_t &v, int32_t x) { __atomic_store_n(&v, x, __ATOMIC_RELEASE); }

int search_report(search_record *s, int event, int64_t value);
bool search_stopping(search_record *s);
// Ends a load on a stop request with reason 54; true when it must end.
bool search_stop_check(search_record *s);

// The day table entry of the index's selection, or nullptr.
search_day_t *search_selected_day(search_index_t *x);
// Reason 80 with the path that would not open.
void search_open_failed(search_record *s, const char *path);

// A zero-filled minute map (search_map_t or search_map16_t) of that date;
// nullptr with reason 79 when memory runs out.
template <typename Map>
Map *search_new_map(search_record *s, int year, int month, int day)
{
    auto *map = static_cast<Map *>(calloc(1, sizeof(Map)));
    if (!map) {
        qel_set_reason(&s->head, kReasonNoMemory);
        return nullptr;
    }
    map->year = year;
    map->month = month;
    map->day = day;
    return map;
}

// Minute m's second masks, made zero-filled at the first call; nullptr when
// memory runs out.
inline search_seconds_t *search_map_seconds(search_map_t *map, int m)
{
    if (!map->sec[m])
        map->sec[m] = static_cast<search_seconds_t *>(calloc(1, sizeof(search_seconds_t)));
    return map->sec[m];
}

// A day map with the seconds of its minutes.
inline void search_free_map(search_map_t *map)
{
    if (!map)
        return;
    // Most minutes were never read: only the made ones are handed back.
    for (search_seconds_t *sec : map->sec)
        if (sec)
            free(sec);
    free(map);
}
inline void search_free_map(search_map16_t *map) { free(map); }

// A day-map request on index x: reports its begin, makes the selected day's
// map when it has none (or anew when refresh) and lets fill load it, then
// reports its end. -1 when memory runs out or fill returns false.
template <typename Map, typename Fill>
int search_day_map(search_record *s, search_index_t *x, bool refresh, Fill fill)
{
    search_report(s, QEL_EV_SEARCH_DAY_BEGIN, 0);
    search_day_t *d = search_selected_day(x);
    if (d && (!d->map || refresh)) {
        search_free_map(static_cast<Map *>(d->map));
        auto *map = search_new_map<Map>(s, x->sel_year, x->sel_month, x->sel_day);
        d->map = map;
        if (!map || !fill(map))
            return -1;
    }
    search_report(s, QEL_EV_SEARCH_DAY_DONE, 0);
    return 0;
}

// An event-list request on index x: reports its begin, makes the selected
// day's list (its count of items of itemSize bytes, or first items for a
// fill that grows it) when it has none and lets fill load it into d->list,
// counting d->stored, then reports its end. -1 when memory runs out or fill
// returns false.
template <typename Fill>
int search_event_list(search_record *s, search_index_t *x, size_t itemSize, Fill fill, int first = INT32_MAX)
{
    search_report(s, QEL_EV_SEARCH_DAY_BEGIN, 0);
    search_day_t *d = search_selected_day(x);
    if (!d || d->list || d->count <= 0) {
        search_report(s, QEL_EV_SEARCH_DAY_DONE, 0);
        return 0;
    }
    const int total = d->count;
    void *list = calloc(size_t(total < first ? total : first), itemSize);
    if (!list) {
        search_report(s, QEL_EV_SEARCH_DAY_DONE, 0);
        qel_set_reason(&s->head, kReasonNoMemory);
        return -1;
    }
    d->list = list;
    d->stored = 0;
    if (!fill(d, total))
        return -1;
    search_report(s, QEL_EV_SEARCH_DAY_DONE, 0);
    return 0;
}

search_index_t *search_index_new(int channels, int record_mode, bool narrow);
// Frees the tables, maps, lists and the local reader; the index stays.
void search_index_clear(search_index_t *x);
void search_index_free(search_index_t *x);
// Allocates the month table and day table for the counts stored; false
// when memory runs out.
bool search_index_alloc(search_index_t *x);

// Receives one reply of the connection; tries twice when told. false with
// the reason of search_io_failed.
bool search_recv(search_record *s, const uint8_t **body, uint32_t *length, int tries = 1);
bool search_send(search_record *s, uint16_t cmd, const void *body, uint32_t length);
// The reason of a failed send or receive: "by user" once a stop was asked,
// else the connection's.
void search_io_failed(search_record *s);
// The loop of a DVR worker: runs each posted request through run, sends
// keepAlive every five seconds and takes its reply; 0 on a stop, -1 when a
// request or the keep-alive fails.
int search_request_loop(search_record *s, uint16_t keepAlive, int (*run)(search_record *s, const vrk_msg &m));

// Reply parsers over a body of length bytes; nothing past its end is read.
struct search_date_info {
    uint32_t result, months, days, last_year, last_month, last_day;
};
// 0x0400 / 0x1110: false when the body is shorter than its six words.
bool search_parse_date_info(const uint8_t *body, uint32_t length, bool big_endian, search_date_info *out);
// Counts of a date information: true when a DVR could mean them.
bool search_counts_sane(uint32_t months, uint32_t days);
// 0x0404: whole entries only; the number converted (at most count).
int search_parse_months_be(const uint8_t *body, uint32_t length, int count, month_info_t *out);
// 0x1114: one entry; false when the body is shorter.
bool search_parse_month_le(const uint8_t *body, uint32_t length, month_info_t *out);
// 0x0405 / 0x1115: day index, day id, event count.
bool search_parse_select(const uint8_t *body, uint32_t length, bool big_endian, int32_t out[3]);
// count u64 words at word index first, in either order; words past the
// body stay 0. The number of words taken.
int search_parse_u64s(const uint8_t *body, uint32_t length, bool big_endian, int first, int count, uint64_t *out);
// 0x0413: converts up to room items (never more than the page announces)
// into out; *parsed is the number of whole items the page held (up to its
// announcement). Texts are allocated (free with search_free_events).
int search_parse_events_be(const uint8_t *body, uint32_t length, search_event_t *out, int room, int *parsed);
// 0x1119: likewise for the 16-byte items.
int search_parse_events_le(const uint8_t *body, uint32_t length, search_event16_t *out, int room, int *parsed);
void search_free_events(search_event_t *list, int count);
void search_free_events16(search_event16_t *list, int count);

// The loop of the downloaded record index (protocol mode 1 and others).
int search_download_loop(search_record *s);
void search_download_free(search_download_t *d);
// What the exports read of a download context.
int search_download_months(const search_download_t *d);
const month_info_t *search_download_month(const search_download_t *d, int index);
int search_download_last_date(const search_download_t *d, int *year, int *month, int *day);
const search_map16_t *search_download_selected_map(const search_download_t *d);
int search_download_day_key(const search_download_t *d, int *key);
// The temporary index file's path (empty when none).
const char *search_download_path(const search_download_t *d);

// The local worker (a backup folder or a single .dmd file).
int search_local_worker(void *arg);

// The workers' steps, which a caller may also run on its own thread (the
// worker's frame, its start and stop, is then the caller's): the start
// (connect and log in or check the backup, make the index, report the
// connect; -1 when the worker ends there) and one posted request (-1 when
// the worker ends on it).
int search_dvr_begin(search_record *s);
int search_dvr_run(search_record *s, const vrk_msg &m);
int search_download_run(search_record *s, const vrk_msg &m);
int search_local_begin(search_record *s);
int search_local_run(search_record *s, const vrk_msg &m);
// The path rule of qel_search_open: database path and folder of a path.
void search_local_split(const char *path, char db_path[256], char folder[256]);

// For the playback session on a search session opened on a local backup.
int qel_search_local_paths(qel_session session, char db_path[256], char folder[256]);

} // namespace qelint
