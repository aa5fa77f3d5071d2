// The search session: what a DVR (either framing) or a local backup has
// recorded, by month, day, minute and second, or as a day's event list. The
// exports post requests to the session's worker and read the index it
// loaded; the worker here talks to the DVR (0x5AA5 and protocol modes 2 and
// 3; the other modes download the DVR's record index).
#include "qel_search.h"

#include "dl_common.h"
#include "rec/db6f.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qelint {

namespace {

// kBe commands go to connections with big_endian set, kLe commands to protocol modes 2 and 3. The
// two sets number the same questions differently, so runRequest picks the command together with
// the index.
enum : uint16_t {
    kBeKeepAlive = 0x0102,
    kBeDateInfo = 0x0400,
    kBeMonths = 0x0404,
    kBeSelect = 0x0405,
    kBeHours = 0x0410,
    kBeHour = 0x0411,
    kBeMinute = 0x0412,
    kBeEvents = 0x0413,
    kLeKeepAlive = 0x0001,
    kLeDateInfo = 0x1110,
    kLeMonth = 0x1114,
    kLeSelect = 0x1115,
    kLeHours = 0x1116,
    kLeHour = 0x1117,
    kLeEvents = 0x1119,
};
constexpr uint32_t kSearchRight = 2;
// Both the page size asked for and the test for the last page: a reply with fewer parsed events
// ends the list.
constexpr int kPage = 100;

// Which index the connection's framing selects.
enum class Source { Wide, Mode1, Narrow, Other };

search_record *find(qel_session session) { return qel_find_record<search_record>(session, kSearchValidity); }

// A local backup is tested first because its answers lie in the wide index whatever the
// connection's fields hold. The getters depend on this to read a backup and a 0x5AA5 DVR by the
// same path.
Source sourceOf(const search_record *s)
{
    const vrk_ra *ra = s->head.connection;
    if (s->local || ra->big_endian)
        return Source::Wide;
    if (ra->protocol_mode == 1)
        return Source::Mode1;
    if (ra->protocol_mode == 2 || ra->protocol_mode == 3)
        return Source::Narrow;
    return Source::Other;
}

bool running(const search_record *s) { return s->head.worker->running != 0; }

// Builds a body of 32-bit words in the connection's byte order, so callers of both framings can
// pass plain numbers.
bool sendWords(search_record *s, uint16_t cmd, std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> body;
    const bool be = s->head.connection->big_endian != 0;
    for (uint32_t w : words)
        dl_put_u32(body, w, be);
    return search_send(s, cmd, body.data(), uint32_t(body.size()));
}

// The narrow flag decides the type of the list's events, and stored, not count, tells how many of
// them are filled. The day's count stays as it was; selectDay sets it afterwards.
void clearDayList(search_index_t *x, search_day_t *d)
{
    if (x->narrow)
        search_free_events16(static_cast<search_event16_t *>(d->list), d->stored);
    else
        search_free_events(static_cast<search_event_t *>(d->list), d->stored);
    d->list = nullptr;
    d->stored = 0;
}

// ---- 0x5AA5 ----

bool storeDateInfo(search_record *s, search_index_t *x, const search_date_info &info)
{
    // The counts come from the DVR and later size the tables, so they are checked before any of
    // them reaches the index.
    if (!search_counts_sane(info.months, info.days)) {
        qel_set_reason(&s->head, kReasonBadParameter);
        return false;
    }
    x->months = int32_t(info.months);
    x->days = info.months ? int32_t(info.days) : 0;
    x->last_year = int32_t(info.last_year);
    x->last_month = int32_t(info.last_month);
    x->last_day = int32_t(info.last_day);
    // A new date table makes the old day index meaningless, so the selection is dropped with it.
    x->sel_index = x->sel_id = -1;
    return true;
}

// The date information question of either framing (two tries at its
// reply), its answer into the index; false with the connection's reason, 37
// for a short answer or bad counts, or the storage reason for a failure (on
// both framings: a failure must not read as the last success).
bool askDateInfo(search_record *s, uint16_t cmd, const std::vector<uint8_t> &body, bool be, search_index_t *x)
{
    const uint8_t *reply;
    uint32_t length;
    if (!search_send(s, cmd, body.data(), uint32_t(body.size())) || !search_recv(s, &reply, &length, 2))
        return false;
    search_date_info info;
    if (!search_parse_date_info(reply, length, be, &info)) {
        qel_set_reason(&s->head, kReasonBadParameter);
        return false;
    }
    if (info.result != 0) {
        qel_set_reason(&s->head, kReasonStorage);
        return false;
    }
    return storeDateInfo(s, x, info);
}

// Runs in two questions: the first brings the counts that size the tables, the second fills the
// month table. The old index is cleared before either, so a failure leaves no earlier days behind.
// The first body is 12 bytes in record mode (mode, mask, record filter) and 28 otherwise (mode,
// mask, five filter words).
int dateInfoBe(search_record *s)
{
    search_index_t *x = s->index;
    search_index_clear(x);
    std::vector<uint8_t> body;
    dl_put_u32(body, uint32_t(x->record_mode), true);
    dl_put_u32(body, uint32_t(search_load(s->show_mask)), true);
    if (x->record_mode) {
        dl_put_u32(body, uint32_t(search_load(s->record_filter)), true);
    } else {
        uint32_t filter[5];
        // The five words belong together, so they are copied under the lock that
        // qel_search_set_filter_type holds while writing them. The lock is released before
        // anything is sent.
        vrk_thread_lock(s->head.worker);
        memcpy(filter, s->filter, sizeof filter);
        vrk_thread_unlock(s->head.worker);
        for (uint32_t f : filter)
            dl_put_u32(body, f, true);
    }
    if (!askDateInfo(s, kBeDateInfo, body, true, x))
        return -1;
    // Having nothing recorded is not a failure: the reason is set, but begin and done are still
    // reported and 0 keeps the worker running for further requests.
    if (x->months <= 0) {
        qel_set_reason(&s->head, kReasonNoData);
        x->months = x->days = 0;
        search_report(s, QEL_EV_SEARCH_DATE_BEGIN, 0);
        search_report(s, QEL_EV_SEARCH_DATE_DONE, 0);
        return 0;
    }
    if (!search_index_alloc(x)) {
        qel_set_reason(&s->head, kReasonNoMemory);
        return -1;
    }
    search_report(s, QEL_EV_SEARCH_DATE_BEGIN, 0);
    const uint8_t *reply;
    uint32_t length;
    if (!sendWords(s, kBeMonths, {0, uint32_t(x->months)}) || !search_recv(s, &reply, &length, 2))
        return -1;
    if (length == 0) {
        qel_set_reason(&s->head, kReasonNoData);
        return -1;
    }
    // The parser's count replaces the announced one, so the getters' bound follows what was
    // parsed.
    x->months = search_parse_months_be(reply, length, x->months, x->month_table);
    search_report(s, QEL_EV_SEARCH_DATE_DONE, 0);
    return 0;
}

// Tells the DVR which day the following questions are about and keeps its three answers: the day's
// index, its id and its event count. The date saved is the one requested, which
// qel_search_get_list later copies into each entry.
int selectDay(search_record *s, search_index_t *x, const vrk_msg &m, uint16_t cmd)
{
    const bool be = s->head.connection->big_endian != 0;
    const uint8_t *reply;
    uint32_t length;
    if (!sendWords(s, cmd, {uint32_t(m.args[0]), uint32_t(m.args[1]), uint32_t(m.args[2]), uint32_t(m.args[3])}) ||
        !search_recv(s, &reply, &length))
        return -1;
    int32_t sel[3];
    if (!search_parse_select(reply, length, be, sel)) {
        qel_set_reason(&s->head, kReasonBadParameter);
        return -1;
    }
    x->sel_index = sel[0];
    x->sel_id = sel[1];
    x->sel_year = m.args[0];
    x->sel_month = m.args[1];
    x->sel_day = m.args[2];
    search_day_t *d = search_selected_day(x);
    // An index outside the day table counts as no selected day and ends here without an error. In
    // record mode the third answer is not used.
    if (!d || x->record_mode)
        return 0;
    if (sel[2] < 0 || uint32_t(sel[2]) > kMaxDayEvents) {
        qel_set_reason(&s->head, kReasonBadParameter);
        return -1;
    }
    // An unchanged count keeps the events already loaded; a day grown from 120 to 125 events loses
    // its list, since the old one no longer matches.
    if (sel[2] > 0 && sel[2] != d->count)
        clearDayList(x, d);
    d->count = sel[2];
    return 0;
}

// The hours of a day map: hoursCmd's masks (maskWords words, at most 64),
// then hourCmd for every hour set in any of them; take gets each non-empty
// answer with its hour. False when a send, a receive or a stop ends it.
template <typename Take>
bool loadHours(search_record *s, uint16_t hoursCmd, uint16_t hourCmd, int maskWords, Take take)
{
    // Requests for all marked hours are sent before the first hour's reply is read, which saves a
    // round trip for each hour. Replies carry no hour that is looked at here, so asked keeps the
    // order: hours 8, 9 and 13 are matched to the first, second and third reply, with progress 33,
    // 66 and 100.
    const bool be = s->head.connection->big_endian != 0;
    const uint8_t *reply;
    uint32_t length;
    if (!search_send(s, hoursCmd, nullptr, 0) || !search_recv(s, &reply, &length))
        return false;
    if (length == 0)
        return true;
    uint64_t masks[64];
    // The array holds 64 masks. The wide index needs two for each channel and search_index_new
    // limits channels to 32, so raising that limit means enlarging this array too.
    search_parse_u64s(reply, length, be, 0, maskWords, masks);
    uint64_t hours = 0;
    for (int i = 0; i < maskWords; ++i)
        hours |= masks[i];
    std::vector<int> asked;
    for (int h = 0; h < 24; ++h) {
        if (!(hours >> h & 1))
            continue;
        if (!sendWords(s, hourCmd, {uint32_t(h)}))
            return false;
        asked.push_back(h);
    }
    for (size_t k = 0; k < asked.size(); ++k) {
        // Leaving here leaves replies unread on the connection; a later request would take them
        // for its own, so false has to end its use.
        if (search_stop_check(s))
            return false;
        if (!search_recv(s, &reply, &length))
            return false;
        if (length > 0)
            take(asked[k], reply, length);
        search_report(s, QEL_EV_SEARCH_DAY_PROGRESS, int64_t(100 * (k + 1) / asked.size()));
    }
    return true;
}

// The newest day is still being recorded: its map is asked for anew.
int dayMapBe(search_record *s)
{
    search_index_t *x = s->index;
    const bool newest = x->sel_index == x->days - 1;
    return search_day_map<search_map_t>(s, x, newest, [&](search_map_t *map) {
        const int channels = x->channels;
        // A reply holds one word per channel for recordings, then one per channel for events: with
        // 16 channels, words 0 to 15 and 16 to 31. The hour masks cover both halves, so an hour
        // with events but no recording is asked for as well.
        return loadHours(s, kBeHours, kBeHour, 2 * channels, [&](int h, const uint8_t *reply, uint32_t length) {
            search_parse_u64s(reply, length, true, 0, channels, map->rec_min[h]);
            search_parse_u64s(reply, length, true, channels, channels, map->evt_min[h]);
        });
    });
}

// Fetches the seconds of one minute into the selected day's map, for qel_search_get_rei_min to
// read. The done event carries the minute as a second of the day: 13:05 is minute 785 and is
// reported as 47100.
int minuteBe(search_record *s, int hour, int minute)
{
    search_index_t *x = s->index;
    search_day_t *d = search_selected_day(x);
    const int m = hour * 60 + minute;
    // The range tests must come first, as they guard the access to loaded. A request that cannot
    // or need not be served still reports done, so whoever waits for the event is not left
    // waiting.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || !d || !d->map ||
        static_cast<search_map_t *>(d->map)->loaded[m]) {
        search_report(s, QEL_EV_SEARCH_MINUTE_DONE, int64_t(m) * 60);
        return 0;
    }
    auto *map = static_cast<search_map_t *>(d->map);
    search_seconds_t *sec = search_map_seconds(map, m);
    if (!sec) {
        qel_set_reason(&s->head, kReasonNoMemory);
        return -1;
    }
    const uint8_t *reply;
    uint32_t length;
    if (!sendWords(s, kBeMinute, {uint32_t(hour), uint32_t(minute)}) || !search_recv(s, &reply, &length))
        return -1;
    // A minute of the newest day stays unmarked, so asking again fetches what was recorded since.
    // For older days even an empty reply counts as loaded, which spares a second question.
    if (x->sel_index != x->days - 1)
        map->loaded[m] = 1;
    if (length > 0) {
        search_parse_u64s(reply, length, true, 0, x->channels, sec->rec);
        search_parse_u64s(reply, length, true, x->channels, x->channels, sec->evt);
    }
    search_report(s, QEL_EV_SEARCH_MINUTE_DONE, int64_t(m) * 60);
    return 0;
}

