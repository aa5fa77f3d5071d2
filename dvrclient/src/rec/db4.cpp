/*
 * Stores and searches an index of recorded items in gdbm files. The main file holds an info record
 * under key 0, a chain of day records and, depending on the revision, either the items themselves
 * or information on chunk files that hold them. A search lives in db_data_s and runs in order:
 * DbFindTypeSet gathers the days with matching types, DbFindDaySet chooses one of them, and
 * DbFindItemRead pages through its item heads. DbFindTypeSet drops the whole earlier search,
 * DbFindDaySet the progress within a day. DbFindDayRead hands out the gathered days without
 * touching the chosen one.
 */
#include "db4.h"

#include "dl_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace qelint {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "DB4 records are copied as little-endian bytes");

namespace {

// Values leave out the record's leading 4-byte key, which serves as the gdbm key instead. A day
// value therefore has exactly this size.
constexpr size_t kDayValue = 700;
// The item head without its key; the text follows directly behind it in the value.
constexpr size_t kItemValue = 28;
// Walk limits: the 12 day bits name at most 4096 days, the 20 item bits 2^20 items.
constexpr int kMaxDays = 4096;
constexpr int kMaxItems = 1 << 20;

void trace(int line, const char *what)
{
    dl_log("db4.cpp:%d %s", line, what);
}

void traceGdbm(int line, const char *what, uint32_t key)
{
    dl_log("db4.cpp:%d %s key:%08x %s", line, what, key, gdbm_strerror(gdbm_errno));
}

// Day keys have their item bits clear, so a day cannot be mistaken for an item. Key 0 passes as
// neither and belongs to the info record.
bool isItemKey(uint32_t key)
{
    return (key & kDb4ItemMask) != 0;
}

// The datum points at the caller's variable, which must outlive the gdbm call.
datum keyOf(uint32_t *key)
{
    datum d;
    d.dptr = reinterpret_cast<char *>(key);
    d.dsize = 4;
    return d;
}

// Fetches a value; at most capacity bytes are copied. -1 when absent.
int gdbm_read(GDBM_FILE dbf, uint32_t key, void *out, size_t capacity)
{
    if (!dbf)
        return -1;
    datum k = keyOf(&key);
    datum v = gdbm_fetch(dbf, k);
    if (!v.dptr)
        return -1;
    const size_t n = std::min(size_t(v.dsize), capacity);
    std::memcpy(out, v.dptr, n);
    // The stored size is returned, not the copied one, so callers notice a value that is too long:
    // a 720-byte value read into 700 bytes gives 720, and fetchDay refuses it.
    const int size = v.dsize;
    // gdbm_fetch allocates the value with malloc and leaves freeing it to the caller.
    std::free(v.dptr);
    return size;
}

// GDBM_INSERT fails on a key that exists, while GDBM_REPLACE overwrites it; both kinds of failure
// come back as -1.
int store(GDBM_FILE dbf, uint32_t key, const void *value, size_t size, int flag)
{
    datum k = keyOf(&key);
    datum v;
    v.dptr = const_cast<char *>(static_cast<const char *>(value));
    v.dsize = int(size);
    const int r = gdbm_store(dbf, k, v, flag);
    if (r != 0) {
        dl_log("db4.cpp:%d %s error.. %d %s", __LINE__, flag == GDBM_INSERT ? "insert" : "replace", r,
               gdbm_strerror(gdbm_errno));
        return -1;
    }
    return 0;
}

// The value goes through a local buffer, so out stays as it was on failure. The key is set
// separately because the value does not contain it.
bool fetchDay(GDBM_FILE dbf, uint32_t key, db4_day *out)
{
    uint8_t value[kDayValue];
    const int n = gdbm_read(dbf, key, value, sizeof value);
    if (n != int(kDayValue)) {
        if (n >= 0)
            trace(__LINE__, "day value of another size");
        return false;
    }
    out->key = key;
    std::memcpy(reinterpret_cast<uint8_t *>(out) + 4, value, kDayValue);
    return true;
}

bool fetchChunkInfo(GDBM_FILE dbf, uint32_t key, db4_chunk_info *out)
{
    uint8_t value[kDb4ChunkInfoSize];
    if (gdbm_read(dbf, key, value, sizeof value) != int(kDb4ChunkInfoSize))
        return false;
    // Unlike day and item values, this one is copied from the start of the struct, with no key
    // left out.
    std::memcpy(out, value, sizeof *out);
    return true;
}

int itemStore(GDBM_FILE dbf, const db4_item *item, int flag)
{
    if (!dbf || !item)
        return -1;
    if (!isItemKey(item->head.key)) {
        trace(__LINE__, "key is not ITEM KEY");
        return -1;
    }
    // Checked before the length is used to size the buffer and to read from item->text.
    if (item->head.text_length > uint32_t(MAX_TEXTIN)) {
        trace(__LINE__, "len_text > MAX_TEXTIN");
        return -1;
    }
    // A text of 10 bytes gives a value of 28 + 10 = 38 bytes. The length comes from the head, not
    // from a closing NUL.
    std::vector<uint8_t> value(kItemValue + item->head.text_length);
    std::memcpy(value.data(), reinterpret_cast<const uint8_t *>(&item->head) + 4, kItemValue);
    std::memcpy(value.data() + kItemValue, item->text, item->head.text_length);
    return store(dbf, item->head.key, value.data(), value.size(), flag);
}

bool inRange(int low, int high, uint32_t type)
{
    // A type too large for int turns negative here and so falls outside every range DbFindTypeSet
    // accepts.
    return int(type) >= low && int(type) <= high;
}

// Summed in 64 bits because several 32-bit counts can exceed 32 bits. The bounds index the array
// directly and rely on the check in DbFindTypeSet.
uint64_t countRange(const uint32_t counts[kDb4Types], int low, int high)
{
    uint64_t sum = 0;
    for (int t = low; t <= high; ++t)
        sum += counts[t];
    return sum;
}

} // namespace

