// Search on the DVRs that keep a DB4 record index and answer no month or
// hour questions: the worker copies the DVR's day records into a temporary
// local index, builds the month table from them, and on request downloads
// one day's items and folds them into a minute map.
#include "qel_search.h"
#include "qel_search_dl.h"

#include "dl_common.h"
#include "rec/db4.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace qelint {

namespace {

constexpr int32_t kDownloadValidity = 587;
enum : uint16_t {
    kKeepAlive = 0x1000,
    kIndexHeader = 0x1100,
    kDayPage = 0x1103,
    kDayStart = 0x1104,
    kItemPage = 0x1107,
};
constexpr uint32_t kDayPageSize = 10;
constexpr uint32_t kItemPageSize = 100;
// The low bits of an item's key number it within its day, so a day can hold no more items than
// that mask has values.
constexpr uint32_t kMaxDayItems = kDb4ItemMask + 1;

// Shared by all sessions of the process: together with the process id it gives each download its
// own file name.
std::atomic<uint32_t> g_counter{0};

// Splits seconds since 1970 into a UTC date. When the time cannot be converted it returns false
// and leaves the three outputs untouched.
bool utcDate(uint32_t time, int *year, int *month, int *day)
{
    const time_t t = time_t(time);
    struct tm tm;
    if (!gmtime_r(&t, &tm))
        return false;
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
    return true;
}

// The month table of day records: per month of their UTC dates, the
// number of records of each day, in the order the months first appear.
void countMonths(const std::vector<db4_day> &records, std::vector<month_info_t> *months)
{
    for (const db4_day &r : records) {
        int y, m, day;
        if (!utcDate(r.time, &y, &m, &day))
            continue;
        month_info_t *entry = nullptr;
        for (month_info_t &e : *months)
            if (e.year == y && e.month == m)
                entry = &e;
        if (!entry) {
            // A new month starts with all days at zero. Days count from 1, so days[0] stays
            // unused; two records on the 5th leave days[5] at 2.
            months->push_back(month_info_t{y, m, {}});
            // Taken again from the vector, because the push may have moved its entries.
            entry = &months->back();
        }
        ++entry->days[day];
    }
}

} // namespace

// The state of one download, owned by the session. records[i] and maps[i] belong together, and
// sel_record indexes both. The vectors are rebuilt as a whole by a new date request, which
// discards this context and its file.
struct search_download_t {
    char path[256] = {};
    uint32_t info_word = 0;
    // Open only while a request works on the index; a request that succeeds closes it and sets it
    // back to nullptr.
    db_data_s *db = nullptr;
    // -1 until a day has been requested successfully enough to be found in records.
    int32_t sel_record = -1;
    uint32_t sel_key = 0;
    int32_t reserved = 0;
    std::vector<db4_day> records;
    std::vector<month_info_t> months;
    // The item types the finds accept, both ends included.
    int32_t range_first = 0, range_last = 63;
    // The day records that hold types of the range, and below them the month table counted from
    // those alone.
    std::vector<db4_day> filtered_days;
    std::vector<month_info_t> filtered_months;
    // Item heads of the day, without their texts, read back from the index after a day download.
    std::vector<db4_item_head> items;
    // nullptr marks a day whose items have not been requested yet.
    std::vector<search_map16_t *> maps;
    int32_t validity = kDownloadValidity;
};

// Returns 0 or the reason code to report. The fields are stored before they are checked, so out
// may be filled even when a reason comes back.
int search_parse_index_header(const uint8_t *body, uint32_t length, search_index_header *out)
{
    if (!body || !out)
        return kReasonBadParameter;
    // A reply of a single word is no header at all and is reported as a storage failure.
    if (length == 4)
        return kReasonStorage;
    // Five words and the 40 bytes of info make 60 bytes; the word after them is optional and reads
    // as 0 when absent.
    if (length < 60)
        return kReasonBadParameter;
    out->version = dl_le32(body);
    out->info_size = dl_le32(body + 4);
    out->day_size = dl_le32(body + 8);
    out->item_size = dl_le32(body + 12);
    out->count = dl_le32(body + 16);
    memcpy(&out->info, body + 20, sizeof out->info);
    out->word = length >= 64 ? dl_le32(body + 60) : 0;
    if (out->version != kDb4Rev0)
        return kReasonDbVersion;
    // The records are later copied byte for byte into the local structs, so every announced size
    // must match exactly.
    if (out->info_size != 40)
        return kReasonInfoSize;
    if (out->day_size != sizeof(db4_day))
        return kReasonDaySize;
    if (out->item_size != sizeof(db4_item_head))
        return kReasonItemSize;
    // This bounds the memory reserved for the records and the number of pages requested.
    if (out->count > kMaxDayRecords)
        return kReasonBadParameter;
    return 0;
}