// The event pages of both framings: two requests ahead of the reply read.
int eventListOf(search_record *s, search_index_t *x, uint16_t cmd)
{
    // The item size has to match the type the parsers below write, as search_event_list gets no
    // other hint of it than this and the index.
    const size_t itemSize = x->narrow ? sizeof(search_event16_t) : sizeof(search_event_t);
    return search_event_list(s, x, itemSize, [&](search_day_t *d, int total) {
        // Keeps two further requests under way while a reply is read. For 250 events, offsets 0,
        // 100 and 200 are requested before the first reply is read, then 300 and 400 before the
        // next two; the third reply holds 50 events and ends the loop.
        if (!sendWords(s, cmd, {0, kPage}) || !sendWords(s, cmd, {kPage, kPage}))
            return false;
        uint32_t next = 2 * kPage;
        // Each pass stores at least one event or ends: bounded by the total.
        for (;;) {
            const uint8_t *reply;
            uint32_t length;
            if (!sendWords(s, cmd, {next, kPage}) || !search_recv(s, &reply, &length))
                return false;
            next += kPage;
            if (search_stop_check(s))
                return false;
            int parsed = 0;
            // New events go behind those stored so far, and room keeps the parser within the total
            // even when the DVR sends more than it announced.
            const int room = total - d->stored;
            int stored;
            if (x->narrow)
                stored = search_parse_events_le(reply, length, static_cast<search_event16_t *>(d->list) + d->stored,
                                                room, &parsed);
            else
                stored = search_parse_events_be(reply, length, static_cast<search_event_t *>(d->list) + d->stored,
                                                room, &parsed);
            d->stored += stored;
            search_report(s, QEL_EV_SEARCH_DAY_PROGRESS, int64_t(100) * d->stored / total);
            if (parsed != kPage || d->stored >= total)
                break;
        }
        // Two requests are still unanswered whenever the loop ends normally (300 and 400 in a list
        // of 250). Their replies are read and dropped, or the next request would receive them as
        // its own answer.
        for (int i = 0; i < 2; ++i) {
            const uint8_t *reply;
            uint32_t length;
            if (!search_recv(s, &reply, &length))
                return false;
        }
        return true;
    });
}