// One open index and the single search running on it. The handle owns dbf, which has to be closed
// by hand because the struct has no destructor for it.
struct db_data_s {
    GDBM_FILE dbf = nullptr;
    char path[256] = {};
    db4_info info{};
    int mode = 0;
    int video = 0;
    // -1 means that no type range has been set, and DbFindDaySet then finds nothing.
    int low = -1, high = -1;
    // Copies of the matching days in chain order; readPos is the next one DbFindDayRead gives out.
    std::vector<db4_day> days;
    size_t readPos = 0;
    uint32_t firstDay = 0, currentDay = 0, lastDay = 0;
    bool chosen = false;
    db4_day day{};
    // How many items of the chosen day match according to its counts; itemsRead counts those
    // handed out, and reading ends when the two meet.
    uint64_t matching = 0;
    uint64_t itemsRead = 0;
    // Where readRev0 goes on, 0 once its chain is finished; readRev1 uses the resume fields
    // instead.
    uint32_t nextKey = 0;
    uint32_t firstItem = 0, lastItem = 0;
    // The outermost chunks with matching items, -1 when there are none; readRev1 stays between
    // them.
    int firstChunk = -1, lastChunk = -1;
    db4_chunk_info chunks[kDb4Chunks] = {};
    // The saved place inside a chunk: the key of the next matching item and, in resumeIndex, how
    // many of the chunk's matches come before it.
    int resumeChunk = -1;
    uint32_t resumeKey = 0;
    uint64_t resumeIndex = 0;
    int32_t validity = 0;
};