// Returns the whole records the body holds, which can be more than room. Only room of them are
// copied, so a caller must clamp the result before it walks out.
int search_parse_day_page(const uint8_t *body, uint32_t length, db4_day *out, int room)
{
    const int whole = body ? int(length / sizeof(db4_day)) : 0;
    for (int i = 0; i < whole && i < room; ++i)
        memcpy(&out[i], body + size_t(i) * sizeof(db4_day), sizeof(db4_day));
    return whole;
}

// Walks items of varying length: a fixed head, then text_length bytes of text. The result counts
// every whole item, while *taken counts those stored in out, so progress stays right even when a
// page holds more than room.
int search_parse_item_page(const uint8_t *body, uint32_t length, db4_item *out, int room, int *taken)
{
    *taken = 0;
    if (!body || length < 4)
        return 0;
    const uint32_t announced = dl_le32(body);
    size_t pos = 4;
    int n = 0;
    while (uint32_t(n) < announced && pos + sizeof(db4_item_head) <= length) {
        db4_item_head head;
        memcpy(&head, body + pos, sizeof head);
        // The loop condition has already shown that the head fits, so this subtraction cannot
        // wrap. A text that is too long or cut off ends the walk; the items before it are kept.
        if (head.text_length > MAX_TEXTIN || head.text_length > length - pos - sizeof head)
            break;
        if (*taken < room && out) {
            db4_item &item = out[*taken];
            item.head = head;
            memcpy(item.text, body + pos + sizeof head, head.text_length);
            item.text[head.text_length] = 0;
            ++*taken;
        }
        ++n;
        pos += sizeof head + head.text_length;
    }
    return n;
}

// Sets the minutes an item covers in the hour it starts in. A start at 10:05:00 with 120 seconds
// ends at 10:06:59, so a is 5, b is 6, and bits is 127 with the low five bits removed: 96, which
// is bits 5 and 6.
void search_mark_item(search_map16_t *map, const db4_item_head &head)
{
    const uint32_t s = head.start;
    const uint32_t d = head.duration;
    const uint32_t a = (s % 3600) / 60;
    // The last second covered, not the one after it: 60 seconds from a full minute stay within
    // that minute. A duration of zero still marks the starting minute.
    const uint32_t end = d > 0 ? s + d - 1 : s;
    if (d > 0 && end < s)
        return;  // a span past the end of time marks nothing
    const uint32_t b = (end % 3600) / 60;
    const uint32_t h = (s % 86400) / 3600;
    if (a > b)
        return;
    // Shifting a 64-bit value by 64 is undefined, hence the separate case for a high b.
    const uint64_t bits = (b >= 63 ? ~0ull : ((1ull << (b + 1)) - 1)) & ~((1ull << a) - 1);
    // Types below 16 are channels. The others fold onto 16 sensors, so types 18 and 34 both mark
    // sensor 2.
    if (head.type < 16)
        map->first[h][head.type] |= bits;
    else
        map->second[h][head.type % 16] |= bits;
}