// ---- protocol modes 2 and 3 ----

int dateInfoLe(search_record *s)
{
    // The little-endian counterpart of dateInfoBe, with two differences: begin is reported before
    // the question is sent, so a failure can follow it without a done, and the months are asked
    // for one by one.
    search_index_t *x = s->index16;
    search_index_clear(x);
    search_report(s, QEL_EV_SEARCH_DATE_BEGIN, 0);
    std::vector<uint8_t> body;
    if (x->record_mode) {
        dl_put_u32(body, 1, false);
        dl_put_u32(body, 0, false);
    } else {
        dl_put_u32(body, 0, false);
        uint8_t codes[96] = {};
        // The range is cut to 0 to 95 to stay inside codes. A range of 4 to 7 sets four of its
        // bytes; the body is then 4 + 96 + 4 = 104 bytes, against 8 in record mode.
        const int first = x->range_first < 0 ? 0 : x->range_first;
        const int last = x->range_last > 95 ? 95 : x->range_last;
        for (int c = first; c <= last; ++c)
            codes[c] = 1;
        body.insert(body.end(), codes, codes + 96);
        dl_put_u32(body, 0, false);
    }
    if (!askDateInfo(s, kLeDateInfo, body, false, x))
        return -1;
    if (x->months > 0) {
        if (!search_index_alloc(x)) {
            qel_set_reason(&s->head, kReasonNoMemory);
            return -1;
        }
        // All month requests go out before any reply is read, so the reply's place in the sequence
        // is what ties it to its entry in month_table.
        for (int i = 0; i < x->months; ++i)
            if (!sendWords(s, kLeMonth, {uint32_t(i), 1}))
                return -1;
        const uint8_t *reply;
        uint32_t length;
        for (int i = 0; i < x->months; ++i) {
            if (search_stop_check(s))
                return -1;
            if (!search_recv(s, &reply, &length))
                return -1;
            // One empty month fails the whole load: skipping it would leave a zeroed entry inside
            // the count the getters use.
            if (length == 0) {
                qel_set_reason(&s->head, kReasonStorage);
                return -1;
            }
            if (!search_parse_month_le(reply, length, &x->month_table[i])) {
                qel_set_reason(&s->head, kReasonBadParameter);
                return -1;
            }
        }
    }
    search_report(s, QEL_EV_SEARCH_DATE_DONE, 0);
    return 0;
}