namespace {

bool valid(const db_data_s *db)
{
    if (!db) {
        trace(__LINE__, "db_ptr is NULL");
        return false;
    }
    if (db->validity != kDb4Validity) {
        trace(__LINE__, "size != sizeof(struct db_data_s)");
        return false;
    }
    return true;
}

// The day and chunk records keep their old contents; chosen being false keeps DbFindItemRead away
// from them.
void resetFind(db_data_s *db)
{
    db->low = db->high = -1;
    db->days.clear();
    db->readPos = 0;
    db->firstDay = db->currentDay = db->lastDay = 0;
    db->chosen = false;
    db->matching = db->itemsRead = 0;
    db->nextKey = db->firstItem = db->lastItem = 0;
    db->firstChunk = db->lastChunk = -1;
    db->resumeChunk = -1;
    db->resumeKey = 0;
    db->resumeIndex = 0;
}

int putInfo(db_data_s *db, int flag)
{
    return store(db->dbf, 0, reinterpret_cast<const uint8_t *>(&db->info) + 4, sizeof db->info - 4, flag);
}

// Reads an item into a record; its text cut to MAX_TEXTIN and NUL-ended.
int itemGet(GDBM_FILE dbf, db4_item *item)
{
    // The wanted key is passed in through the record itself. The result is the full record size,
    // so a text of 10 bytes gives 28 + 10 + 4 = 42.
    const uint32_t key = item->head.key;
    std::vector<uint8_t> value(kItemValue + MAX_TEXTIN);
    const int n = gdbm_read(dbf, key, value.data(), value.size());
    if (n < 0)
        return -1;
    // This has to come before the text length check, whose unsigned subtraction would wrap for a
    // value shorter than the head.
    if (n < int(kItemValue)) {
        trace(__LINE__, "item value too short");
        return -1;
    }
    std::memcpy(reinterpret_cast<uint8_t *>(&item->head) + 4, value.data(), kItemValue);
    item->head.key = key;
    const uint32_t stored = item->head.text_length;
    if (stored > uint32_t(n) - kItemValue) {
        trace(__LINE__, "text length beyond its value");
        return -1;
    }
    // n may exceed the buffer, since gdbm_read returns the stored size; the cut to MAX_TEXTIN
    // keeps the copy within the bytes really read. The NUL after it needs one more byte in
    // item->text.
    const uint32_t len = std::min<uint32_t>(stored, MAX_TEXTIN);
    std::memcpy(item->text, value.data() + kItemValue, len);
    item->text[len] = 0;
    item->head.text_length = len;
    return int(kItemValue + len + 4);
}

// Chunk files lie in a folder per day beside the main file. For /rec/index.db, day bits 01200000
// and chunk 3 the path is /rec/01200000/00000003.db4; a main path without a slash counts from the
// current folder.
std::string chunkPath(const db_data_s *db, uint32_t day, int chunk)
{
    std::string dir(db->path);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    char name[64];
    std::snprintf(name, sizeof name, "/%08x/%08d.db4", day & kDb4DayMask, chunk);
    return dir + name;
}

} // namespace

GDBM_FILE DbHandle(const db_data_s *db)
{
    // The file still belongs to the handle and is closed by DbClose.
    return valid(db) ? db->dbf : nullptr;
}

const db4_info *DbInfo(const db_data_s *db)
{
    // Points into the handle, so it ends with DbClose and shows later changes by DbInfoPut.
    return valid(db) ? &db->info : nullptr;
}

