// The frame-file copy of a backup session (kind 3, 0x5AA5 DVRs): the DVR's
// .dmd files fetched slot by slot into a local folder laid out like the
// DVR's, with its data.db6 kept up to date. It resumes after the last slot
// it finds equal on both sides, copies only finished slots by the DVR's
// clock and only in the hours the PC schedule allows.
#include "qel_backup.h"

#include "dl_common.h"
#include "rec/db6check.h"
#include "rec/db6e.h"
#include "vrk_ra.h"
#include "vrk_ra_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace qelint {

namespace {

constexpr uint16_t kBeClock = 0x0131;
constexpr int kDisks = 16;
constexpr int kSlotSeconds = 600;
// A slot is finished once the DVR's clock is this far past its start.
constexpr int kSlotDone = 610;
constexpr int kWaitMs = 2000;

bool stopping(backup_record *s) { return s->head.worker->stop != 0; }

// A day the DVR lists with an impossible date (its words are the DVR's)
// matches no date and follows none.
int dateOf(const backup_day &d)
{
    if (d.year < 0 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        return -1;
    return d.year * 10000 + d.month * 100 + d.day;
}

struct CopyJob {
    backup_record *s;
    char folder[256];
    int32_t range[2];
    int32_t window[2];
    uint8_t schedule[168];
    // The fetches' temporary file, made once and kept open while it stays
    // empty (a refused fetch writes nothing), so the tries over the disks
    // do not make and remove it each time; a fetch that wrote into it
    // leaves it to be made again.
    char tmp[300];
    FILE *tmpFile;
    bool tmpWritten;
};

void dropTmp(CopyJob &j)
{
    if (j.tmpFile)
        fclose(j.tmpFile);
    j.tmpFile = nullptr;
    j.tmpWritten = false;
    dl_delete_file(j.tmp);
}

// An empty temporary file for the next fetch, as the fetch to a path makes it.
FILE *emptyTmp(CopyJob &j)
{
    if (j.tmpFile && j.tmpWritten) {
        fclose(j.tmpFile);
        j.tmpFile = nullptr;
    }
    if (!j.tmpFile) {
        j.tmpWritten = false;
        j.tmpFile = fopen(j.tmp, "wb");
        if (!j.tmpFile)
            vrk_ra_set_reason(j.s->head.connection, kReasonLocalFile, j.tmp, errno);
    }
    return j.tmpFile;
}

std::string localSlotPath(const CopyJob &j, int index, int slot)
{
    char path[320];
    snprintf(path, sizeof path, "%s/%08d/%03d.dmd", j.folder, index, slot);
    return path;
}

void dvrSlotPath(char out[64], int disk, int id, int slot)
{
    snprintf(out, 64, "%s%d/%08d/%03d.dmd", "/data", disk, id, slot);
}

int askClock(backup_record *s)
{
    const uint8_t empty = 0;
    const uint8_t *reply;
    uint32_t length;
    if (!backup_exchange(s, kBeClock, &empty, 1, &reply, &length))
        return -1;
    int day, seconds;
    if (backup_parse_clock(reply, length, &day, &seconds)) {
        s->clock_day = day;
        s->clock_time = seconds;
    }
    return 0;
}

// The day list is the worker's own; it reads it without the lock.
const backup_day *listedDay(backup_record *s, int date)
{
    for (int i = 0; i < s->date_count; ++i)
        if (dateOf(s->dates[i]) == date)
            return &s->dates[i];
    return nullptr;
}

int openIndex(CopyJob &j)
{
    backup_record *s = j.s;
    dl_make_dir(j.folder);
    char db[300];
    snprintf(db, sizeof db, "%s/data.db6", j.folder);
    if (db6_check(j.folder, db) != 0 && db6_rebuild(j.folder, db) != 0) {
        qel_set_reason(&s->head, kReasonBackupLocalIndex);
        return -1;
    }
    s->writer = db6e_open(db, j.folder, 0, 0);
    if (!s->writer) {
        qel_set_reason(&s->head, kReasonBackupLocalIndex);
        return -1;
    }
    return 0;
}

int sameFile(CopyJob &j, const backup_day &day, int slot, int localIndex)
{
    backup_record *s = j.s;
    std::vector<char> remote(kFileMemBlock);
    for (int disk = 0; disk < kDisks && !stopping(s); ++disk) {
        char path[64];
        dvrSlotPath(path, disk, day.id, slot);
        const int n = vrk_ra_fetch_mem(s->head.connection, path, remote.data());
        if (n <= 0)
            continue;
        FILE *f = fopen(localSlotPath(j, localIndex, slot).c_str(), "rb");
        if (!f)
            return 0;
        std::vector<char> local(static_cast<size_t>(n));
        const size_t got = fread(local.data(), 1, size_t(n), f);
        fclose(f);
        return got == size_t(n) && memcmp(local.data(), remote.data(), size_t(n)) == 0 ? 1 : 0;
    }
    return 0;
}

// Past the last slot of a day: the listed day with the next id, else the
// next calendar day without an id yet.
void nextDay(CopyJob &j)
{
    backup_record *s = j.s;
    const backup_day *next = nullptr;
    for (int i = 0; s->cur_id >= 0 && i < s->date_count && !next; ++i)
        if (s->dates[i].id == s->cur_id + 1)
            next = &s->dates[i];
    if (next) {
        s->cur_day = dateOf(*next);
        s->cur_id = next->id;
    } else {
        s->cur_day = qel_backup_next_day(s->cur_day);
        s->cur_id = -1;
    }
    s->cur_slot = j.window[0] < j.window[1] ? j.window[0] : 0;
}

void resume(CopyJob &j)
{
    backup_record *s = j.s;
    s->cur_day = j.range[0];
    if (s->date_count > 0 && dateOf(s->dates[0]) > s->cur_day)
        s->cur_day = dateOf(s->dates[0]);
    s->cur_slot = j.window[0];
    s->cur_id = s->last_id = -1;
    int wday, wslot, wyear, wmonth;
    const int index = db6e_get_state(s->writer, &wday, &wslot, &wyear, &wmonth);
    if (index < 0 || wslot < 0)
        return;
    const int written = wyear * 10000 + wmonth * 100 + wday;
    for (int i = 0; i < s->date_count && !stopping(s); ++i) {
        const backup_day &d = s->dates[i];
        if (dateOf(d) < j.range[0] || dateOf(d) != written)
            continue;
        if (sameFile(j, d, wslot / kSlotSeconds, index) == 1) {
            s->cur_day = dateOf(d);
            s->cur_slot = wslot / kSlotSeconds * kSlotSeconds + kSlotSeconds;
            // The writer's day goes on: the slots after it join that local day.
            s->cur_id = s->last_id = d.id;
            if (s->cur_slot > 86399)
                nextDay(j);
            return;
        }
    }
}

bool pastRange(const CopyJob &j)
{
    const backup_record *s = j.s;
    return s->cur_day > j.range[1] || (s->cur_day == j.range[1] && j.window[1] < s->cur_slot);
}

// Whether a listed day within the range follows the current day; moves to it.
bool goOn(CopyJob &j)
{
    backup_record *s = j.s;
    for (int i = 0; i < s->date_count; ++i) {
        const int date = dateOf(s->dates[i]);
        if (date > s->cur_day && date <= j.range[1]) {
            s->cur_day = date > j.range[0] ? date : j.range[0];
            s->cur_slot = s->cur_day == j.range[0] ? j.window[0] : 0;
            s->cur_id = s->dates[i].id;
            return true;
        }
    }
    return false;
}

int waitClock(CopyJob &j)
{
    backup_record *s = j.s;
    for (int i = 0; i + 1 < s->date_count; ++i)
        if (dateOf(s->dates[i]) == s->cur_day)
            return 0;
    while (!stopping(s)) {
        if (askClock(s) < 0)
            return -1;
        if (s->cur_day < s->clock_day || (s->cur_day == s->clock_day && s->clock_time > s->cur_slot + kSlotDone))
            return 0;
        vrk_thread_msleep(s->head.worker, kWaitMs);
    }
    return 0;
}

int waitSchedule(CopyJob &j)
{
    backup_record *s = j.s;
    while (!stopping(s)) {
        const time_t now = time_t(dl_clock().wallMs() / 1000);
        struct tm local {};
        localtime_r(&now, &local);
        if (j.schedule[local.tm_wday * 24 + local.tm_hour])
            return 0;
        vrk_thread_msleep(s->head.worker, kWaitMs);
        if (askClock(s) < 0)
            return -1;
    }
    return 0;
}

int refreshDays(backup_record *s)
{
    qel_backup_close_be(s);
    return qel_backup_open_be(s) == 0 ? 0 : -1;
}

int fetchProgress(void *context, int)
{
    auto *s = static_cast<backup_record *>(context);
    if (stopping(s))
        return -1;
    if (s->first_block) {
        s->first_block = 0;
        backup_report(s, QEL_EV_BACKUP_COPY_FILE, int64_t(reinterpret_cast<intptr_t>(&s->progress)));
    }
    s->file_bytes += kFileBlock;
    const double elapsed = double(dl_clock().ticksMs()) - s->fetch_start_ms;
    if (elapsed > 2000)
        backup_report(s, QEL_EV_BACKUP_COPY_RATE, int64_t(s->file_bytes * 1000 / elapsed));
    return 0;
}

int qel_backup_copy_slot(CopyJob &j)
{
    backup_record *s = j.s;
    if (s->cur_id < 0) {
        const backup_day *d = listedDay(s, s->cur_day);
        if (!d) {
            s->cur_day = qel_backup_next_day(s->cur_day);
            s->cur_slot = j.window[0];
            return 0;
        }
        s->cur_id = d->id;
    }
    int wday = -1, wslot = -1, wyear = -1, wmonth = -1;
    int index = db6e_get_state(s->writer, &wday, &wslot, &wyear, &wmonth);
    const bool newDay = s->cur_id != s->last_id || index < 0 ||
                        wyear * 10000 + wmonth * 100 + wday != s->cur_day || wslot > s->cur_slot;
    const int slot = s->cur_slot / kSlotSeconds;
    for (int disk = 0; disk < kDisks && !stopping(s); ++disk) {
        s->progress = backup_progress{s->cur_day / 10000, s->cur_day / 100 % 100, s->cur_day % 100,
                                      s->cur_slot / 3600, s->cur_slot / 60 % 60 / 10 * 10, 0, 0};
        s->file_bytes = 0;
        s->first_block = 1;
        s->fetch_start_ms = double(dl_clock().ticksMs());
        char path[64];
        dvrSlotPath(path, disk, s->cur_id, slot);
        FILE *tmp = emptyTmp(j);
        if (!tmp)
            continue;
        int64_t written = 0;
        const int32_t failures = s->head.connection->failures;
        const int64_t n = vrk_ra_fetch_into(s->head.connection, path, tmp, j.tmp, fetchProgress, s, &written);
        j.tmpWritten = written > 0;
        // A refused file is looked for on the next disk; a connection that
        // failed under the fetch (not closed by a stop) answers no further
        // request: the copy ends as a failed one instead of asking on for
        // every slot left.
        if (n <= 0 && s->head.connection->failures != failures && !stopping(s))
            return -1;
        if (n <= 0)
            continue;
        fclose(tmp);
        j.tmpFile = nullptr;
        j.tmpWritten = false;
        // The transfer calls back only between whole blocks: a file of one
        // block is announced here.
        if (s->first_block) {
            s->first_block = 0;
            backup_report(s, QEL_EV_BACKUP_COPY_FILE, int64_t(reinterpret_cast<intptr_t>(&s->progress)));
        }
        if (newDay) {
            index = db6e_new_day(s->writer, s->cur_day / 10000, s->cur_day / 100 % 100, s->cur_day % 100);
            if (index < 0)
                return -1;
            s->last_id = s->cur_id;
            char dir[300];
            snprintf(dir, sizeof dir, "%s/%08d", j.folder, index);
            dl_make_dir(dir);
        }
        const std::string target = localSlotPath(j, index, slot);
        if (rename(j.tmp, target.c_str()) != 0)
            return -1;
        db6e_merge_dmd(s->writer, slot, target.c_str());
        s->total_bytes += n;
        backup_report(s, QEL_EV_BACKUP_COPY_FILE_MB, n / 1000000);
        backup_report(s, QEL_EV_BACKUP_COPY_TOTAL_MB, s->total_bytes / 1000000);
        break;
    }
    // What a failed fetch left is not kept while the copy waits.
    if (j.tmpWritten)
        dropTmp(j);
    s->cur_slot = s->cur_slot / kSlotSeconds * kSlotSeconds + kSlotSeconds;
    if (s->cur_slot > 86399)
        nextDay(j);
    return 0;
}

} // namespace

bool backup_parse_clock(const uint8_t *body, uint32_t length, int *day, int *seconds)
{
    if (!body || length <= 18)
        return false;
    char text[64];
    dl_text_copy(text, sizeof text, body, length);
    int y, mo, d, h, mi, se;
    if (sscanf(text, "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se) != 6)
        return false;
    if (y < 0 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
        se < 0 || se > 60)
        return false;
    *day = y * 10000 + mo * 100 + d;
    *seconds = h * 3600 + mi * 60 + se;
    return true;
}

int qel_backup_next_day(int yyyymmdd)
{
    struct tm t {};
    t.tm_year = yyyymmdd / 10000 - 1900;
    t.tm_mon = yyyymmdd / 100 % 100 - 1;
    t.tm_mday = yyyymmdd % 100 + 1;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    mktime(&t);
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

int qel_backup_copy(backup_record *s)
{
    CopyJob j{};
    j.s = s;
    {
        vrk_thread_lock(s->head.worker);
        snprintf(j.folder, sizeof j.folder, "%s", s->target);
        memcpy(j.range, s->copy_range, sizeof j.range);
        memcpy(j.window, s->copy_window, sizeof j.window);
        memcpy(j.schedule, s->pc_schedule, sizeof j.schedule);
        vrk_thread_unlock(s->head.worker);
    }
    if (!j.folder[0])
        dl_home_dir(j.folder);
    snprintf(j.tmp, sizeof j.tmp, "%s/dmd.tmp", j.folder);
    if (j.range[1] < 0) {
        qel_set_reason(&s->head, kReasonBackupRange);
        backup_report(s, QEL_EV_BACKUP_START, -1);
        return -1;
    }
    if (openIndex(j) < 0) {
        backup_report(s, QEL_EV_BACKUP_START, -1);
        return -1;
    }
    s->total_bytes = 0;
    // The answers come a block after another: read as far as the socket has
    // them, not a header and a body at a time.
    vrk_ra *ra = s->head.connection;
    const bool readAhead = ra->read_ahead != 0;
    vrk_ra_set_read_ahead(ra, true);
    resume(j);
    backup_report(s, QEL_EV_BACKUP_START, 0);
    int result = 0;
    while (!stopping(s)) {
        if (pastRange(j) && !goOn(j))
            break;
        if (waitClock(j) < 0 || waitSchedule(j) < 0) {
            result = -1;
            break;
        }
        if (stopping(s))
            break;
        if (s->date_count <= 0)
            break;
        // The list is read again once the DVR's clock has moved past its
        // newest day (a clock not asked yet says nothing).
        if (s->clock_day != 0 && dateOf(s->dates[s->date_count - 1]) != s->clock_day && refreshDays(s) < 0) {
            result = -1;
            break;
        }
        if (qel_backup_copy_slot(j) < 0) {
            result = -1;
            break;
        }
    }
    vrk_ra_set_read_ahead(ra, readAhead);
    dropTmp(j);
    db6e_close(s->writer);
    s->writer = nullptr;
    s->cur_id = s->last_id = -1;
    backup_report(s, QEL_EV_BACKUP_END, result);
    return result;
}

} // namespace qelint