// The reply has the same shape as in dayMapBe but with a fixed 16 channels: words 0 to 15 fill
// first, 16 to 31 fill second. It passes false where dayMapBe passes its newest-day test, and only
// 16 hour masks decide which hours are asked for.
int dayMapLe(search_record *s)
{
    return search_day_map<search_map16_t>(s, s->index16, false, [&](search_map16_t *map) {
        return loadHours(s, kLeHours, kLeHour, 16, [&](int h, const uint8_t *reply, uint32_t length) {
            search_parse_u64s(reply, length, false, 0, 16, map->first[h]);
            search_parse_u64s(reply, length, false, 16, 16, map->second[h]);
        });
    });
}

// Runs one request on the worker's thread. A negative result ends the request loop and with it the
// worker, so requests that do not apply to the framing or mode return 0 instead.
int runRequest(search_record *s, const vrk_msg &m)
{
    const bool wide = s->head.connection->big_endian != 0;
    search_index_t *x = wide ? s->index : s->index16;
    switch (m.op) {
    case kSearchOpDate:
    case kSearchOpDate4:
        return wide ? dateInfoBe(s) : dateInfoLe(s);
    case kSearchOpDay:
        // The day has to be selected first: the hour and event questions that follow carry no
        // date, so the DVR answers them for the day chosen here.
        if (selectDay(s, x, m, wide ? kBeSelect : kLeSelect) < 0)
            return -1;
        if (x->record_mode)
            return wide ? dayMapBe(s) : dayMapLe(s);
        return eventListOf(s, x, wide ? kBeEvents : kLeEvents);
    case kSearchOpMinute:
        if (wide && x->record_mode)
            return minuteBe(s, m.args[0], m.args[1]);
        return 0;
    case kSearchOpShow:
        if (!wide)
            return 0;
        // The mask is stored before the reload because dateInfoBe reads it from the session. The
        // reload clears the index, so the selected day and its data go too and a day must be
        // loaded again.
        search_store(s->show_mask, m.args[0]);
        return dateInfoBe(s);
    default:
        return 0;
    }
}

// The index of the connection's framing, made before the connect is
// reported so that no getter meets it half made.
bool makeIndex(search_record *s)
{
    vrk_ra *ra = s->head.connection;
    const bool wide = ra->big_endian != 0;
    // The two flags run opposite ways: session mode 0 gives record_mode 1 with minute maps,
    // session mode 1 gives record_mode 0 with event lists.
    const int record_mode = search_load(s->mode) == 0 ? 1 : 0;
    search_index_t *x = search_index_new(wide ? ra->cameras : 16, record_mode, !wide);
    if (!x)
        return false;
    // Mode and range are copied once, here. A change made while connected does not reach this
    // index and takes effect with the one made at the next connect.
    x->range_first = search_load(s->range_first);
    x->range_last = search_load(s->range_last);
    if (wide)
        s->index = x;
    else
        s->index16 = x;
    return true;
}

int dvrLoop(search_record *s)
{
    vrk_ra *ra = s->head.connection;
    const bool wide = ra->big_endian != 0;
    // search_dvr_begin does not look at makeIndex's result; a failed allocation shows up here as a
    // null index.
    if (!(wide ? s->index : s->index16)) {
        qel_set_reason(&s->head, kReasonNoMemory);
        return -1;
    }
    return search_request_loop(s, wide ? kBeKeepAlive : kLeKeepAlive, runRequest);
}

bool indexedFraming(const vrk_ra *ra) { return ra->big_endian || ra->protocol_mode == 2 || ra->protocol_mode == 3; }

// Whichever way the work ends, its result goes through qel_worker_end, so the thread's own return
// value says nothing about success.
int search_dvr_worker(void *arg)
{
    auto *s = static_cast<search_record *>(arg);
    int r = search_dvr_begin(s);
    if (r >= 0)
        r = indexedFraming(s->head.connection) ? dvrLoop(s) : search_download_loop(s);
    qel_worker_end(&s->head, s->rt, r);
    return 0;
}

// The worker uses these holders without a lock, so they may be freed only when it no longer runs.
// Each pointer is set to null so that a later call, or a getter, does not meet freed memory.
void freeHolders(search_record *s)
{
    search_download_free(s->download);
    s->download = nullptr;
    search_index_free(s->index16);
    s->index16 = nullptr;
    search_index_free(s->index);
    s->index = nullptr;
}

// Stops the worker within 500 ms; when it had to be given up on, closes the
// connection and waits 1 s. True when no worker runs any more.
bool stopWorker(search_record *s, int *result, bool closeConnection)
{
    *result = closeConnection ? qel_delete_stop(&s->head, 500) : vrk_thread_stop(s->head.worker, 500);
    // The stop's result and the thread's state are separate answers: callers free the index by
    // this one and pass the other on.
    return !vrk_thread_alive(s->head.worker);
}

// The disconnect (closeConnection) and close exports: the worker stopped
// and, once it has ended, the index freed.
int endExport(qel_session session, bool closeConnection)
{
    search_record *s = find(session);
    if (!s)
        return -1;
    int result;
    if (stopWorker(s, &result, closeConnection))
        freeHolders(s);
    else if (closeConnection)
        dl_log("search disconnect: the worker has not ended yet; its index stays until delete");
    return result == 0 ? 0 : -1;
}

void freeRecord(void *record)
{
    auto *s = static_cast<search_record *>(record);
    freeHolders(s);
    s->validity = 0;
    qel_session_free(&s->head, s->rt);
}

int startWorker(search_record *s, vrk_thread_fn fn)
{
    // The check must come before freeHolders, since a worker that outlived its stop may still be
    // using the old index. Unmuting comes before the start so that the new worker's first report
    // meets an unmuted session.
    if (running(s) || vrk_thread_alive(s->head.worker))
        return -1;
    freeHolders(s);
    qel_unmute(s->rt);
    return vrk_thread_start(s->head.worker, fn, s) == 0 ? 0 : -1;
}

int post(search_record *s, int op, int a = 0, int b = 0, int c = 0, int d = 0)
{
    return vrk_thread_post_op(s->head.worker, op, {a, b, c, d}, 1);
}

