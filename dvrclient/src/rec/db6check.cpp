/*
 * Checks an index of recorded days against the day folders and .dmd slot files on disk, and builds
 * that index again from those files. db6_check runs in stages and stops at a failure: it follows
 * the record chain looking for the flagged files, then goes from the folders back to the records,
 * and last brings the totals of the chain's final day up to date. db6_rebuild starts from a fresh
 * header and adds a record for a day folder once a readable file turns up in it. Both hold one
 * mutex for the whole run, and the callback setters take the same mutex.
 */
#include "db6check.h"

#include "dl_common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelint {

namespace {

// The counters and callbacks are shared by every check and rebuild.
std::mutex g_lock;
// Null means no progress is reported. A callback runs while g_lock is held and the mutex is not
// recursive, so it must not call a setter, db6_check or db6_rebuild.
db6_progress_cb g_checkCb = nullptr;
void *g_checkUser = nullptr;
db6_progress_cb g_rebuildCb = nullptr;
void *g_rebuildUser = nullptr;
// Days passed so far by db6_check_dirs; db6_check sets it to zero before that stage.
int g_dirCounter = 0;

// The text often sits in a caller's local buffer, so a callback that needs it later has to copy
// it.
void checkReport(const char *text)
{
    if (g_checkCb)
        g_checkCb(text, g_checkUser);
    dl_log("msg.. %s", text);
}

void rebuildReport(const char *text)
{
    if (g_rebuildCb)
        g_rebuildCb(text, g_rebuildUser);
    dl_log("msg.. %s", text);
}

// Tests for eight digits and nothing more: "20240131" passes, but so does "99999999", and a plain
// file with such a name passes too.
bool isDayFolder(const char *name)
{
    if (std::strlen(name) != 8)
        return false;
    for (int i = 0; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9')
            return false;
    return true;
}

// The extension is searched for anywhere in the seven characters, so slotOf must still confirm the
// three leading digits. With both tests met, the name can only be digits followed by ".dmd".
bool isDmdName(const char *name)
{
    return std::strlen(name) == 7 && std::strstr(name, ".dmd") != nullptr;
}

// Slot number of a .dmd name, -1 when it is no slot of a day.
int slotOf(const char *name)
{
    // The tests run left to right and stop at a terminating zero, so a name shorter than three
    // characters is not read past its end.
    if (name[0] < '0' || name[0] > '9' || name[1] < '0' || name[1] > '9' || name[2] < '0' || name[2] > '9')
        return -1;
    const int slot = (name[0] - '0') * 100 + (name[1] - '0') * 10 + (name[2] - '0');
    return slot < kDb6Slots ? slot : -1;
}

// Returns the names unsorted and with "." and ".." among them, so callers filter by pattern. The
// flag tells an empty folder from one that could not be opened, as both give an empty list.
std::vector<std::string> listNames(const std::string &folder, bool *listed)
{
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    *listed = dir != nullptr;
    if (!dir)
        return names;
    while (dirent *e = readdir(dir))
        names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

std::string slotPath(const char *folder, uint32_t id, int slot)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "/%08u/%03d.dmd", id, slot);
    return std::string(folder) + buffer;
}

// Gives -1 for a missing path and for anything but a regular file, so callers testing for a size
// above zero reject directories as well.
int64_t sizeOf(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

bool readable(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// Goes from the index to the disk: a day passes when it has at least one slot flagged 0x40 and
// each such slot has a file that opens and is not empty. The limit on steps ends the walk even
// when the chain loops back on itself.
int checkNodes(const char *folder, int fd, const db6_header &header)
{
    checkReport("Checking Node");
    const uint32_t limit = db6_walk_limit(header, fd);
    uint32_t offset = header.first;
    uint32_t visited = 0;
    char text[80];
    db6_day rec;
    while (offset != 0 && visited < limit) {
        ++visited;
        std::snprintf(text, sizeof text, "Checking Node (%u/%u)", visited, header.count);
        checkReport(text);
        if (db6_read_day(fd, offset, &rec) == 0)
            return -1;
        int files = 0;
        bool bad = false;
        for (int s = 0; s < kDb6Slots && !bad; ++s) {
            if (!(rec.flags[s] & 0x40))
                continue;
            const std::string path = slotPath(folder, rec.id, s);
            bad = !readable(path) || sizeOf(path) <= 0;
            ++files;
        }
        if (bad || files == 0) {
            std::snprintf(text, sizeof text, "Error!! Checking Node (%u/%u)", visited, header.count);
            checkReport(text);
            return -1;
        }
        offset = rec.next;
    }
    if (visited != header.count) {
        dl_log("Errpr!! Checking Node");
        return -1;
    }
    return 0;
}

} // namespace

void db6_set_check_callback(db6_progress_cb cb, void *user)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_checkCb = cb;
    g_checkUser = user;
}

void db6_set_rebuild_callback(db6_progress_cb cb, void *user)
{
    std::lock_guard<std::mutex> lock(g_lock);
    g_rebuildCb = cb;
    g_rebuildUser = user;
}

// Goes from the disk to the index, the reverse of checkNodes: a folder with .dmd files must have a
// day record. Returns -1 when the record or the main folder cannot be read, and -3 when a file
// exists for a slot whose low six flag bits are not all zero. It takes no lock itself; db6_check
// calls it with g_lock held.
int db6_check_dirs(const char *folder, int fd, const db6_header &header)
{
    bool listed = false;
    for (const std::string &name : listNames(folder, &listed)) {
        if (!isDayFolder(name.c_str()))
            continue;
        char text[64];
        std::snprintf(text, sizeof text, "Checking Directory %d", g_dirCounter + 1);
        checkReport(text);
        const std::string day = std::string(folder) + "/" + name;
        bool dayListed = false;
        std::vector<int> slots;
        bool anyDmd = false;
        for (const std::string &file : listNames(day, &dayListed))
            if (isDmdName(file.c_str())) {
                // A name such as "abc.dmd" gives slot -1 but still counts here, so its folder is
                // kept and needs a record.
                anyDmd = true;
                slots.push_back(slotOf(file.c_str()));
            }
        if (!anyDmd) {
            rmdir(day.c_str()); // only an empty folder goes
            continue;
        }
        db6_day rec;
        // Base 10 is given explicitly so that a name with leading zeros is not read as octal.
        if (db6_find_day(header, fd, uint32_t(std::strtoul(name.c_str(), nullptr, 10)), &rec) <= 0)
            return -1;
        for (int s : slots)
            if (s >= 0 && (rec.flags[s] & 0x3F))
                return -3;
        ++g_dirCounter;
    }
    return listed ? 0 : -1;
}

// Adds up the event block chain of one file and rewrites the day block when its counters or mark
// differ. Returns 0 both for totals that matched and for totals that were rewritten, -1 when
// reading or writing fails. With no event blocks the sums are zero, and that is what the day block
// must hold.
int dmd_check_totals(const char *path)
{
    dmd6_header header;
    dmd6_day day;
    const int fd = dmd6_open_header_and_day(path, O_RDWR, &header, &day);
    if (fd < 0)
        return -1;
    uint32_t sums[kDmdEventKinds] = {};
    uint32_t marked = 0;
    const int64_t length = dl_file_length(fd);
    const uint64_t limit = length > 0 ? uint64_t(length) / kDmdEventBlockSize : 0;
    uint64_t offset = day.event_head;
    auto block = std::make_unique<dmd6_event_block>();
    for (uint64_t n = 0; offset != 0; ++n) {
        // A chain longer than the file can hold blocks loops.
        if (n >= limit || offset > uint64_t(INT64_MAX) || dmd6_read_event_block(fd, int64_t(offset), block.get()) == 0) {
            close(fd);
            return -1;
        }
        // The cap keeps the entry loop inside the block's array whatever the stored counters say.
        uint64_t used = dmd6_event_total(block->counters);
        if (used > uint64_t(kDmdEventsPerBlock))
            used = kDmdEventsPerBlock;
        for (int i = 0; i < kDmdEventKinds; ++i)
            sums[i] += block->counters[i];
        for (uint64_t i = 0; i < used; ++i)
            if (block->entry[i].kind & 1)
                ++marked;
        offset = block->next;
    }
    if (marked == day.mark && std::memcmp(sums, day.counters, sizeof sums) == 0) {
        close(fd);
        return 0;
    }
    std::memcpy(day.counters, sums, sizeof sums);
    day.mark = marked;
    const int result = dmd6_write_day(fd, int64_t(header.first_day), day) != 0 ? 0 : -1;
    close(fd);
    return result;
}

// Brings the last day of the chain into line with its files. The walk must reach the end of the
// chain in exactly header.count steps, otherwise nothing is changed. The last file's own totals
// are settled first, because the loop further down copies counters and mark from the files into
// the day record.
int db6_check_tail(const char *folder, int fd, const db6_header &header)
{
    const int64_t length = dl_file_length(fd);
    const uint32_t limit = db6_walk_limit(header, fd);
    uint32_t offset = header.first;
    uint32_t lastOffset = 0;
    uint32_t visited = 0;
    while (offset != 0 && visited < limit) {
        uint32_t id, next;
        if (db6_read_day_link(fd, length, offset, &id, &next) == 0)
            return -1;
        ++visited;
        lastOffset = offset;
        offset = next;
    }
    if (visited != header.count || offset != 0)
        return -1;
    // An empty index has no last day, so there is nothing to bring up to date.
    if (lastOffset == 0)
        return 0;
    db6_day last{};
    if (db6_read_day(fd, lastOffset, &last) == 0)
        return -1;
    // The day folder listed once, rather than a look at each slot's name.
    bool present[kDb6Slots] = {};
    char day[16];
    std::snprintf(day, sizeof day, "/%08u", last.id);
    bool listed = false;
    for (const std::string &name : listNames(std::string(folder) + day, &listed)) {
        const int s = isDmdName(name.c_str()) && name.compare(3, 4, ".dmd") == 0 ? slotOf(name.c_str()) : -1;
        if (s >= 0)
            present[s] = sizeOf(slotPath(folder, last.id, s)) > 0;
    }
    int lastSlot = -1;
    for (int s = kDb6Slots - 1; s >= 0; --s) {
        if (present[s]) {
            // The file stays even when its totals cannot be checked.
            if (dmd_check_totals(slotPath(folder, last.id, s).c_str()) != 0)
                return -1;
            lastSlot = s;
            break;
        }
    }
    // The day as it stands; its counters and slot flags are made again below.
    db6_day rec = last;
    // Cleared because the loop below adds to them; without this the old totals would be counted
    // twice. A slot without a file ends with flag 0.
    std::memset(rec.counters, 0, sizeof rec.counters);
    std::memset(rec.flags, 0, sizeof rec.flags);
    // The slots past the last file were found empty above.
    for (int s = 0; s <= lastSlot; ++s) {
        if (!present[s])
            continue;
        const std::string path = slotPath(folder, last.id, s);
        const int dfd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        dmd6_header h;
        dmd6_day block;
        if (dfd >= 0 && dmd6_read_header_and_day(dfd, &h, &block)) {
            for (int i = 0; i < kDmdEventKinds; ++i)
                rec.counters[i] += block.counters[i];
            // 0x40 stands for a file present, and 0x80 is added when its mark is not zero.
            rec.flags[s] = block.mark ? 0xC0 : 0x40;
        } else {
            // A slot covers ten bits of an hour's word. Slot 7 gives d = 70, so word 1 and bits 10
            // to 19; slot 143 gives d = 1430, so word 23 and bits 50 to 59. A file whose header
            // cannot be read loses these bits in all 32 rows.
            const int d = 10 * s;
            const uint64_t bits = ((uint64_t(1) << 10) - 1) << (d % 60);
            for (int c = 0; c < 32; ++c) {
                rec.rec[c][d / 60] &= ~bits;
                rec.evt[c][d / 60] &= ~bits;
            }
        }
        if (dfd >= 0)
            close(dfd);
    }
    // The record is written only when some byte changed, so a day already in order costs no write.
    if (std::memcmp(&rec, &last, sizeof rec) != 0 && db6_write_day(fd, lastOffset, rec) == 0)
        return -1;
    return 0;
}

// Returns 0 when all stages pass, -3 as passed on from db6_check_dirs, and -1 for other failures.
// The database is opened for writing because the tail stage may rewrite a day record.
int db6_check(const char *folder, const char *database)
{
    if (!folder || !database)
        return -1;
    std::lock_guard<std::mutex> lock(g_lock);
    const int fd = open(database, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        dl_log("db6_check.. open failed!! err:%s", std::strerror(errno));
        return -1;
    }
    db6_header header;
    int result = -1;
    if (db6_read_header(fd, &header) != 0) {
        checkReport("Checking DB File");
        if (header.magic == kDb6Magic && header.version == kDb6Version && checkNodes(folder, fd, header) == 0) {
            checkReport("Checking Directory");
            g_dirCounter = 0;
            result = db6_check_dirs(folder, fd, header);
            if (result < 0) {
                checkReport("Error!! Checking Directory");
            } else {
                checkReport("Checking Tail");
                result = db6_check_tail(folder, fd, header);
                if (result != 0) {
                    checkReport("Error!! Checking Tail");
                    result = -1;
                }
            }
        }
    }
    close(fd);
    return result;
}

int db6_count_day_dirs(const char *folder)
{
    bool listed = false;
    int count = 0;
    for (const std::string &name : listNames(folder, &listed))
        if (isDayFolder(name.c_str()))
            ++count;
    return count;
}

// Folds the readable files of one day folder into a single record. Counters are added to a record
// already found in the index, so running it twice for the same day would double them; db6_rebuild
// calls it once per folder on a fresh header.
int db6_rebuild_day(const char *folder, uint32_t id, int fd, db6_header *header)
{
    char name[16];
    std::snprintf(name, sizeof name, "/%08u", id);
    const std::string day = std::string(folder) + name;
    bool listed = false;
    const auto names = listNames(day, &listed);
    if (!listed) {
        rmdir(day.c_str());
        return 0;
    }
    bool any = false;
    db6_day rec{};
    int64_t offset = 0;
    for (const std::string &file : names) {
        if (!isDmdName(file.c_str()))
            continue;
        const int slot = slotOf(file.c_str());
        if (slot < 0)
            continue;
        // An unreadable file stays where it is, out of the index.
        const int dfd = open((day + "/" + file).c_str(), O_RDONLY | O_CLOEXEC);
        if (dfd < 0)
            continue;
        dmd6_header h;
        dmd6_day block;
        if (!dmd6_read_header_and_day(dfd, &h, &block)) {
            close(dfd);
            continue;
        }
        // The record is looked up or inserted at the first readable file, so a folder without one
        // leaves no empty day in the index. A new record takes its date from that file's day
        // block.
        if (!any) {
            offset = db6_find_day(*header, fd, id, &rec);
            if (offset <= 0) {
                rec = db6_day{};
                rec.magic = kDb6Magic;
                rec.year = block.year;
                rec.month = block.month;
                rec.day = block.day;
                offset = db6_insert_day(&rec, header, fd, id);
                if (offset < 0) {
                    close(dfd);
                    return -1;
                }
            }
            any = true;
        }
        rec.flags[slot] = block.mark ? 0xC0 : 0x40;
        for (int i = 0; i < kDmdEventKinds; ++i)
            rec.counters[i] += block.counters[i];
        db6_fold_minutes(&rec, dfd, block, slot);
        close(dfd);
    }
    // The record once, with every file folded in (a day has up to 144).
    if (any && db6_write_day(fd, uint32_t(offset), rec) == 0)
        return -1;
    // rmdir fails on a folder that still has entries, so unreadable files are not lost.
    if (!any)
        rmdir(day.c_str());
    return 0;
}

int db6_rebuild(const char *folder, const char *database)
{
    if (!folder || !database)
        return -1;
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_rebuildCb)
        g_rebuildCb("Rebuild DB", g_rebuildUser);
    const int fd = open(database, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        dl_log("db6_rebuild.. fname:%s open failed!! err:%s", database, std::strerror(errno));
        return -1;
    }
    // The file is opened without truncation; this header, zero after magic and version, is what
    // replaces the old index. It is then passed to each day in turn, so that inserts build on one
    // another.
    db6_header header{kDb6Magic, kDb6Version, 0, 0, 0, 0, 0};
    if (db6_write_header(fd, header) == 0) {
        close(fd);
        return -1;
    }
    const int total = db6_count_day_dirs(folder);
    int counter = 0;
    bool listed = false;
    for (const std::string &name : listNames(folder, &listed)) {
        if (!isDayFolder(name.c_str()))
            continue;
        ++counter;
        // The first day that fails ends the rebuild, leaving the records written up to then in the
        // file.
        if (db6_rebuild_day(folder, uint32_t(std::strtoul(name.c_str(), nullptr, 10)), fd, &header) != 0) {
            close(fd);
            return -1;
        }
        char text[64];
        std::snprintf(text, sizeof text, "Rebuild Directory (%d/%d)", counter, total);
        rebuildReport(text);
    }
    close(fd);
    return 0;
}

} // namespace qelint