// An existing file is tried first and a new one made if that fails, except in the read-only and
// find modes. channels matters just for a new file. Failure gives nullptr with the gdbm file
// closed again.
db_data_s *DbOpen(const char *path, int mode, int video, int channels)
{
    if (!path || std::strlen(path) >= 256)
        return nullptr;
    auto db = std::make_unique<db_data_s>();
    std::strncpy(db->path, path, sizeof db->path - 1);
    db->mode = mode;
    db->video = video;
    dl_log("db4.cpp:%d open %s mode %#x video %d", __LINE__, path, mode, video);
    int gmode = GDBM_WRITER;
    // DB_MODE_WRITE wins when both bits are set. GDBM_SYNC has gdbm flush each change to disk, at
    // the price of slower writes.
    if (mode & DB_MODE_WRITE)
        gmode = GDBM_WRITER | GDBM_SYNC;
    else if (mode & DB_MODE_RDONLY)
        gmode = GDBM_READER;
    db->dbf = gdbm_open(path, 4096, gmode, 0664, nullptr);
    if (db->dbf) {
        uint8_t value[36];
        if (gdbm_read(db->dbf, 0, value, sizeof value) != 36) {
            trace(__LINE__, "no info record");
            gdbm_close(db->dbf);
            return nullptr;
        }
        std::memcpy(reinterpret_cast<uint8_t *>(&db->info) + 4, value, 36);
    } else {
        if (mode & (DB_MODE_RDONLY | DB_MODE_FIND)) {
            traceGdbm(__LINE__, "gdbm_open error..", 0);
            return nullptr;
        }
        // GDBM_WRCREAT keeps the contents of a file that does exist. Should one with an info
        // record turn up here after all, the insert below fails rather than overwriting that
        // record.
        db->dbf = gdbm_open(path, 4096, GDBM_WRCREAT, 0664, nullptr);
        if (!db->dbf) {
            traceGdbm(__LINE__, "gdbm_open GDBM_WRCREAT error..", 0);
            return nullptr;
        }
        db->info.revision = kDb4Rev1;
        db->info.created = uint32_t(std::time(nullptr));
        db->info.channels = uint32_t(channels);
        if (putInfo(db.get(), GDBM_INSERT) != 0) {
            gdbm_close(db->dbf);
            return nullptr;
        }
    }
    if (mode & DB_MODE_WRITE) {
        if (db->info.revision != kDb4Rev1) {
            trace(__LINE__, "version is mismatch!!");
            gdbm_close(db->dbf);
            return nullptr;
        }
        // Marks the file as open for writing; DbClose puts the flag back to 0, so a handle that
        // ends without it leaves a 1 behind.
        db->info.open_flag = 1;
        if (putInfo(db.get(), GDBM_REPLACE) != 0) {
            gdbm_close(db->dbf);
            return nullptr;
        }
    }
    resetFind(db.get());
    // Set last, so that the other functions accept the handle once it is complete.
    db->validity = kDb4Validity;
    return db.release();
}

int DbClose(db_data_s *db)
{
    if (!valid(db))
        return -1;
    int result = 0;
    // Find and read-only handles must not write the info record; the others clear the open flag.
    // If that write fails the result is -1, but the handle is released all the same and must not
    // be used again.
    if ((db->mode & 0x0F) != DB_MODE_FIND && !(db->mode & DB_MODE_RDONLY)) {
        db->info.open_flag = 0;
        if (putInfo(db, GDBM_REPLACE) != 0)
            result = -1;
    }
    gdbm_close(db->dbf);
    db->validity = 0;
    delete db;
    return result;
}

int DbInfoPut(db_data_s *db, const db4_info *info)
{
    if (!valid(db) || !info)
        return -1;
    // The copy in memory changes even if the store then fails. The key is forced to 0, the place
    // where DbOpen looks for the record.
    db->info = *info;
    db->info.key = 0;
    return putInfo(db, GDBM_REPLACE);
}

// Key 0 is refused because it would collide with the info record. Just this day's record is
// written: linking it into the chain, through info.first and its neighbours, is left to the
// caller.
int DbDayInsert(db_data_s *db, const db4_day *day)
{
    if (!valid(db) || !day || isItemKey(day->key) || day->key == 0)
        return -1;
    return store(db->dbf, day->key, reinterpret_cast<const uint8_t *>(day) + 4, kDayValue, GDBM_INSERT);
}

int DbDayReplace(db_data_s *db, const db4_day *day)
{
    if (!valid(db) || !day || isItemKey(day->key) || day->key == 0)
        return -1;
    return store(db->dbf, day->key, reinterpret_cast<const uint8_t *>(day) + 4, kDayValue, GDBM_REPLACE);
}

int DbDayGet(db_data_s *db, uint32_t key, db4_day *out)
{
    if (!valid(db) || !out || key == 0 || isItemKey(key))
        return -1;
    uint32_t k = key;
    // Asked separately so that the log tells a missing day from one whose value cannot be read.
    if (!gdbm_exists(db->dbf, keyOf(&k))) {
        dl_log("db4.cpp:%d p_day->key:%08x is not exists!!", __LINE__, key);
        return -1;
    }
    return fetchDay(db->dbf, key, out) ? 0 : -1;
}