// The month table the getters read, with its count; nullptr when none.
const month_info_t *monthTable(search_record *s, int *count, bool *noIndex)
{
    *count = 0;
    *noIndex = false;
    // Two kinds of nothing are kept apart: noIndex means there is no index object for this source,
    // while a null table without it means the index exists but holds no months yet.
    // qel_search_load_rei returns different results for the two.
    switch (sourceOf(s)) {
    case Source::Wide:
    case Source::Narrow: {
        search_index_t *x = sourceOf(s) == Source::Wide ? s->index : s->index16;
        if (!x) {
            *noIndex = true;
            return nullptr;
        }
        *count = x->month_table ? x->months : 0;
        return x->month_table;
    }
    case Source::Mode1:
        if (!s->download) {
            *noIndex = true;
            return nullptr;
        }
        *count = search_download_months(s->download);
        // The address of month 0 stands for the whole table, so callers index onwards from it up
        // to count.
        return *count > 0 ? search_download_month(s->download, 0) : nullptr;
    default:
        *noIndex = true;
        return nullptr;
    }
}

// Gives null for the other sources. Callers can hand that straight to search_selected_day, which
// answers null in turn, so event lists and seconds fail cleanly there.
search_index_t *wideIndex(search_record *s)
{
    return sourceOf(s) == Source::Wide ? s->index : nullptr;
}

// Set bits only: most channels' masks are empty, and the maps are read for
// every hour and channel.
void unionOrChannel(uint64_t rec, uint64_t evt, uint8_t out_rec[60], uint8_t out_evt[60])
{
    // The outputs have 60 entries; bits 60 to 63 of a mask would write past their end, so they are
    // cut off.
    constexpr uint64_t kSixty = (uint64_t(1) << 60) - 1;
    // bits & (bits - 1) removes the lowest set bit: from 0b1010, entry 1 is set, then entry 3, and
    // the loop ends. A null output starts with no bits. Entries are set but not cleared, so the
    // caller zeroes them once and can merge several channels.
    for (uint64_t bits = out_rec ? rec & kSixty : 0; bits; bits &= bits - 1)
        out_rec[__builtin_ctzll(bits)] = 1;
    for (uint64_t bits = out_evt ? evt & kSixty : 0; bits; bits &= bits - 1)
        out_evt[__builtin_ctzll(bits)] = 1;
}

} // namespace

// Connects, creates the index for the indexed framings, reports the outcome and then checks the
// search right. A user without the right therefore sees a successful connect event first, and the
// -1 that follows ends the session's work with its own reason.
int search_dvr_begin(search_record *s)
{
    vrk_ra *ra = s->head.connection;
    qel_clear_reason_text_detail(&s->head);
    int r = vrk_ra_connect(ra);
    if (r >= 0 && indexedFraming(ra))
        makeIndex(s);
    search_report(s, QEL_EV_CONNECT, r);
    if (r < 0) {
        qel_copy_reason(&s->head);
    } else if (!(ra->authority & kSearchRight)) {
        qel_set_reason(&s->head, kReasonNoSearchRight);
        r = -1;
    }
    return r;
}

// Runs a single request on a connection that search_dvr_begin has set up; without that step the
// index is still null and the request ends with the memory reason.
int search_dvr_run(search_record *s, const vrk_msg &m)
{
    if (!indexedFraming(s->head.connection))
        return search_download_run(s, m);
    const bool wide = s->head.connection->big_endian != 0;
    if (!(wide ? s->index : s->index16)) {
        qel_set_reason(&s->head, kReasonNoMemory);
        return -1;
    }
    return runRequest(s, m);
}

int search_report(search_record *s, int event, int64_t value) { return qel_report(&s->head, s->rt, event, value); }

bool search_stopping(search_record *s) { return s->head.worker->stop != 0; }

// Setting the reason is part of the check, so a caller that gets true can just return its failure.
bool search_stop_check(search_record *s)
{
    if (!search_stopping(s))
        return false;
    qel_set_reason(&s->head, kReasonByUser);
    return true;
}

void search_io_failed(search_record *s)
{
    // A stop that outlasts its wait closes the connection under the worker:
    // the failure that follows is the user's stop, not the connection's.
    if (!search_stop_check(s))
        qel_copy_reason(&s->head);
}

bool search_send(search_record *s, uint16_t cmd, const void *body, uint32_t length)
{
    if (qel_send(&s->head, cmd, body, length))
        return true;
    search_io_failed(s);
    return false;
}

// Tries up to the given number of receives and stops at the first frame. The reply's command is
// read but not compared with anything: replies are matched to requests by order alone, which is
// why each request's reply must be read, even one nobody needs.
bool search_recv(search_record *s, const uint8_t **body, uint32_t *length, int tries)
{
    vrk_ra *ra = s->head.connection;
    const uint8_t *frame = nullptr;
    for (int i = 0; i < tries && !frame; ++i)
        frame = vrk_ra_recv(ra);
    if (!frame) {
        search_io_failed(s);
        return false;
    }
    uint32_t cmd;
    qel_frame_parts(ra, frame, &cmd, body, length);
    return true;
}

// Serves requests until a 5 s window ends, then sends one keep-alive. Windows are fixed: entered
// at 12300 ms, the loop leaves window 2 at 15000 ms. A request that runs past the boundary is
// followed by the keep-alive at once. A stop returns 0, a failed request or keep-alive -1.
int search_request_loop(search_record *s, uint16_t keepAlive, int (*run)(search_record *s, const vrk_msg &m))
{
    vrk_thread *t = s->head.worker;
    for (;;) {
        const int64_t t0 = dl_clock().ticksMs() / 5000;
        while (dl_clock().ticksMs() / 5000 == t0) {
            if (t->stop)
                return 0;
            vrk_thread_wait(t, 100);
            vrk_msg m;
            if (vrk_thread_get(t, &m, 0) == 0 && run(s, m) < 0)
                return -1;
        }
        const uint8_t *reply;
        uint32_t length;
        // The keep-alive's reply is read here so that it cannot be taken for the answer to the
        // next request.
        if (!search_send(s, keepAlive, nullptr, 0) || !search_recv(s, &reply, &length))
            return -1;
    }
}