namespace {

void freeContext(search_download_t *d)
{
    if (!d)
        return;
    // The index is closed before its file is deleted. The maps come from calloc and so go back
    // through free, not delete.
    if (d->db)
        DbClose(d->db);
    if (d->path[0])
        dl_delete_file(d->path);
    for (search_map16_t *m : d->maps)
        free(m);
    d->validity = 0;
    delete d;
}

bool sendWord(search_record *s, uint16_t cmd, uint32_t word) { return search_send(s, cmd, &word, 4); }

// The download's index file opened in this mode; false, with the failure
// reported, when it does not open.
bool openDownloadIndex(search_record *s, search_download_t *d, int mode)
{
    // Overwrites the handle, so the caller must have closed an earlier one.
    d->db = DbOpen(d->path, mode, 0, 0);
    if (d->db)
        return true;
    search_open_failed(s, d->path);
    return false;
}

// Builds a new context in three stages: copy the day records into the index file, count them by
// month, then reopen the file and find the days that match the type range. On -1 the partly built
// context stays with the session, and search_download_free clears it.
int download(search_record *s)
{
    // The old file, maps and month tables go first; pointers handed out by the getters below end
    // here.
    search_download_free(s->download);
    s->download = nullptr;
    auto *d = new (std::nothrow) search_download_t;
    if (!d) {
        qel_set_reason(&s->head, kReasonNoMemory);
        return -1;
    }
    // Handed to the session before anything can fail, so that no error path has to free it.
    s->download = d;
    char home[256];
    dl_home_dir(home);
    // Process 4660 names its first download 00001234.00000001.db4.
    snprintf(d->path, sizeof d->path, "%s/%08x.%08x.db4", home, unsigned(getpid()), unsigned(++g_counter));
    // Only mode 1 narrows the types; otherwise the full range of the context applies.
    if (search_load(s->mode) == 1) {
        d->range_first = search_load(s->range_first);
        d->range_last = search_load(s->range_last);
    }
    // A process id can be reused, so a file left under this name must not lend its records to the
    // new index.
    dl_delete_file(d->path);
    if (!openDownloadIndex(s, d, DB_MODE_DOWNLOAD))
        return -1;
    const uint32_t header[2] = {0, 95};
    const uint8_t *reply;
    uint32_t length;
    if (!search_send(s, kIndexHeader, header, sizeof header) || !search_recv(s, &reply, &length, 2))
        return -1;
    search_index_header h;
    if (const int reason = search_parse_index_header(reply, length, &h)) {
        qel_set_reason(&s->head, reason);
        return -1;
    }
    const uint32_t total = h.count;
    d->records.reserve(total);
    search_report(s, QEL_EV_SEARCH_DATE_BEGIN, 0);
    if (length >= 64)
        d->info_word = h.word;
    // One page request is sent ahead. Each round sends another before it reads a reply, so the
    // next page is already on its way while this one is stored.
    if (!sendWord(s, kDayPage, kDayPageSize))
        return -1;
    uint32_t firstKey = 0, largestKey = 0;
    bool seen = false;
    // More pages than the count announces end the download as a short one.
    const uint32_t pageLimit = total / kDayPageSize + 2;
    for (uint32_t page = 0;; ++page) {
        if (!sendWord(s, kDayPage, kDayPageSize) || !search_recv(s, &reply, &length))
            return -1;
        db4_day records[kDayPageSize];
        const int n = search_parse_day_page(reply, length, records, int(kDayPageSize));
        // The page may claim more records than the array holds.
        const int usable = n < int(kDayPageSize) ? n : int(kDayPageSize);
        for (int i = 0; i < usable; ++i) {
            if (search_stop_check(s))
                return -1;
            if (d->records.size() >= total)
                continue;  // more than announced: read and dropped
            db4_day r = records[i];
            if (!seen) {
                firstKey = r.key;
                seen = true;
            }
            if (r.key > largestKey)
                largestKey = r.key;
            // Linked in arrival order; the newest record ends the chain.
            if (d->records.empty()) {
                // The ends of the chain point to themselves. Keys 7, 8, 9 get prev 7, 7, 8 and
                // next 8, 9, 9.
                r.prev = r.key;
            } else {
                db4_day &before = d->records.back();
                r.prev = before.key;
                before.next = r.key;
                // The previous record was stored as the end of the chain, so it is written again
                // now that its successor is known.
                DbDayReplace(d->db, &before);
            }
            r.next = r.key;
            DbDayInsert(d->db, &r);
            d->records.push_back(r);
        }
        search_report(s, QEL_EV_SEARCH_DOWNLOAD, total ? int64_t(100) * int64_t(d->records.size()) / total : 100);
        // A page that is not exactly full is the last one. With 20 records the two full pages are
        // followed by an empty one that ends the loop.
        if (n != int(kDayPageSize) || page + 1 >= pageLimit)
            break;
    }
    // Takes the reply to the request sent ahead; left unread, it would be mistaken for the answer
    // to the next command.
    if (!search_recv(s, &reply, &length))
        return -1;
    // The DVR's info is kept except for its ends, which must name records that were really copied.
    h.info.first = firstKey;
    h.info.last = largestKey;
    DbInfoPut(d->db, &h.info);
    countMonths(d->records, &d->months);
    DbClose(d->db);
    if (!openDownloadIndex(s, d, DB_MODE_RDONLY))
        return -1;
    const int filtered = DbFindTypeSet(d->db, d->range_first, d->range_last);
    if (filtered > 0) {
        // Sized first for the matches found, then cut to the number actually read.
        d->filtered_days.resize(size_t(filtered));
        d->filtered_days.resize(size_t(DbFindDayRead(d->db, d->filtered_days.data(), filtered)));
        countMonths(d->filtered_days, &d->filtered_months);
    }
    DbClose(d->db);
    d->db = nullptr;
    // Done last: after a failed download maps is empty, and the size check of
    // search_download_selected_map returns nullptr.
    d->maps.assign(d->records.size(), nullptr);
    search_report(s, QEL_EV_SEARCH_DATE_DONE, 0);
    return 0;
}

// Downloads the items of one day record. The arguments are year, month, day and the zero-based
// rank among the records of that date, since a date can have several: rank 1 picks the second.
int loadDay(search_record *s, const vrk_msg &m)
{
    search_download_t *d = s->download;
    if (!d)
        return -1;
    int rank = 0, chosen = -1;
    for (size_t i = 0; i < d->records.size() && chosen < 0; ++i) {
        int y, mo, day;
        if (!utcDate(d->records[i].time, &y, &mo, &day) || y != m.args[0] || mo != m.args[1] || day != m.args[2])
            continue;
        if (rank++ == m.args[3])
            chosen = int(i);
    }
    // A key with its top bit set would turn negative in search_download_day_key, so such a record
    // is refused.
    if (chosen < 0 || int32_t(d->records[size_t(chosen)].key) < 0)
        return -1;
    const uint32_t dayKey = d->records[size_t(chosen)].key;
    d->sel_record = chosen;
    d->sel_key = dayKey;
    // The map also marks the day as downloaded. Outside record mode it stays all zero, yet it
    // still keeps the items from being inserted a second time.
    if (d->maps[size_t(chosen)]) {
        search_report(s, QEL_EV_SEARCH_DAY_BEGIN, 0);
        search_report(s, QEL_EV_SEARCH_DAY_DONE, 0);
        return 0;
    }
    auto *map = search_new_map<search_map16_t>(s, m.args[0], m.args[1], m.args[2]);
    if (!map)
        return -1;
    d->maps[size_t(chosen)] = map;
    if (!openDownloadIndex(s, d, DB_MODE_DOWNLOAD))
        return -1;
    const uint8_t *reply;
    uint32_t length;
    if (!sendWord(s, kDayStart, dayKey))
        return -1;
    // Received without search_recv because the command of the reply is needed too.
    const uint8_t *frame = vrk_ra_recv(s->head.connection);
    if (!frame) {
        search_io_failed(s);
        return -1;
    }
    uint32_t cmd;
    qel_frame_parts(s->head.connection, frame, &cmd, &reply, &length);
    if (cmd != kDayStart)
        DL_ASSERT();
    if (length < 4 || dl_le32(reply) > kMaxDayItems) {
        qel_set_reason(&s->head, kReasonBadParameter);
        return -1;
    }
    const uint32_t expected = dl_le32(reply);
    search_report(s, QEL_EV_SEARCH_DAY_BEGIN, 0);
    // Two requests are sent ahead here. For 250 items in pages of 100, five are sent in all, three
    // replies are read in the loop and two after it.
    if (!sendWord(s, kItemPage, kItemPageSize) || !sendWord(s, kItemPage, kItemPageSize))
        return -1;
    const bool recordMode = search_load(s->mode) == 0;
    uint32_t arrived = 0, firstItem = 0, largestItem = 0;
    bool seen = false;
    uint32_t counts[kDb4Types] = {};
    std::vector<db4_item> page(kItemPageSize);
    // A copy of the item stored last, kept so that its next link can be written once the following
    // item arrives.
    db4_item before{};
    bool haveBefore = false;
    // One page at least, then while fewer items than announced have come.
    do {
        if (!sendWord(s, kItemPage, kItemPageSize) || !search_recv(s, &reply, &length))
            return -1;
        int taken = 0;
        const int n = search_parse_item_page(reply, length, page.data(), int(kItemPageSize), &taken);
        for (int i = 0; i < taken; ++i) {
            if (search_stop_check(s))
                return -1;
            db4_item item = page[size_t(i)];
            // Items with key 0 are not stored, but they still count as arrived, because the
            // announced number is compared with all items of the pages.
            if (item.head.key == 0)
                continue;
            if (!seen) {
                firstItem = item.head.key;
                seen = true;
            }
            if (item.head.key > largestItem)
                largestItem = item.head.key;
            // The type comes from the DVR and indexes a fixed array.
            if (item.head.type < kDb4Types)
                ++counts[item.head.type];
            if (!haveBefore) {
                item.head.prev = item.head.key;
            } else {
                item.head.prev = before.head.key;
                before.head.next = item.head.key;
                DbItemReplace(DbHandle(d->db), &before);
            }
            item.head.next = item.head.key;
            if (recordMode)
                search_mark_item(map, item.head);
            DbItemInsert(DbHandle(d->db), &item);
            before = item;
            haveBefore = true;
        }
        arrived += uint32_t(n);
        search_report(s, QEL_EV_SEARCH_DAY_PROGRESS, expected ? int64_t(100) * arrived / expected : 100);
        // A page without items ends the day however many were announced.
        if (n == 0)
            break;
    } while (arrived < expected);
    // Reads the two replies still outstanding, so that the connection is in step for the next
    // command.
    for (int i = 0; i < 2; ++i)
        if (!search_recv(s, &reply, &length))
            return -1;
    db4_day r;
    if (DbDayGet(d->db, dayKey, &r) == 0) {
        // The day part comes from the record's key and the item part from the items seen. Only the
        // index file gets these values; the copy in records stays as downloaded.
        r.first_item = (dayKey & kDb4DayMask) | (firstItem & kDb4ItemMask);
        r.last_item = (dayKey & kDb4DayMask) | (largestItem & kDb4ItemMask);
        memcpy(r.counts, counts, sizeof counts);
        DbDayReplace(d->db, &r);
    }
    DbClose(d->db);
    if (!openDownloadIndex(s, d, DB_MODE_RDONLY))
        return -1;
    d->items.clear();
    if (DbFindTypeSet(d->db, d->range_first, d->range_last) >= 0 && DbFindDaySet(d->db, dayKey) >= 0) {
        std::vector<db4_item_head> heads(kItemPageSize);
        // One round more than the whole division, so that a last partial block is read as well;
        // the limit also ends a find that never runs dry.
        for (uint32_t k = 0; k <= kMaxDayItems / kItemPageSize; ++k) {
            const int got = DbFindItemRead(d->db, heads.data(), int(kItemPageSize));
            if (got <= 0)
                break;
            d->items.insert(d->items.end(), heads.begin(), heads.begin() + got);
        }
    }
    DbClose(d->db);
    d->db = nullptr;
    search_report(s, QEL_EV_SEARCH_DAY_DONE, 0);
    return 0;
}

// Other requests need nothing from the DVR here and succeed at once, which keeps the worker
// running.
int runRequest(search_record *s, const vrk_msg &m)
{
    switch (m.op) {
    case kSearchOpDate:
    case kSearchOpDate4:
        return download(s);
    case kSearchOpDay:
        return loadDay(s, m);
    default:
        return 0;
    }
}

} // namespace