// Takes a gdbm file rather than a handle, so it does not depend on which file holds the item. The
// links of neighbouring items are not adjusted.
int DbItemInsert(GDBM_FILE dbf, const db4_item *item)
{
    return itemStore(dbf, item, GDBM_INSERT);
}

int DbItemReplace(GDBM_FILE dbf, const db4_item *item)
{
    return itemStore(dbf, item, GDBM_REPLACE);
}

int DbItemAdd(db_data_s *db, const db4_item *item)
{
    return valid(db) ? DbItemInsert(db->dbf, item) : -1;
}

int DbItemUpdate(db_data_s *db, const db4_item *item)
{
    return valid(db) ? DbItemReplace(db->dbf, item) : -1;
}

int DbItemGet(GDBM_FILE dbf, db4_item *item)
{
    if (!dbf || !item || !isItemKey(item->head.key))
        return -1;
    return itemGet(dbf, item);
}

// Returns how many days hold a type from low to high, or -1 on failure. The day chain is walked
// twice, first to check and count it, then to copy the matching days. With days A, B, C where B
// has no match, firstDay is A, lastDay is C and the result is 2.
int DbFindTypeSet(db_data_s *db, int low, int high)
{
    if (!valid(db))
        return -1;
    // Both bounds later index the count arrays, so they must be valid before they are kept.
    if (low < 0 || high > kDb4Types - 1 || low > high) {
        trace(__LINE__, "bad type range");
        return -1;
    }
    resetFind(db);
    db->low = low;
    db->high = high;
    // No first day means an empty index, which is a valid search with no days.
    if (db->info.first == 0)
        return 0;
    // Walks the chain; a key seen before or one past 4096 days ends it as a failure.
    auto walk = [&](bool copy) -> int {
        std::set<uint32_t> seen;
        uint32_t key = db->info.first;
        int count = 0;
        for (int n = 0;; ++n) {
            db4_day day;
            if (n >= kMaxDays || isItemKey(key) || key == 0 || !seen.insert(key).second) {
                trace(__LINE__, "day chain broken");
                return -1;
            }
            if (!fetchDay(db->dbf, key, &day)) {
                traceGdbm(__LINE__, "gdbm_read error..", key);
                return -1;
            }
            if (countRange(day.counts, low, high) > 0) {
                if (copy)
                    db->days.push_back(day);
                else {
                    if (count == 0)
                        db->firstDay = key;
                    db->lastDay = key;
                }
                ++count;
            }
            // The last day links to itself. A link of 0 is not an end but a broken chain, caught
            // at the top of the next round.
            if (day.next == key)
                return count;
            key = day.next;
        }
    };
    const int count = walk(false);
    if (count < 0)
        return -1;
    db->days.reserve(size_t(count));
    // A different count means that the second walk failed or the file changed in between; the
    // copies are then dropped instead of giving a partial list.
    if (walk(true) != count) {
        db->days.clear();
        return -1;
    }
    db->currentDay = db->firstDay;
    return count;
}

int DbFindDayRead(db_data_s *db, db4_day *out, int n)
{
    if (!valid(db) || !out)
        return 0;
    if (n < 0) {
        trace(__LINE__, "num is less than zero!!");
        return 0;
    }
    // readPos does not pass the end, so the subtraction cannot wrap. Five days read two at a time
    // come as 2, 2, 1 and then 0.
    const size_t count = std::min(size_t(n), db->days.size() - db->readPos);
    for (size_t i = 0; i < count; ++i)
        out[i] = db->days[db->readPos + i];
    db->readPos += count;
    // Names the day the next read would begin with, 0 after the last one.
    db->currentDay = db->readPos < db->days.size() ? db->days[db->readPos].key : 0;
    return int(count);
}

