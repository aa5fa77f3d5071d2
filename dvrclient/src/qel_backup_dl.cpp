// Downloads of a backup session from a 0x5AA5 DVR: one AVI file per camera
// (kind 1) or a self-playing program (kind 2): the player program with the
// recordings appended, cut into parts at the part limit. Every length a
// download record gives is checked against the record before it is used;
// a record that fails is skipped with a trace line.
#include "qel_backup.h"

#include "dl_common.h"
#include "qel_rec_channel.h"
#include "rec/db6e.h"
#include "vrk_ra_file.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum : uint16_t {
    kBeSelect = 0x0504,
    kBeDlStart = 0x0505,
    kBeDlEnd = 0x0506,
    kBeDlNext = 0x0507,
    kBePlayer = 0x050C,
};
constexpr uint32_t kDayRecord = 4 + 16 + 324;
constexpr uint32_t kFrame2Head = 32;
constexpr uint32_t kFrame5Head = 44;

uint32_t be32(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return ntohl(v);
}
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }

bool endsWithExe(const char *path)
{
    const size_t n = strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".exe") == 0;
}

struct Download {
    backup_record *s;
    int32_t range[4];
    uint32_t mask;
    int32_t second;
    char target[256];
    char player[256];
    char password[33];
    bool program = false;   // kind 2
    int64_t base = 0;       // player size P
    bool dayKnown = false;  // a type 1 record was seen
    bool dayWaiting = false;
    bool dayStarted = false;
    int year = 0, month = 0, day = 0, dateId = 0;
    int64_t frames = 0;
    uint32_t status = 0;
};

void setSize(backup_record *s, double size)
{
    vrk_thread_lock(s->head.worker);
    s->size = size;
    vrk_thread_unlock(s->head.worker);
}

void closeAvis(backup_record *s)
{
    for (qel_rec_channel &r : s->recorders)
        qel_rec_channel_close(&r);
}

void closeWriter(Download &d)
{
    backup_record *s = d.s;
    if (s->writer)
        db6e_close(s->writer);
    s->writer = nullptr;
}

void partName(const Download &d, int part, char out[300])
{
    const size_t n = strlen(d.target);
    snprintf(out, 300, "%.*s_%02d.exe", int(n >= 4 ? n - 4 : n), d.target, part);
}

// The title the program carries: the host, or with a password the Base64
// form the player reads it from (never traced).
void makeTitle(Download &d)
{
    backup_record *s = d.s;
    char host[256];
    dl_acp_to_utf8(host, s->head.connection->host);
    if (!d.password[0]) {
        snprintf(s->title, sizeof s->title, "%s", host);
        return;
    }
    uint8_t block[321] = {};
    snprintf(reinterpret_cast<char *>(block), sizeof block, "%s[password=]%s", host, d.password);
    char *text = dl_base64_321(block);
    snprintf(s->title, sizeof s->title, "%s", text ? text : "");
    free(text);
}

int openWriter(Download &d, const char *path)
{
    backup_record *s = d.s;
    s->writer = db6e_open(path, "", uint32_t(uint64_t(d.base) & 0xFFFFFFFFu), uint32_t(uint64_t(d.base) >> 32));
    if (!s->writer) {
        qel_set_reason(&s->head, kReasonBackupProgramFile);
        return -1;
    }
    vrk_ra *ra = s->head.connection;
    db6e_set_camera(ra->cameras, s->writer, s->dvr_text, s->title);
    for (int c = 0; c < ra->cameras && c < 32; ++c) {
        char name[256];
        dl_acp_to_utf8(name, ra->channels[c].name);
        db6e_set_channel_name(c, s->writer, name);
    }
    return 0;
}

int startDay(Download &d)
{
    backup_record *s = d.s;
    if (!s->writer)
        return 0;
    dmd6e_set_info(s->info, s->writer);
    return db6e_new_day(s->writer, d.year, d.month, d.day) < 0 ? -1 : 0;
}