// The one bounds check for the selected day: selectDay stores the DVR's index unchecked, and -1
// stands for no selection. Code that needs the day goes through here rather than indexing
// day_table itself.
search_day_t *search_selected_day(search_index_t *x)
{
    if (!x || !x->day_table || x->sel_index < 0 || x->sel_index >= x->days)
        return nullptr;
    return &x->day_table[x->sel_index];
}

void search_open_failed(search_record *s, const char *path)
{
    qel_set_reason_text(&s->head, kReasonOpenFailed, path, strlen(path));
}

search_index_t *search_index_new(int channels, int record_mode, bool narrow)
{
    auto *x = static_cast<search_index_t *>(calloc(1, sizeof(search_index_t)));
    if (!x)
        return nullptr;
    // The upper limit of 32 is relied on elsewhere: loadHours has room for two masks for each of
    // 32 channels.
    x->channels = channels < 0 ? 0 : channels > 32 ? 32 : channels;
    x->record_mode = record_mode;
    x->narrow = narrow ? 1 : 0;
    x->sel_index = x->sel_id = -1;
    x->range_last = 63;
    x->validity = kSearchIndexValidity;
    return x;
}

// Empties the index for reuse: channels, mode, range and validity stay, the data and the selection
// go. The days must be walked before their count is zeroed, or their maps and lists would be lost.
void search_index_clear(search_index_t *x)
{
    if (!x)
        return;
    if (x->day_table) {
        for (int i = 0; i < x->days; ++i) {
            // The narrow index holds the 16-channel maps.
            if (x->narrow)
                free(x->day_table[i].map);
            else
                search_free_map(static_cast<search_map_t *>(x->day_table[i].map));
            clearDayList(x, &x->day_table[i]);
        }
        free(x->day_table);
    }
    free(x->month_table);
    x->day_table = nullptr;
    x->month_table = nullptr;
    x->months = x->days = 0;
    x->sel_index = x->sel_id = -1;
    // The open backup file belongs to the index, so clearing closes it; qel_search_local_paths
    // then fails until a reader is set again.
    if (x->reader) {
        db6f_close(x->reader);
        x->reader = nullptr;
    }
}

void search_index_free(search_index_t *x)
{
    if (!x)
        return;
    search_index_clear(x);
    x->validity = 0;
    free(x);
}

// Needs months above zero, which both date loads check first. The entries start zeroed, so days
// have no map or list until one is loaded.
bool search_index_alloc(search_index_t *x)
{
    x->month_table = static_cast<month_info_t *>(calloc(size_t(x->months), sizeof(month_info_t)));
    // Zero days still get one entry, because calloc may return null for a size of zero and that
    // would look like a lack of memory.
    x->day_table = static_cast<search_day_t *>(calloc(size_t(x->days > 0 ? x->days : 1), sizeof(search_day_t)));
    if (!x->month_table || !x->day_table) {
        free(x->month_table);
        free(x->day_table);
        x->month_table = nullptr;
        x->day_table = nullptr;
        // The counts fall with the tables, so that no loop runs over a table that is not there.
        x->months = x->days = 0;
        return false;
    }
    return true;
}

// Both outputs are emptied before anything is checked, so a failed call leaves empty strings
// rather than old content. Each buffer must hold 256 bytes, as the whole array is copied whatever
// the path's length.
int qel_search_local_paths(qel_session session, char db_path[256], char folder[256])
{
    search_record *s = find(session);
    if (db_path)
        db_path[0] = 0;
    if (folder)
        folder[0] = 0;
    if (!s || !db_path || !folder)
        return -1;
    search_index_t *x = wideIndex(s);
    if (!x || !x->reader || !s->db_path[0] || !s->folder[0])
        return -1;
    memcpy(db_path, s->db_path, 256);
    memcpy(folder, s->folder, 256);
    return 0;
}