// Accepts a day that DbFindTypeSet gathered and returns its number of matching items, capped at
// INT32_MAX. An unknown day gives 0; -1 means that the information on one of its chunks could not
// be read.
int DbFindDaySet(db_data_s *db, uint32_t key)
{
    if (!valid(db))
        return -1;
    db->chosen = false;
    db->matching = db->itemsRead = 0;
    db->nextKey = db->firstItem = db->lastItem = 0;
    db->firstChunk = db->lastChunk = -1;
    db->resumeChunk = -1;
    const db4_day *found = nullptr;
    for (const auto &d : db->days)
        if (d.key == key) {
            found = &d;
            break;
        }
    if (!found || db->low < 0)
        return 0;
    db->day = *found;
    db->chosen = true;
    db->matching = countRange(db->day.counts, db->low, db->high);
    if (db->matching == 0)
        return 0;
    const uint32_t dayBits = key & kDb4DayMask;
    if (db->info.revision == kDb4Rev1) {
        // Information is loaded for every chunk the day marks as present, matching or not, because
        // ChunkHeadRead links items to the neighbouring chunk whatever its types.
        for (int c = 0; c < kDb4Chunks; ++c) {
            // Clears what an earlier chosen day left in this slot.
            db->chunks[c] = db4_chunk_info{};
            if (!db->day.chunks[c])
                continue;
            // The main file keeps these records right after the day's key: chunk 0 under day + 1,
            // chunk 5 under day + 6.
            if (!fetchChunkInfo(db->dbf, (dayBits | 1) + uint32_t(c), &db->chunks[c])) {
                traceGdbm(__LINE__, "chunk information missing", (dayBits | 1) + uint32_t(c));
                db->chosen = false;
                return -1;
            }
            if (countRange(db->chunks[c].counts, db->low, db->high) > 0) {
                if (db->firstChunk < 0) {
                    db->firstChunk = c;
                    db->firstItem = dayBits | (db->chunks[c].first & kDb4ItemMask);
                }
                db->lastChunk = c;
                db->lastItem = dayBits | (db->chunks[c].last & kDb4ItemMask);
            }
        }
        if (db->firstChunk < 0)
            return 0;
        return int(std::min<uint64_t>(db->matching, INT32_MAX));
    }
    // In other revisions the items are chained in the main file itself, and the day's own ends
    // serve unless the type range is narrower than all types.
    db->firstItem = db->day.first_item;
    db->lastItem = db->day.last_item;
    if (db->low > 0 || db->high < kDb4Types - 1) {
        // The range's first item forward from the day's first, its last backward from the day's last.
        auto find = [&](uint32_t from, uint32_t stop, bool forward) -> uint32_t {
            // Collects visited keys so that a looping chain ends the search. For items 1 to 5 of
            // types 0, 2, 3, 2, 0 and the range 2 to 2, the forward search gives item 2 and the
            // backward one item 4.
            std::set<uint32_t> seen;
            uint32_t k = from;
            for (int n = 0; n < kMaxItems && seen.insert(k).second; ++n) {
                db4_item item;
                item.head.key = k;
                if (DbItemGet(db->dbf, &item) < 0)
                    return 0;
                if (inRange(db->low, db->high, item.head.type))
                    return k;
                const uint32_t next = forward ? item.head.next : item.head.prev;
                if (k == stop || next == k)
                    return 0;
                k = next;
            }
            return 0;
        };
        db->firstItem = find(db->day.first_item, db->day.last_item, true);
        db->lastItem = find(db->day.last_item, db->day.first_item, false);
        // nextKey is still 0 here, so a following read returns nothing.
        if (db->firstItem == 0 || db->lastItem == 0)
            return 0;
    }
    db->nextKey = db->firstItem;
    return int(std::min<uint64_t>(db->matching, INT32_MAX));
}