int search_download_loop(search_record *s) { return search_request_loop(s, kKeepAlive, runRequest); }

int search_download_run(search_record *s, const vrk_msg &m) { return runRequest(s, m); }

void search_download_free(search_download_t *d) { freeContext(d); }

int search_download_months(const search_download_t *d) { return d ? int(d->months.size()) : 0; }

// The entry belongs to the context and is valid until the next date request or until the context
// is freed.
const month_info_t *search_download_month(const search_download_t *d, int index)
{
    if (!d || index < 0 || size_t(index) >= d->months.size())
        return nullptr;
    return &d->months[size_t(index)];
}

// The date of the record that arrived last. The result is 0 in every case, so without a usable
// record the outputs simply keep their values; each of them may be null.
int search_download_last_date(const search_download_t *d, int *year, int *month, int *day)
{
    if (!d || d->records.empty())
        return 0;
    int y, m, dd;
    if (!utcDate(d->records.back().time, &y, &m, &dd))
        return 0;
    if (year)
        *year = y;
    if (month)
        *month = m;
    if (day)
        *day = dd;
    return 0;
}

const search_map16_t *search_download_selected_map(const search_download_t *d)
{
    if (!d || d->sel_record < 0 || size_t(d->sel_record) >= d->maps.size())
        return nullptr;
    return d->maps[size_t(d->sel_record)];
}

// Returns -1 and leaves *key alone until a day is selected; key itself must not be null.
int search_download_day_key(const search_download_t *d, int *key)
{
    if (!d || d->sel_record < 0)
        return -1;
    *key = int(d->sel_key);
    return 0;
}

const char *search_download_path(const search_download_t *d) { return d ? d->path : ""; }

int search_download_items(const search_download_t *d) { return d ? int(d->items.size()) : 0; }

} // namespace qelint