// Kind 2: the player program at the front of the target; P its size.
int preparePlayer(Download &d)
{
    backup_record *s = d.s;
    d.base = 0;
    if (!endsWithExe(d.target))
        return 0;
    snprintf(s->player_copy, sizeof s->player_copy, "%s.tmp", d.target);
    if (d.player[0]) {
        dl_delete_file(d.target);
        if (dl_copy_file(d.player, d.target) != 0 || dl_copy_file(d.target, s->player_copy) != 0 ||
            dl_file_size(s->player_copy) <= 0) {
            qel_set_reason(&s->head, kReasonBackupProgramFile);
            return -1;
        }
        d.base = dl_file_size(s->player_copy);
        return 0;
    }
    const uint8_t *reply;
    uint32_t length;
    if (!backup_exchange(s, kBePlayer, nullptr, 0, &reply, &length))
        return -1;
    char path[256];
    dl_text_copy(path, sizeof path, reply, length);
    if (!path[0]) {
        qel_set_reason(&s->head, kReasonBackupNoPlayer);
        return 0;
    }
    dl_delete_file(d.target);
    const int64_t got = vrk_ra_fetch_file(s->head.connection, path, d.target, nullptr, nullptr);
    if (got <= 0 || dl_copy_file(d.target, s->player_copy) != 0) {
        if (got < 0)
            qel_copy_reason(&s->head);
        else
            qel_set_reason(&s->head, kReasonBackupProgramFile);
        return -1;
    }
    d.base = got;
    return 0;
}

int nextPart(Download &d)
{
    backup_record *s = d.s;
    closeWriter(d);
    s->part_number += 1;
    s->part_size = 0;
    char path[300];
    partName(d, s->part_number, path);
    if (d.base > 0) {
        dl_delete_file(path);
        if (dl_copy_file(s->player_copy, path) != 0) {
            qel_set_reason(&s->head, kReasonBackupProgramFile);
            return -1;
        }
    }
    if (openWriter(d, path) < 0)
        return -1;
    return d.dayStarted ? startDay(d) : 0;
}

void dayInfo(Download &d, const uint8_t *rec, uint32_t length)
{
    backup_record *s = d.s;
    d.year = int(be32(rec + 4));
    d.month = int(be32(rec + 8));
    d.day = int(be32(rec + 12));
    d.dateId = int(be32(rec + 16));
    for (int i = 0; i < 81; ++i)
        s->info[i] = be32(rec + 20 + 4 * i);
    if (int32_t(s->info[0]) <= 0)
        s->info[0] = 60;
    if (s->info[77] == 0)
        s->info[77] = 1;
    if (s->info[79] == 0)
        s->info[79] = 256;
    if (s->info[80] == 0)
        s->info[80] = 8000;
    d.dayKnown = true;
    d.dayWaiting = true;
    if (!d.program) {
        closeAvis(s);
        for (qel_rec_channel &r : s->recorders) {
            r.year = d.year;
            r.month = d.month;
            r.day = d.day;
        }
    }
}

// Before the first frame or event of a day: its date from the DVR's list
// and, for a program, a new day in the writer.
int beginDay(Download &d)
{
    backup_record *s = d.s;
    if (!d.dayWaiting)
        return 0;
    d.dayWaiting = false;
    for (int i = 0; i < s->date_count; ++i)
        if (s->dates[i].id == d.dateId) {
            d.year = s->dates[i].year;
            d.month = s->dates[i].month;
            d.day = s->dates[i].day;
            break;
        }
    d.dayStarted = true;
    return d.program ? startDay(d) : 0;
}

uint16_t widthOf(const backup_record *s, unsigned res) { return res <= 7 ? uint16_t(s->info[61 + res]) : 0; }
uint16_t heightOf(const backup_record *s, unsigned res) { return res <= 7 ? uint16_t(s->info[69 + res]) : 0; }
uint32_t rateWord(const backup_record *s, unsigned rate) { return s->info[rate < 60 ? 1 + rate : 1]; }