namespace {

// Follows the day's chain from nextKey and copies matching heads. With items 1, 3 and 4 matching
// out of four and n = 2, the first call copies 1 and 3 and stops at 4; the second copies 4 and
// finishes.
int readRev0(db_data_s *db, db4_item_head *out, int n)
{
    if (db->itemsRead >= db->matching || db->nextKey == 0)
        return 0;
    int copied = 0;
    uint32_t key = db->nextKey;
    std::set<uint32_t> seen;
    for (int steps = 0; steps < kMaxItems; ++steps) {
        if (!seen.insert(key).second) {
            trace(__LINE__, "item chain loops");
            db->nextKey = 0;
            break;
        }
        db4_item item;
        item.head.key = key;
        if (DbItemGet(db->dbf, &item) < 0) {
            // An unreadable item ends the reading for good, but the heads copied before it are
            // still returned.
            db->nextKey = 0;
            break;
        }
        const bool match = inRange(db->low, db->high, item.head.type);
        // Tested after the item is loaded, so a full batch still passes over non-matching items
        // until it meets the next match.
        if (match && copied == n) {
            // The next read starts at this matching item.
            db->nextKey = key;
            break;
        }
        if (match)
            out[copied++] = item.head;
        // lastItem is the last match, so nothing behind it needs to be visited; a self-link ends
        // the chain as well.
        if (key == db->lastItem || item.head.next == key) {
            db->nextKey = 0;
            break;
        }
        key = item.head.next;
        if (steps + 1 == kMaxItems)
            db->nextKey = 0;
    }
    db->itemsRead += uint64_t(copied);
    return copied;
}

} // namespace

// The caller must close the file returned. info is optional and is filled on success.
GDBM_FILE ChunkOpen(const db_data_s *db, uint32_t day, int chunk, db4_chunk_info *info)
{
    if (!valid(db) || chunk < 0 || chunk >= kDb4Chunks)
        return nullptr;
    const std::string path = chunkPath(db, day, chunk);
    struct stat st;
    // A chunk file that does not exist is answered without a log entry; a file that is there but
    // does not open is logged.
    if (::stat(path.c_str(), &st) != 0)
        return nullptr;
    GDBM_FILE f = gdbm_open(path.c_str(), 4096, GDBM_READER, 0664, nullptr);
    if (!f) {
        traceGdbm(__LINE__, "chunk open failed", uint32_t(chunk));
        return nullptr;
    }
    db4_chunk_info ci;
    // Inside a chunk file its information lies under key 0, not under a day key as in the main
    // file.
    if (!fetchChunkInfo(f, 0, &ci)) {
        trace(__LINE__, "chunk without its information");
        gdbm_close(f);
        return nullptr;
    }
    if (info)
        *info = ci;
    return f;
}