extern "C" {

QEL_API qel_session qel_search_new(uint32_t client_id)
{
    auto *s = qel_session_new<search_record>(kConnSearch, int(client_id), kSearchValidity);
    if (!s)
        return nullptr;
    // -1 sets every bit of the mask, so nothing is left out until qel_search_show narrows it.
    s->show_mask = -1;
    s->range_first = 0;
    s->range_last = 63;
    return reinterpret_cast<qel_session>(s);
}

// The order counts: the session is unregistered and muted before the worker is stopped, then the
// connection is closed. The record is freed last and not necessarily here, since a worker that
// outlasts its wait still uses it.
QEL_API void qel_search_delete(qel_session session)
{
    search_record *s = find(session);
    if (!s)
        return;
    qel_unregister(&s->head);
    qel_mute(s->rt);
    int result;
    stopWorker(s, &result, true);
    vrk_ra_close(s->head.connection);
    qel_free_when_ended(&s->head, freeRecord,
                        "search delete: the worker has not ended yet; it frees the session when it does");
}

QEL_API int qel_search_connect(qel_session session)
{
    search_record *s = find(session);
    if (!s)
        return -1;
    // startWorker makes the same check, but local must not change under a running worker: sourceOf
    // would send the getters to another index.
    if (running(s) || vrk_thread_alive(s->head.worker))
        return -1;
    s->local = 0;
    return startWorker(s, search_dvr_worker);
}

QEL_API int qel_search_open(qel_session session, const char *path)
{
    search_record *s = find(session);
    if (!s || !path)
        return -1;
    // Checked before the paths and local are written, because a worker still running reads them.
    if (running(s) || vrk_thread_alive(s->head.worker))
        return -1;
    search_local_split(path, s->db_path, s->folder);
    s->local = 1;
    return startWorker(s, search_local_worker);
}

QEL_API int qel_search_disconnect(qel_session session) { return endExport(session, true); }

QEL_API int qel_search_close(qel_session session) { return endExport(session, false); }

// The getters obey the new mode at once, while the index keeps the mode it was made with. Set it
// before connecting or opening, so that the two agree.
QEL_API int qel_search_set_mode(qel_session session, int mode)
{
    search_record *s = find(session);
    if (!s || (mode != 0 && mode != 1))
        return -1;
    search_store(s->mode, mode);
    return 0;
}

// Returns without waiting for the load; its progress comes as the QEL_EV_SEARCH_DATE events.
QEL_API int qel_search_load_date_info(qel_session session)
{
    search_record *s = find(session);
    if (!s)
        return -1;
    post(s, kSearchOpDate);
    return 0;
}

// Checks the request against the loaded month table before posting it, so the date information
// must have been loaded first. A missing index gives -1 for the wide source and 0 for the others;
// a date that is not in the table gives -1.
QEL_API int qel_search_load_rei(qel_session session, int year, int month, int day, int value)
{
    search_record *s = find(session);
    if (!s || !running(s))
        return -1;
    const Source source = sourceOf(s);
    if (source == Source::Other)
        return 0;
    int count;
    bool noIndex;
    const month_info_t *table = monthTable(s, &count, &noIndex);
    if (noIndex)
        return source == Source::Wide ? -1 : 0;
    if (value < 0 || day < 0 || day > 31 || !table)
        return -1;
    for (int i = 0; i < count; ++i) {
        if (table[i].year != year || table[i].month != month)
            continue;
        // The value counts from 0 and must lie below the day's entry: with 2 in the table, 0 and 1
        // are accepted, and a day with 0 is refused whatever the value.
        if (table[i].days[day] <= value)
            return -1;
        return post(s, kSearchOpDay, year, month, day, value) == 0 ? 0 : -1;
    }
    return -1;
}

QEL_API int qel_search_load_rei_min(qel_session session, int hour, int minute)
{
    search_record *s = find(session);
    if (!s || !running(s) || sourceOf(s) != Source::Wide)
        return -1;
    // Hour and minute are not checked here; minuteBe does that on the worker and still reports
    // done for a bad pair.
    return post(s, kSearchOpMinute, hour, minute) == 0 ? 0 : -1;
}

QEL_API int qel_search_set_range(qel_session session, int first, int last)
{
    search_record *s = find(session);
    // The range belongs to mode 1, so the mode has to be set first. It is stored for the next
    // index, not the current one.
    if (!s || search_load(s->mode) != 1 || first < 0 || first > last || last > 63)
        return -1;
    search_store(s->range_first, first);
    search_store(s->range_last, last);
    return 0;
}

QEL_API int qel_search_set_filter_type(qel_session session, int class0, int class1, int class2, int class3,
                                       int class4)
{
    search_record *s = find(session);
    if (!s)
        return -1;
    const int values[5] = {class0, class1, class2, class3, class4};
    // Held across all five writes so that dateInfoBe cannot copy a mixture of old and new filters.
    // They apply from the next date load.
    vrk_thread_lock(s->head.worker);
    for (int i = 0; i < 5; ++i)
        s->filter[i] = uint32_t(values[i]);
    vrk_thread_unlock(s->head.worker);
    return 0;
}

QEL_API int qel_search_set_filter_rei(qel_session session, int filter)
{
    search_record *s = find(session);
    if (!s)
        return -1;
    search_store(s->record_filter, filter);
    return 0;
}

// 0 covers both an index without months and no index at all; -1 means the session is unknown or
// its worker is not running.
QEL_API int qel_search_num_month(qel_session session)
{
    search_record *s = find(session);
    if (!s || !running(s))
        return -1;
    if (sourceOf(s) == Source::Mode1 && search_load(s->mode) != 0)
        return 0;
    int count;
    bool noIndex;
    monthTable(s, &count, &noIndex);
    return count;
}

QEL_API int qel_search_month_index(qel_session session, int year, int month)
{
    search_record *s = find(session);
    if (!s || !running(s))
        return -1;
    int count;
    bool noIndex;
    const month_info_t *table = monthTable(s, &count, &noIndex);
    for (int i = 0; table && i < count; ++i)
        if (table[i].year == year && table[i].month == month)
            return i;
    return -1;
}

QEL_API int qel_search_get_last_date(qel_session session, int *year, int *month, int *day)
{
    search_record *s = find(session);
    if (!s || !running(s))
        return -1;
    switch (sourceOf(s)) {
    case Source::Mode1:
        if (search_load(s->mode) != 0 || !s->download)
            return -1;
        return search_download_last_date(s->download, year, month, day);
    case Source::Wide:
    case Source::Narrow: {
        search_index_t *x = sourceOf(s) == Source::Wide ? s->index : s->index16;
        if (!x)
            return -1;
        if (year)
            *year = x->last_year;
        if (month)
            *month = x->last_month;
        if (day)
            *day = x->last_day;
        return 0;
    }
    default:
        return -1;
    }
}

// The outputs are optional. days has 32 entries so that the day of the month can be used as the
// index directly, and entry 0 is copied along.
QEL_API int qel_search_get_month(qel_session session, int index, int *year, int *month, int days[32])
{
    search_record *s = find(session);
    if (!s || !running(s))
        return -1;
    if (sourceOf(s) == Source::Mode1 && search_load(s->mode) != 0)
        return -1;
    int count;
    bool noIndex;
    const month_info_t *table = monthTable(s, &count, &noIndex);
    if (!table || index < 0 || index >= count)
        return -1;
    if (year)
        *year = table[index].year;
    if (month)
        *month = table[index].month;
    if (days)
        memcpy(days, table[index].days, sizeof table[index].days);
    return 0;
}

// Fills one flag per minute of the hour from the selected day's map. A channel outside the valid
// range, such as -1, means all channels merged. The outputs are zeroed before the map is looked
// for, so they hold zeros even when -1 is returned for a day without one.
QEL_API int qel_search_get_rei_hour(qel_session session, int hour, int channel, uint8_t rec[60], uint8_t evt[60])
{
    search_record *s = find(session);
    if (!s || !running(s) || search_load(s->mode) != 0 || hour < 0 || hour > 23)
        return -1;
    if (rec)
        memset(rec, 0, 60);
    if (evt)
        memset(evt, 0, 60);
    const Source source = sourceOf(s);
    if (source == Source::Wide) {
        search_day_t *d = search_selected_day(s->index);
        if (!d || !d->map)
            return -1;
        const auto *map = static_cast<const search_map_t *>(d->map);
        const int channels = s->index->channels;
        for (int c = 0; c < channels; ++c)
            if (channel < 0 || channel >= channels || c == channel)
                unionOrChannel(map->rec_min[hour][c], map->evt_min[hour][c], rec, evt);
        return 0;
    }
    const search_map16_t *map = nullptr;
    if (source == Source::Narrow) {
        search_day_t *d = search_selected_day(s->index16);
        map = d ? static_cast<const search_map16_t *>(d->map) : nullptr;
    } else if (source == Source::Mode1 && s->download) {
        map = search_download_selected_map(s->download);
    }
    if (!map)
        return -1;
    for (int c = 0; c < 16; ++c)
        if (channel < 0 || channel >= 16 || c == channel)
            unionOrChannel(map->first[hour][c], map->second[hour][c], rec, evt);
    return 0;
}

// Fills one flag per second, from what qel_search_load_rei_min fetched. No selected day is an
// error, but a day whose map or minute is not loaded gives 0 with zeroed outputs, so success alone
// does not show that the minute was read.
QEL_API int qel_search_get_rei_min(qel_session session, int hour, int minute, int channel, uint8_t rec[60],
                                   uint8_t evt[60])
{
    search_record *s = find(session);
    if (!s || !running(s) || search_load(s->mode) != 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return -1;
    search_index_t *x = wideIndex(s);
    search_day_t *d = search_selected_day(x);
    if (!d)
        return -1;
    if (rec)
        memset(rec, 0, 60);
    if (evt)
        memset(evt, 0, 60);
    if (!d->map)
        return 0;
    const auto *map = static_cast<const search_map_t *>(d->map);
    // The slots are numbered by minute of the day, from 0 to 1439 for 23:59.
    const search_seconds_t *sec = map->sec[hour * 60 + minute];
    if (!sec)
        return 0;  // not read yet: no second set
    for (int c = 0; c < x->channels; ++c)
        if (channel < 0 || channel >= x->channels || c == channel)
            unionOrChannel(sec->rec[c], sec->evt[c], rec, evt);
    return 0;
}

QEL_API int qel_search_get_date_id(qel_session session, int *id)
{
    search_record *s = find(session);
    if (!s || !running(s) || !id)
        return -1;
    switch (sourceOf(s)) {
    case Source::Mode1:
        return s->download ? search_download_day_key(s->download, id) : -1;
    case Source::Wide:
    case Source::Narrow: {
        search_index_t *x = sourceOf(s) == Source::Wide ? s->index : s->index16;
        // An id of -1 means no day has been selected since the dates were last loaded.
        if (!x || x->sel_id == -1)
            return -1;
        *id = x->sel_id;
        return 0;
    }
    default:
        return -1;
    }
}

QEL_API int qel_search_show(qel_session session, int mask)
{
    search_record *s = find(session);
    if (!s)
        return -1;
    if (!running(s)) {
        search_store(s->show_mask, mask);
        return 0;
    }
    // While the worker runs, the mask travels with the request and is stored by runRequest, so
    // that storing and reloading happen in order on one thread.
    return post(s, kSearchOpShow, mask);
}

QEL_API int qel_search_num_list(qel_session session)
{
    search_record *s = find(session);
    if (!s || !running(s) || search_load(s->mode) != 1)
        return -1;
    search_day_t *d = search_selected_day(wideIndex(s));
    // This is the total the DVR announced. qel_search_get_list is bounded by stored, which can be
    // lower while pages are still arriving.
    return d ? d->count : -1;
}

QEL_API int qel_search_get_list(qel_session session, int first, int count, search_list_entry_t *out)
{
    search_record *s = find(session);
    if (!s || !running(s) || search_load(s->mode) != 1 || !out || count < 0)
        return -1;
    search_index_t *x = wideIndex(s);
    search_day_t *d = search_selected_day(x);
    if (!d || !d->list || first < 0 || first >= d->stored)
        return -1;
    // Cuts the count to what is left: with 250 stored, first 200 and count 100 give 50.
    // Subtracting instead of adding first and count avoids an overflow for a huge count.
    const int n = count < d->stored - first ? count : d->stored - first;
    const auto *list = static_cast<const search_event_t *>(d->list);
    for (int i = 0; i < n; ++i) {
        const search_event_t &e = list[first + i];
        search_list_entry_t &o = out[i];
        memset(&o, 0, sizeof o);
        o.event_class = e.event_class;
        o.sub_code = e.sub_code;
        o.year = x->sel_year;
        o.month = x->sel_month;
        o.day = x->sel_day;
        o.hour = e.hour;
        o.minute = e.minute;
        // The lowest bit is dropped: a sec2 of 91 becomes second 45.
        o.second = e.sec2 >> 1;
        o.entry_id = e.entry_id;
        // The value fields have a meaning that depends on the class. Classes without a branch here
        // leave them zero from the memset.
        if (e.event_class == 0) {
            o.value_a = e.value_a;
            o.value_b = e.value_b;
            o.value_e = e.value_e / 1000.0;
            o.value_c = e.value_c;
            o.value_d = e.value_d;
        } else if (e.event_class == 3) {
            // An event without a state of its own is given as 1.
            o.value_a = e.state_present ? e.state : 1;
        } else if (e.event_class == 4) {
            // Hands out the address of the list's own text, not a copy. It holds only until the
            // list is cleared, by a date reload, a changed event count or a disconnect, so the
            // caller has to copy the text before then.
            o.value_a = reinterpret_cast<intptr_t>(e.text);
        }
    }
    return n;
}

} // extern "C"

} // namespace qelint