// The frame of a type 2 or 5 record as the writers take it; false when its
// lengths do not fit the record.
bool frameOf(const backup_record *s, const uint8_t *rec, uint32_t length, dmd6_frame_desc *f)
{
    *f = dmd6_frame_desc{};
    const uint32_t type = be32(rec);
    if (type == 2) {
        if (length < kFrame2Head)
            return false;
        const uint8_t *p = rec + 4;
        const uint32_t l = be32(p + 24);
        if (l > length - kFrame2Head)
            return false;
        f->camera = int8_t(p[0]);
        f->slot = int8_t(p[1]);
        f->stream = 0;
        f->key = p[2];
        f->width = widthOf(s, p[3]);
        f->height = heightOf(s, p[3]);
        f->rate = uint8_t(rateWord(s, p[4]) / 1000);
        f->kind = p[5];
        f->trailer = p[6];
        f->unused = uint8_t(s->info[0]);
        f->b12 = uint8_t(s->info[77]);
        f->b13 = uint8_t(s->info[78]);
        f->mask[0] = be32(p + 8);
        f->mask[1] = be32(p + 12);
        f->mask[2] = p[7];
        f->time = int32_t(be32(p + 16));
        f->length = int32_t(l);
        f->data = rec + length - l;
        return true;
    }
    if (length < kFrame5Head)
        return false;
    const uint8_t *p = rec + 4;
    const uint32_t l = be32(p + 36);
    if (l > length - kFrame5Head)
        return false;
    f->camera = int8_t(p[0]);
    f->slot = int8_t(p[1]);
    f->stream = p[2];
    f->key = p[3];
    f->width = be16(p + 4);
    f->height = be16(p + 6);
    f->rate = p[8];
    f->kind = p[9];
    f->trailer = p[10];
    f->unused = p[11];
    f->b12 = p[12];
    f->b13 = p[13];
    f->mask[0] = be32(p + 16);
    f->mask[1] = be32(p + 20);
    f->mask[2] = be32(p + 24);
    f->time = int32_t(be32(p + 28));
    f->length = int32_t(l);
    f->data = rec + length - l;
    return true;
}

int aviFrame(Download &d, const dmd6_frame_desc &f)
{
    backup_record *s = d.s;
    if (f.camera < 0 || f.camera > 31 || f.time < 0 || f.time > 86399)
        return 0;
    qel_rec_channel &r = s->recorders[int(f.camera)];
    const int fps = int(s->info[0]);
    if (f.slot == 60) {
        if (r.avi)
            qel_rec_channel_write_audio(&r, f.data, f.length, f.time);
        return 0;
    }
    if (f.slot < 0 || f.slot >= 60 || f.stream != 0)
        return 0;
    if (r.avi && (r.width != f.width || r.height != f.height || r.bytes_written >= double(g_backup_part_limit)))
        qel_rec_channel_close(&r);
    if (!r.avi) {
        if (!f.key)
            return 0;
        if (qel_backup_avi_name(f.time, s, &r, f.camera) != 0 ||
            qel_rec_channel_open(f.height, &r, r.path, int(s->info[77]), f.width, fps, s->info[79],
                                 int(s->info[80])) != 0) {
            dl_log("backup: camera %d: the AVI file cannot be opened", f.camera + 1);
            return 0;
        }
    }
    qel_rec_channel_write_video(&r, f.data, f.length, f.key, fps * f.time + f.slot);
    return 0;
}

// Types 3 and 6: 16-byte entries from network order into the writer.
void events(Download &d, const uint8_t *rec, uint32_t length, uint32_t type)
{
    backup_record *s = d.s;
    if (length < 8 || !s->writer)
        return;
    const uint32_t count = be32(rec + 4);
    if (count > (length - 8) / 16) {
        dl_log("backup: an event record of %u entries in %u bytes is skipped", count, length);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[16];
        memcpy(e, rec + 8 + 16 * i, 16);
        const uint32_t duration = be32(e + 4);
        memcpy(e + 4, &duration, 4);
        const uint64_t value = uint64_t(be32(e + 8)) << 32 | be32(e + 12);
        memcpy(e + 8, &value, 8);
        if (type == 3 && e[0] < 32) {
            const uint16_t w = widthOf(s, e[15]);
            memcpy(e + 8, &w, 2);
            memcpy(e + 10, &w, 2);
            e[12] = uint8_t(rateWord(s, e[12]));
        }
        dmd6_event entry;
        memcpy(&entry, e, sizeof entry);
        int out[2];
        db6e_add_frame(s->writer, &entry, out);
    }
}