namespace {

// The key to start a chunk's walk at: the saved point when it is this chunk's at this index.
uint32_t ChunkSeek(const db_data_s *db, int chunk, uint64_t index, uint64_t *skip)
{
    // The index is part of the test because the saved key is right for one position alone.
    // Otherwise the walk starts at the chunk's first item and passes over index matches.
    if (db->resumeChunk == chunk && db->resumeIndex == index && db->resumeKey != 0) {
        *skip = 0;
        return db->resumeKey;
    }
    *skip = index;
    // Keys inside a chunk file carry no day bits, hence the mask.
    return db->chunks[chunk].first & kDb4ItemMask;
}

// step is 1 or -1. Absent chunks are passed over: with chunks 0 and 3 present, going up from 0
// gives 3.
int nearestChunk(const db_data_s *db, int from, int step)
{
    for (int c = from + step; c >= 0 && c < kDb4Chunks; c += step)
        if (db->day.chunks[c])
            return c;
    return -1;
}

// Heads of one chunk from key on, skipping skip matches; the resume point
// is the key after the last one copied. -1 on a broken chain.
int ChunkHeadRead(db_data_s *db, GDBM_FILE f, int chunk, uint32_t key, uint64_t skip, uint64_t index,
                  db4_item_head *out, int n, bool *exhausted)
{
    const uint32_t dayBits = db->day.key & kDb4DayMask;
    const uint32_t firstId = db->chunks[chunk].first & kDb4ItemMask;
    const uint32_t lastId = db->chunks[chunk].last & kDb4ItemMask;
    int copied = 0;
    *exhausted = false;
    std::set<uint32_t> seen;
    for (int steps = 0; steps < kMaxItems; ++steps) {
        if (key == 0 || !seen.insert(key).second) {
            trace(__LINE__, "chunk item chain broken");
            return -1;
        }
        db4_item item;
        item.head.key = key;
        if (itemGet(f, &item) < 0)
            return -1;
        const bool match = inRange(db->low, db->high, item.head.type);
        // The chunk ends at the last item its information names or at an item that links to
        // itself, whichever comes first.
        const bool last = key == lastId || item.head.next == key;
        // Just matching items use up skip, since the index counts matches and not chain steps.
        if (match && skip > 0) {
            --skip;
        } else if (match) {
            if (copied == n) {
                db->resumeChunk = chunk;
                db->resumeKey = key;
                // With index 4 and two heads copied the saved index is 6, the same position
                // readRev1 works out on the next call, so ChunkSeek can use the key directly.
                db->resumeIndex = index + uint64_t(copied);
                return copied;
            }
            db4_item_head h = item.head;
            // Adds the day bits that keys in the chunk file lack: id 7 of day 01200000 becomes
            // 01200007.
            h.key = dayBits | (h.key & kDb4ItemMask);
            h.next = dayBits | (h.next & kDb4ItemMask);
            h.prev = dayBits | (h.prev & kDb4ItemMask);
            // Links across chunks: the chunk's first item and its last one.
            if (key == firstId) {
                const int before = nearestChunk(db, chunk, -1);
                if (before >= 0)
                    h.prev = dayBits | (db->chunks[before].last & kDb4ItemMask);
            }
            if (last) {
                const int after = nearestChunk(db, chunk, 1);
                if (after >= 0)
                    h.next = dayBits | (db->chunks[after].first & kDb4ItemMask);
            }
            out[copied++] = h;
        }
        if (last) {
            *exhausted = true;
            return copied;
        }
        key = item.head.next & kDb4ItemMask;
    }
    return -1;
}

// Turns the number of items already read into a chunk and an index in it. With 5 matches in chunk
// 0, 4 in chunk 2, three read and n = 4, it takes the last two of chunk 0, then the first two of
// chunk 2, and itemsRead becomes 7.
int readRev1(db_data_s *db, db4_item_head *out, int n)
{
    if (db->itemsRead >= db->matching || db->firstChunk < 0)
        return 0;
    int copied = 0;
    uint64_t before = 0;
    for (int c = db->firstChunk; c <= db->lastChunk && copied < n; ++c) {
        if (!db->day.chunks[c])
            continue;
        const uint64_t inChunk = countRange(db->chunks[c].counts, db->low, db->high);
        // Includes the heads copied in this call, as itemsRead is updated after the loop.
        const uint64_t pos = db->itemsRead + uint64_t(copied);
        if (pos >= before + inChunk) {
            before += inChunk;
            continue;
        }
        const uint64_t index = pos - before;
        GDBM_FILE f = ChunkOpen(db, db->day.key, c, nullptr);
        if (!f)
            break;
        uint64_t skip = 0;
        const uint32_t start = ChunkSeek(db, c, index, &skip);
        bool exhausted = false;
        const int got = ChunkHeadRead(db, f, c, start, skip, index, out + copied, n - copied, &exhausted);
        gdbm_close(f);
        // Heads of the failed chunk may already be in out but are not counted, so the next call
        // tries the same position again.
        if (got < 0)
            break;
        copied += got;
        if (!exhausted && copied < n)
            break;
        before += inChunk;
    }
    db->itemsRead += uint64_t(copied);
    return copied;
}

} // namespace

// Returns how many heads were written, at most n. 0 can mean that the matches are used up, that no
// day is chosen or that the items could not be read.
int DbFindItemRead(db_data_s *db, db4_item_head *out, int n)
{
    if (!valid(db) || !out || n < 1 || !db->chosen)
        return 0;
    if (db->itemsRead >= db->matching) {
        trace(__LINE__, "already end!!");
        return 0;
    }
    return db->info.revision == kDb4Rev1 ? readRev1(db, out, n) : readRev0(db, out, n);
}

} // namespace qelint