// One download record; 1 when it ends the download, -1 on a failure.
int handleRecord(Download &d, const uint8_t *rec, uint32_t length)
{
    backup_record *s = d.s;
    if (length < 4)
        return 1;
    const uint32_t type = be32(rec);
    switch (type) {
    case 0:
        return 1;
    case 4:
        d.status = length >= 8 ? be32(rec + 4) : 0;
        return 1;
    case 1:
        if (length < kDayRecord) {
            dl_log("backup: a day record of %u bytes is skipped", length);
            return 0;
        }
        dayInfo(d, rec, length);
        return 0;
    case 2:
    case 5: {
        if (!d.dayKnown)
            return 0;
        dmd6_frame_desc f;
        if (!frameOf(s, rec, length, &f)) {
            dl_log("backup: a frame record of %u bytes is skipped", length);
            return 0;
        }
        if (beginDay(d) < 0)
            return -1;
        if (d.program) {
            if (s->writer)
                db6e_write_frame(&f, s->writer);
        } else {
            aviFrame(d, f);
        }
        ++d.frames;
        s->part_size += f.length;
        {
            vrk_thread_lock(s->head.worker);
            s->size += f.length;
            vrk_thread_unlock(s->head.worker);
        }
        if (d.frames % 20 == 0) {
            const int64_t done = int64_t(d.dateId - d.range[0]) * 86400 + f.time - d.range[1];
            if (done > 0)
                backup_report(s, QEL_EV_BACKUP_PROGRESS, done);
        }
        if (d.program && s->part_size >= double(g_backup_part_limit) && nextPart(d) < 0)
            return -1;
        return 0;
    }
    case 3:
    case 6:
        if (!d.dayKnown || !d.program)
            return 0;
        if (beginDay(d) < 0)
            return -1;
        events(d, rec, length, type);
        return 0;
    default:
        return 0;
    }
}

} // namespace

int qel_backup_avi_name(int second, backup_record *s, qel_rec_channel *rec, int channel)
{
    char folder[256];
    vrk_thread_lock(s->head.worker);
    snprintf(folder, sizeof folder, "%s", s->target[0] ? s->target : "");
    vrk_thread_unlock(s->head.worker);
    if (!folder[0])
        dl_home_dir(folder);
    return qel_rec_channel_name(folder, second, rec, channel);
}

int qel_backup_download_be(backup_record *s)
{
    Download d;
    d.s = s;
    vrk_thread_lock(s->head.worker);
    memcpy(d.range, s->range, sizeof d.range);
    d.mask = s->cam_mask;
    d.second = s->cam_word;
    snprintf(d.target, sizeof d.target, "%s", s->target);
    snprintf(d.player, sizeof d.player, "%s", s->player);
    snprintf(d.password, sizeof d.password, "%s", s->password);
    vrk_thread_unlock(s->head.worker);
    d.program = s->kind == kBackupKindProgram;
    if (s->kind == kBackupKindCopy)
        return 1;
    if (backup_check_range(s, d.range, d.mask) != 0) {
        backup_report(s, QEL_EV_BACKUP_START, -1);
        return 1;
    }
    if (!d.target[0]) {
        char home[256];
        dl_home_dir(home);
        if (d.program)
            snprintf(d.target, sizeof d.target, "%s/%08x.exe", home, unsigned(uintptr_t(s) & 0xFFFFFFFFu));
        else
            snprintf(d.target, sizeof d.target, "%s", home);
        vrk_thread_lock(s->head.worker);
        snprintf(s->target, sizeof s->target, "%s", d.target);
        vrk_thread_unlock(s->head.worker);
    }
    std::vector<uint8_t> body;
    auto put = [&](uint32_t v) {
        const uint32_t x = htonl(v);
        const auto *p = reinterpret_cast<const uint8_t *>(&x);
        body.insert(body.end(), p, p + 4);
    };
    put(~d.mask);
    for (int i = 0; i < 4; ++i)
        put(uint32_t(d.range[i]));
    put(uint32_t(d.second));
    const uint8_t *reply;
    uint32_t length;
    if (!backup_exchange(s, kBeSelect, body.data(), uint32_t(body.size()), &reply, &length))
        return -1;
    if (int32_t(vrk_ra_body_u32(reply, length, 0, true)) < 0) {
        qel_set_reason(&s->head, kReasonBackupRefused);
        return 0;
    }
    vrk_ra *ra = s->head.connection;
    snprintf(s->dvr_text, sizeof s->dvr_text, "%s", ra->product[0] ? ra->product : ra->model);
    s->player_copy[0] = 0;
    if (d.program) {
        if (preparePlayer(d) < 0)
            return -1;
    } else {
        dl_make_dir(d.target);
    }
    s->player_size = d.base;
    if (!backup_exchange(s, kBeDlStart, nullptr, 0, &reply, &length))
        return -1;
    const int64_t span = int64_t(d.range[2] - d.range[0]) * 86400 + d.range[3] - d.range[1];
    backup_report(s, QEL_EV_BACKUP_START, span);
    if (d.program) {
        makeTitle(d);
        if (openWriter(d, d.target) < 0) {
            if (s->player_copy[0])
                dl_delete_file(s->player_copy);
            return -1;
        }
    } else {
        for (int c = 0; c < 32; ++c) {
            s->recorders[c].channel = c;
            if (c < ra->cameras)
                dl_acp_to_utf8(s->recorders[c].name, ra->channels[c].name);
        }
    }
    setSize(s, 0);
    s->part_size = 0;
    s->part_number = 0;
    vrk_thread *t = s->head.worker;
    int failed = 0;
    while (backup_busy(s)) {
        vrk_msg m;
        if (vrk_thread_get(t, &m, 0) == 0 && m.op == kBackupOpStop)
            backup_set_busy(s, 0);
        if (!backup_exchange(s, kBeDlNext, nullptr, 0, &reply, &length)) {
            failed = 1;
            break;
        }
        const int r = handleRecord(d, reply, length);
        if (r < 0) {
            failed = 1;
            break;
        }
        if (r > 0)
            break;
    }
    closeWriter(d);
    if (s->player_copy[0])
        dl_delete_file(s->player_copy);
    closeAvis(s);
    if (failed)
        return -1;
    if (!backup_exchange(s, kBeDlEnd, nullptr, 0, &reply, &length))
        return -1;
    if (d.frames == 0) {
        qel_set_reason(&s->head, kReasonBackupNoData);
        if (d.program)
            dl_delete_file(d.target);
        else
            rmdir(d.target);
        backup_report(s, QEL_EV_BACKUP_END, -1);
    } else if (backup_busy(s)) {
        if (d.status)
            qel_set_reason(&s->head, kReasonBackupByDvr);
        backup_report(s, QEL_EV_BACKUP_END, d.status ? 1 : 0);
    } else {
        qel_set_reason(&s->head, kReasonBackupByUser);
        backup_report(s, QEL_EV_BACKUP_END, 1);
    }
    return 0;
}

int qel_backup_download_le(backup_record *s)
{
    // The 0x55AA records are not written yet: the range is checked and the
    // download refused as one without data.
    int32_t range[4];
    vrk_thread_lock(s->head.worker);
    memcpy(range, s->range, sizeof range);
    const uint32_t mask = s->cam_mask;
    vrk_thread_unlock(s->head.worker);
    if (backup_check_range(s, range, mask) != 0) {
        backup_report(s, QEL_EV_BACKUP_START, -1);
        return 1;
    }
    qel_set_reason(&s->head, kReasonNotSupported);
    backup_report(s, QEL_EV_BACKUP_END, -1);
    return 1;
}
