// Downloads of a backup session from a 0x5AA5 DVR: one AVI file per camera
// (kind 1) or a self-playing program (kind 2): the player program with the
// recordings appended, cut into parts at the part limit. Every length a
// download record gives is checked against the record before it is used;
// a record that fails is skipped with a trace line.
#include "qel_backup.h"

#include "dl_common.h"
#include "qel_rec_channel.h"
#include "rec/db6e.h"
#include "rec/dmde.h"
#include "vrk_codec.h"
#include "vrk_ra_file.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qelint {

namespace {

// The two DVR families take the same four requests under different numbers, and the session's be
// flag picks the set. The start is only sent, the next request returns one record per call, and
// the end is asked once the files are closed.
enum : uint16_t {
    kBeDlStart = 0x0505,
    kBeDlEnd = 0x0506,
    kBeDlNext = 0x0507,
    kBePlayer = 0x050C,
    kLeDlStart = 0x1135,
    kLeDlEnd = 0x1136,
    kLeDlNext = 0x1137,
    kLePlayer = 0x1140,
};
// These minimum lengths include the leading type word, except the picture header, which lies
// inside the frame's data.
constexpr uint32_t kLeDayRecord = 4 + 16;
constexpr uint32_t kLeFrameHead = 4 + 28;
constexpr uint32_t kLePictureHead = 64;
// The type word, four date words (year, month, day, date id) and 81 information words of 4 bytes:
// 344 bytes in all.
constexpr uint32_t kDayRecord = 4 + 16 + 324;
constexpr uint32_t kFrame2Head = 32;
constexpr uint32_t kFrame5Head = 44;

bool endsWithExe(const char *path)
{
    const size_t n = strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".exe") == 0;
}

// One download's own state. download() copies the settings out of the session record under the
// worker's lock, so the long transfer can read them without holding it while the exports may
// change them.
struct Download {
    backup_record *s;
    int32_t range[4];
    uint32_t mask;
    int32_t second;
    char target[256];
    char player[256];
    char password[33];
    bool program = false;   // kind 2
    // Offset at which the recordings begin behind the player program; 0 when the file carries no
    // player. It holds for every part, since each one starts with the same player copy.
    int64_t base = 0;       // player size P
    bool dayKnown = false;  // a type 1 record was seen
    // Set by a day record and cleared by beginDay() at the first frame or event, so a day without
    // either never gets an entry in the writer.
    bool dayWaiting = false;
    // Tells nextPart() that a day is open and has to be begun again in the new file.
    bool dayStarted = false;
    int year = 0, month = 0, day = 0, dateId = 0;
    int64_t frames = 0;
    uint32_t status = 0;
    bool be = true;
    dbe *le = nullptr;  // the db5 writer of a program from a 0x55AA DVR
    uint32_t word(const uint8_t *p) const { return be ? dl_be32(p) : dl_le32(p); }
};

void setSize(backup_record *s, double size)
{
    vrk_thread_lock(s->head.worker);
    s->size = size;
    vrk_thread_unlock(s->head.worker);
}

// Also called at each day record, which keeps an AVI file from running over two days.
void closeAvis(backup_record *s)
{
    for (qel_rec_channel &r : s->recorders)
        qel_rec_channel_close(&r);
}

// Clears both pointers, so a second call does nothing. That happens when nextPart() closed the old
// file and could not open the new one, and download() then cleans up.
void closeWriter(Download &d)
{
    backup_record *s = d.s;
    if (s->writer)
        db6e_close(s->writer);
    s->writer = nullptr;
    if (d.le)
        dbe_close(d.le);
    d.le = nullptr;
}

// For the target "a.exe", part 1 becomes "a_01.exe". The first file is part 0 and keeps the
// target's own name.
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
    // A host of 255 bytes, the 11 of the marker and a password of 32 make 298, so the text fits
    // the zero-filled block. Base64 turns 321 bytes into 428 characters, which fit the title's
    // 512.
    uint8_t block[321] = {};
    snprintf(reinterpret_cast<char *>(block), sizeof block, "%s[password=]%s", host, d.password);
    char *text = dl_base64_321(block);
    snprintf(s->title, sizeof s->title, "%s", text ? text : "");
    // The encoded text is the caller's to free; a null one has already become an empty title.
    free(text);
}

// Opens the db5 writer for a 0x55AA DVR or the db6 writer for a 0x5AA5 one, with the recordings
// starting at d.base. The title, the DVR text and the base must be set before the call, because
// they are handed over here.
int openWriter(Download &d, const char *path)
{
    backup_record *s = d.s;
    vrk_ra *ra = s->head.connection;
    if (!d.be) {
        d.le = dbe_open(path, d.base);
        if (!d.le) {
            qel_set_reason(&s->head, kReasonBackupProgramFile);
            return -1;
        }
        dbe_set_camera(d.le, s->title, ra->cameras > 16 ? 16 : ra->cameras);
        for (int c = 0; c < ra->cameras && c < 16; ++c) {
            char name[256];
            dl_acp_to_utf8(name, ra->channels[c].name);
            dbe_set_channel_name(d.le, name, c);
        }
        dbe_set_model(d.le, s->dvr_text);
        return 0;
    }
    // The 64-bit base goes in as its low and high 32-bit words.
    s->writer = db6e_open(path, "", uint32_t(uint64_t(d.base) & 0xFFFFFFFFu), uint32_t(uint64_t(d.base) >> 32));
    if (!s->writer) {
        qel_set_reason(&s->head, kReasonBackupProgramFile);
        return -1;
    }
    db6e_set_camera(ra->cameras, s->writer, s->dvr_text, s->title);
    for (int c = 0; c < ra->cameras && c < 32; ++c) {
        char name[256];
        dl_acp_to_utf8(name, ra->channels[c].name);
        db6e_set_channel_name(c, s->writer, name);
    }
    return 0;
}

// Begins the current day in whichever writer is open. Without a writer it succeeds and does
// nothing, so records can still be worked through.
int startDay(Download &d)
{
    backup_record *s = d.s;
    if (d.le)
        return dbe_new_day(d.le, d.year, d.month, d.day) < 0 ? -1 : 0;
    if (!s->writer)
        return 0;
    // The information words of the last day record are set before the day is begun; nextPart()
    // relies on this too, since a new writer knows nothing of them.
    dmd6e_set_info(s->info, s->writer);
    return db6e_new_day(s->writer, d.year, d.month, d.day) < 0 ? -1 : 0;
}

// Kind 2: the player program at the front of the target; P its size.
int preparePlayer(Download &d)
{
    // A target that is not an .exe gets recordings only and a base of 0. Otherwise the player
    // comes from the local file the user named (0x5AA5 only) or is fetched from the DVR under the
    // path it answers with.
    backup_record *s = d.s;
    d.base = 0;
    if (!endsWithExe(d.target))
        return 0;
    // A second copy of the bare player is kept beside the target, because recordings are soon
    // appended to the target itself and later parts need the player without them. download()
    // deletes it at the end.
    snprintf(s->player_copy, sizeof s->player_copy, "%s.tmp", d.target);
    if (d.player[0] && d.be) {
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
    if (!backup_exchange(s, d.be ? kBePlayer : kLePlayer, nullptr, 0, &reply, &length))
        return -1;
    char path[256];
    dl_text_copy(path, sizeof path, reply, length);
    // An empty path means the DVR offers no player. A 0x5AA5 download goes on with recordings
    // alone, a 0x55AA one fails. Clearing the copy's name keeps later steps from touching a file
    // that was not made.
    if (!path[0]) {
        qel_set_reason(&s->head, kReasonBackupNoPlayer);
        s->player_copy[0] = 0;
        return d.be ? 0 : -1;
    }
    dl_delete_file(d.target);
    const int64_t got = vrk_ra_fetch_file(s->head.connection, path, d.target, nullptr, nullptr);
    if (got <= 0 || dl_copy_file(d.target, s->player_copy) != 0) {
        // A negative count is a failure of the connection, whose reason is passed on; an empty
        // file or a failed copy is reported as a program file error.
        if (got < 0)
            qel_copy_reason(&s->head);
        else
            qel_set_reason(&s->head, kReasonBackupProgramFile);
        return -1;
    }
    d.base = got;
    return 0;
}

// Closes the full file and opens the next one, with the player in front if there is one. The new
// writer is empty, so a day already begun is begun again in it; otherwise the frames that follow
// would have no day.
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

// Takes the date and the information words of a day record, whose length the caller has checked.
// The tables filled here are what later frames are decoded with, so handleRecord() drops frames
// that come before the first day record.
void dayInfo(Download &d, const uint8_t *rec, uint32_t length)
{
    backup_record *s = d.s;
    d.year = int(d.word(rec + 4));
    d.month = int(d.word(rec + 8));
    d.day = int(d.word(rec + 12));
    d.dateId = int(d.word(rec + 16));
    for (int i = 0; d.be && i < 81; ++i)
        s->info[i] = dl_be32(rec + 20 + 4 * i);
    if (!d.be) {
        // The recording information of these DVRs is fixed.
        memset(s->info, 0, sizeof s->info);
        s->info[77] = 1;
        s->info[79] = kRecAudioG726;
        s->info[80] = 8000;
    }
    // This word is the frame rate aviFrame() numbers pictures with; at zero, every second of the
    // day would get the same frame numbers.
    if (d.be && int32_t(s->info[0]) <= 0)
        s->info[0] = 60;
    if (s->info[77] == 0)
        s->info[77] = 1;
    if (d.be && s->info[79] == 0)
        s->info[79] = 256;
    // A rate past what a DVR records would have the recorder pad each second
    // of sound with that many samples.
    if (s->info[80] == 0 || s->info[80] > 48000)
        s->info[80] = 8000;
    d.dayKnown = true;
    d.dayWaiting = true;
    if (!d.program) {
        // The open files are closed before the recorders take the new date, and each camera's next
        // key frame opens a file for the new day.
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
    // Only the first frame or event after a day record gets past this; the later ones find the day
    // already begun.
    if (!d.dayWaiting)
        return 0;
    d.dayWaiting = false;
    // The list is searched by date id. If the id is not listed, the date from the day record
    // itself stays.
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

// The day's information words hold eight widths from 61 and eight heights from 69. Code 2, for
// example, reads words 63 and 71; a code above 7 gives 0.
uint16_t widthOf(const backup_record *s, unsigned res) { return res <= 7 ? uint16_t(s->info[61 + res]) : 0; }
uint16_t heightOf(const backup_record *s, unsigned res) { return res <= 7 ? uint16_t(s->info[69 + res]) : 0; }
// Rate codes 0 to 59 read words 1 to 60; a higher code falls back to the first rate instead of
// reading into the widths.
uint32_t rateWord(const backup_record *s, unsigned rate) { return s->info[rate < 60 ? 1 + rate : 1]; }

// The frame of a type 2 or 5 record as the writers take it; false when its
// lengths do not fit the record.
bool frameOf(const backup_record *s, const uint8_t *rec, uint32_t length, dmd6_frame_desc *f)
{
    *f = dmd6_frame_desc{};
    // Type 2 gives codes that are looked up in the day's tables, while type 5 carries width,
    // height and rate itself. Whatever is not type 2 is read as type 5, so the caller must pass
    // only these two.
    const uint32_t type = dl_be32(rec);
    if (type == 2) {
        if (length < kFrame2Head)
            return false;
        const uint8_t *p = rec + 4;
        const uint32_t l = dl_be32(p + 24);
        // The writers store the trailer after the data: both end the record.
        if (uint64_t(l) + p[6] > length - kFrame2Head)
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
        f->mask[0] = dl_be32(p + 8);
        f->mask[1] = dl_be32(p + 12);
        f->mask[2] = p[7];
        f->time = int32_t(dl_be32(p + 16));
        f->length = int32_t(l);
        // The data is located from the record's end. With 1032 bytes, a length of 990 and a
        // trailer of 10, it starts at 1032 - 990 - 10 = 32, right behind the header; shorter data
        // would leave a gap there.
        f->data = rec + length - l - p[6];
        return true;
    }
    if (length < kFrame5Head)
        return false;
    const uint8_t *p = rec + 4;
    const uint32_t l = dl_be32(p + 36);
    if (uint64_t(l) + p[10] > length - kFrame5Head)
        return false;
    f->camera = int8_t(p[0]);
    f->slot = int8_t(p[1]);
    f->stream = p[2];
    f->key = p[3];
    f->width = dl_be16(p + 4);
    f->height = dl_be16(p + 6);
    f->rate = p[8];
    f->kind = p[9];
    f->trailer = p[10];
    f->unused = p[11];
    f->b12 = p[12];
    f->b13 = p[13];
    f->mask[0] = dl_be32(p + 16);
    f->mask[1] = dl_be32(p + 20);
    f->mask[2] = dl_be32(p + 24);
    f->time = int32_t(dl_be32(p + 28));
    f->length = int32_t(l);
    f->data = rec + length - l - p[10];
    return true;
}

// A 0x55AA frame record: its 28 bytes and the data after them; false when
// the lengths do not fit the record.
bool leFrameOf(const uint8_t *rec, uint32_t length, dmde_frame_desc *f)
{
    *f = dmde_frame_desc{};
    if (length < kLeFrameHead)
        return false;
    const uint8_t *p = rec + 4;
    const uint32_t l = dl_le32(p + 24);
    // Here the data follows the header directly, so bytes left over at the record's end are
    // ignored.
    if (l > length - kLeFrameHead)
        return false;
    f->camera = p[0];
    f->slot = int8_t(p[1]);
    // The record's own key flag (byte 3 is its video standard).
    f->b2 = p[2];
    f->key = p[2];
    f->b4 = p[4];
    f->format_high = p[5];
    f->format_low = p[6];
    f->b7 = p[7];
    f->mask1 = dl_le32(p + 8);
    f->mask2 = dl_le32(p + 12);
    f->time = int32_t(dl_le32(p + 16));
    f->data = p + 28;
    f->length = int32_t(l);
    return true;
}

int aviFrame(Download &d, const dmd6_frame_desc &f);

// The picture length of the 64-byte frame header within the frame's data.
bool lePictureFits(const dmde_frame_desc &f)
{
    if (f.length < int32_t(kLePictureHead))
        return false;
    const uint8_t *h = f.data;
    // The length is 20 bits, low byte first, and the upper half of the third byte is masked off.
    // Bytes 10 27 31 (hex) give 0x12710, or 75536, so the frame's data must hold at least 75600
    // bytes.
    const uint32_t picture = uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2] & 0x0F) << 16;
    return picture <= uint32_t(f.length) - kLePictureHead;
}

// Kind 1 from a 0x55AA DVR: the picture after its 64-byte header, a key
// frame with the stored stream header of its code in front.
void leAviFrame(Download &d, const uint8_t *rec, const dmde_frame_desc &f)
{
    // Rewrites the frame in the 0x5AA5 form so that aviFrame() can serve both families. The stream
    // number stays 0 from the initialisation, which aviFrame() requires of a picture.
    backup_record *s = d.s;
    const uint8_t *p = rec + 4;
    const bool ntsc = p[3] != 0;
    const uint8_t size = p[4];
    // The day records of these DVRs carry no frame rate, so it is set from each frame's video
    // standard before aviFrame() reads it.
    s->info[0] = ntsc ? 30 : 25;
    dmd6_frame_desc v{};
    v.camera = int8_t(f.camera);
    // Slot 30 marks sound in these records, slot 60 in the form aviFrame() expects.
    v.slot = f.slot == 30 ? 60 : f.slot;
    v.key = p[2];
    // Size 0 is 360 wide with half the lines, 1 is 720 with half the lines, and 2 or more is the
    // full picture: 720 by 480 for NTSC, else 720 by 576.
    v.width = size ? 720 : 360;
    v.height = size > 1 ? (ntsc ? 480 : 576) : (ntsc ? 240 : 288);
    v.time = f.time;
    if (f.slot == 30) {
        v.data = f.data;
        v.length = f.length;
        aviFrame(d, v);
        return;
    }
    if (f.slot < 0 || f.slot >= 30)
        return;
    if (f.length < int32_t(kLePictureHead)) {
        dl_log("backup: a picture of %d bytes without its header is skipped", f.length);
        return;
    }
    const uint8_t *h = f.data;
    const uint32_t picture = uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2] & 0x0F) << 16;
    if (picture > uint32_t(f.length) - kLePictureHead) {
        dl_log("backup: a picture of %u bytes in %d is skipped", picture, f.length);
        return;
    }
    // This buffer owns the joined stream header and picture. The frame description only points
    // into it, so it has to live until aviFrame() returns.
    std::vector<uint8_t> data;
    const uint8_t *header = nullptr;
    int headerLength = 0;
    // If no header is stored for the code, the key frame is written without one rather than
    // dropped.
    if (v.key && vrk_codec_get_header(h[4], h[5], &header, &headerLength) == 0)
        data.assign(header, header + headerLength);
    data.insert(data.end(), h + kLePictureHead, h + kLePictureHead + picture);
    v.data = data.data();
    v.length = int32_t(data.size());
    aviFrame(d, v);
}

int aviFrame(Download &d, const dmd6_frame_desc &f)
{
    backup_record *s = d.s;
    // The camera indexes the 32 recorders and the time must lie within one day; anything else is
    // passed over without ending the download.
    if (f.camera < 0 || f.camera > 31 || f.time < 0 || f.time > 86399)
        return 0;
    qel_rec_channel &r = s->recorders[int(f.camera)];
    const int fps = int(s->info[0]);
    if (f.slot == 60) {
        // Sound never opens a file: until the camera's first key frame has done so, it is dropped.
        if (r.avi)
            qel_rec_channel_write_audio(&r, f.data, f.length, f.time);
        return 0;
    }
    if (f.slot < 0 || f.slot >= 60 || f.stream != 0)
        return 0;
    // A file holds one picture size and is closed once it has reached the limit. The new one can
    // only begin with a key frame, so frames before the next key frame are left out.
    if (r.avi && (r.width != f.width || r.height != f.height || r.bytes_written >= double(g_backup_part_limit)))
        qel_rec_channel_close(&r);
    if (!r.avi) {
        if (!f.key)
            return 0;
        if (qel_backup_avi_name(f.time, s, &r, f.camera) != 0 ||
            qel_rec_channel_open(f.height, &r, r.path, int(s->info[77]), f.width, fps, s->info[79],
                                 int(s->info[80])) != 0) {
            // The download goes on for the other cameras, and this one tries again at its next key
            // frame.
            dl_log("backup: camera %d: the AVI file cannot be opened", f.camera + 1);
            return 0;
        }
    }
    // Frames are numbered from midnight: at 30 frames a second, slot 5 of 01:00:00 is 30 * 3600 +
    // 5 = 108005.
    qel_rec_channel_write_video(&r, f.data, f.length, f.key, fps * f.time + f.slot);
    return 0;
}

// Types 3 and 6: 16-byte entries from network order into the writer.
void events(Download &d, const uint8_t *rec, uint32_t length, uint32_t type)
{
    backup_record *s = d.s;
    if (length < 8 || !(s->writer || d.le))
        return;
    const uint32_t count = d.word(rec + 4);
    // Dividing the room instead of multiplying the count avoids an overflow with a huge count. A
    // record of 40 bytes has room for (40 - 8) / 16 = 2 entries.
    if (count > (length - 8) / 16) {
        dl_log("backup: an event record of %u entries in %u bytes is skipped", count, length);
        return;
    }
    // Entries from a 0x55AA DVR are handed over as they came, and only those of type 3; its type 6
    // records add nothing.
    for (uint32_t i = 0; d.le && type == 3 && i < count; ++i) {
        dmd6_event entry;
        memcpy(&entry, rec + 8 + 16 * i, sizeof entry);
        dbe_add_event(d.le, &entry);
    }
    for (uint32_t i = 0; !d.le && i < count; ++i) {
        uint8_t e[16];
        memcpy(e, rec + 8 + 16 * i, 16);
        const uint32_t duration = dl_be32(e + 4);
        memcpy(e + 4, &duration, 4);
        // The last eight bytes are turned round as one value. On a little-endian host the byte
        // that arrived at offset 8 is then found at 15, and the one from 11 at 12, which is where
        // the codes are read below.
        const uint64_t value = uint64_t(dl_be32(e + 8)) << 32 | dl_be32(e + 12);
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
    // Dispatches one record for both families. Damaged or unknown records return 0 so that one of
    // them does not end the download, while a record too short for a type counts as the end.
    backup_record *s = d.s;
    if (length < 4)
        return 1;
    const uint32_t type = d.word(rec);
    if (!d.be && type == 5)
        return 0;
    switch (type) {
    case 0:
        return 1;
    case 4:
        // Kept for the final report: a status other than 0 makes download() name the DVR as the
        // one that ended it.
        d.status = length >= 8 ? d.word(rec + 4) : 0;
        return 1;
    case 1:
        if (length < (d.be ? kDayRecord : kLeDayRecord)) {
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
        dmde_frame_desc lf;
        if (d.be ? !frameOf(s, rec, length, &f) : !leFrameOf(rec, length, &lf)) {
            dl_log("backup: a frame record of %u bytes is skipped", length);
            return 0;
        }
        if (!d.be) {
            // Tested before beginDay(), so that an unusable picture neither begins a day nor
            // counts as a frame.
            if (lf.slot >= 0 && lf.slot < 30 && !lePictureFits(lf)) {
                dl_log("backup: a picture longer than its frame record is skipped");
                return 0;
            }
            // For a 0x55AA frame this description only carries the time and length needed by the
            // counters below; the frame itself is written from the other one.
            f = dmd6_frame_desc{};
            f.time = lf.time;
            f.length = lf.length;
        }
        if (beginDay(d) < 0)
            return -1;
        if (d.program) {
            if (s->writer)
                db6e_write_frame(&f, s->writer);
            else if (d.le)
                dbe_write_frame(d.le, &lf);
        } else if (d.be) {
            aviFrame(d, f);
        } else {
            leAviFrame(d, rec, lf);
        }
        ++d.frames;
        // Counts frame data only, without the player or what the writer adds, so a part's file is
        // larger than this.
        s->part_size += f.length;
        {
            vrk_thread_lock(s->head.worker);
            s->size += f.length;
            vrk_thread_unlock(s->head.worker);
        }
        if (d.frames % 20 == 0) {
            // Seconds since the start of the range, on the scale of the span reported at the
            // start. With a range from day id 7 at 36000, a frame of day id 8 at 3600 gives 86400
            // + 3600 - 36000 = 54000.
            const int64_t done = int64_t(d.dateId - d.range[0]) * 86400 + f.time - d.range[1];
            if (done > 0)
                backup_report(s, QEL_EV_BACKUP_PROGRESS, done);
        }
        // Tested after the frame is written, so a part may pass the limit by up to one frame.
        if (d.program && s->part_size >= double(g_backup_part_limit) && nextPart(d) < 0)
            return -1;
        return 0;
    }
    case 3:
    case 6:
        // AVI files have no place for events. In a program an event can be the first thing of a
        // day, and so begins it as a frame does.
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
    // The target is copied out under the lock, which is released before the naming looks at the
    // folder.
    vrk_thread_lock(s->head.worker);
    snprintf(folder, sizeof folder, "%s", s->target[0] ? s->target : "");
    vrk_thread_unlock(s->head.worker);
    if (!folder[0])
        dl_home_dir(folder);
    return qel_rec_channel_name(folder, second, rec, channel);
}

namespace {

// Runs a whole download. It returns 1 when the session's kind or range rules it out before
// anything is asked of the DVR, -1 when a needed step fails, and 0 when the DVR refused or the
// download came to a reported end.
int download(backup_record *s, bool be)
{
    Download d;
    d.s = s;
    d.be = be;
    vrk_thread_lock(s->head.worker);
    memcpy(d.range, s->range, sizeof d.range);
    d.mask = s->cam_mask;
    d.second = s->cam_word;
    snprintf(d.target, sizeof d.target, "%s", s->target);
    snprintf(d.player, sizeof d.player, "%s", s->player);
    snprintf(d.password, sizeof d.password, "%s", s->password);
    vrk_thread_unlock(s->head.worker);
    d.program = s->kind == kBackupKindProgram;
    // A copy session on a 0x55AA DVR writes no file.
    if (s->kind == kBackupKindCopy)
        return 1;
    if (backup_check_range(s, d.range, d.mask) != 0) {
        backup_report(s, QEL_EV_BACKUP_START, -1);
        return 1;
    }
    if (!d.target[0]) {
        char home[256];
        dl_home_dir(home);
        // The default program name comes from the record's address, so that sessions open at the
        // same time normally get different files.
        if (d.program)
            snprintf(d.target, sizeof d.target, "%s/%08x.exe", home, unsigned(uintptr_t(s) & 0xFFFFFFFFu));
        else
            snprintf(d.target, sizeof d.target, "%s", home);
        // Written back because qel_backup_avi_name() reads the target from the session record, not
        // from this copy.
        vrk_thread_lock(s->head.worker);
        snprintf(s->target, sizeof s->target, "%s", d.target);
        vrk_thread_unlock(s->head.worker);
    }
    const uint8_t *reply;
    uint32_t length;
    if (!backup_select(s, be, d.mask, d.range, d.second, &reply, &length))
        return -1;
    if (int32_t(vrk_ra_body_u32(reply, length, 0, be)) < 0) {
        qel_set_reason(&s->head, kReasonBackupRefused);
        return 0;
    }
    vrk_ra *ra = s->head.connection;
    snprintf(s->dvr_text, sizeof s->dvr_text, "%s", ra->product[0] ? ra->product : ra->model);
    // Cleared first, so the clean-up below cannot delete a copy named by an earlier download of
    // this session.
    s->player_copy[0] = 0;
    if (d.program) {
        if (preparePlayer(d) < 0)
            return -1;
    } else {
        dl_make_dir(d.target);
    }
    s->player_size = d.base;
    // The start has no answer of its own: the pieces follow on request.
    if (!backup_send(s, be ? kBeDlStart : kLeDlStart, nullptr, 0))
        return -1;
    const int64_t span = int64_t(d.range[2] - d.range[0]) * 86400 + d.range[3] - d.range[1];
    backup_report(s, QEL_EV_BACKUP_START, span);
    if (d.program) {
        // The title has to exist before the writer is opened, since openWriter() stores it in the
        // file.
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
    // A disconnect (the worker's stop flag) ends it like a stop.
    while (backup_busy(s) && !t->stop) {
        vrk_msg m;
        // A stop request only clears the busy flag: this turn still fetches and handles its
        // record, and the loop ends at the next test.
        if (vrk_thread_get(t, &m, 0) == 0 && m.op == kBackupOpStop)
            backup_set_busy(s, 0);
        if (!backup_exchange(s, be ? kBeDlNext : kLeDlNext, nullptr, 0, &reply, &length)) {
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
    // Everything is closed before the outcome is looked at, so what has arrived so far is
    // completed on a failure or a stop as well.
    closeWriter(d);
    if (s->player_copy[0])
        dl_delete_file(s->player_copy);
    closeAvis(s);
    // After a failure the DVR is not asked to end the download, and no end event is reported from
    // here.
    if (failed)
        return -1;
    if (!backup_exchange(s, be ? kBeDlEnd : kLeDlEnd, nullptr, 0, &reply, &length))
        return -1;
    // Tested before the stop, so a download stopped before its first frame also ends as one
    // without data. The empty program is deleted; rmdir removes the folder only if nothing is in
    // it.
    if (d.frames == 0) {
        qel_set_reason(&s->head, kReasonBackupNoData);
        if (d.program)
            dl_delete_file(d.target);
        else
            rmdir(d.target);
        backup_report(s, QEL_EV_BACKUP_END, -1);
    } else if (backup_busy(s) && !t->stop) {
        if (d.status)
            qel_set_reason(&s->head, kReasonBackupByDvr);
        backup_report(s, QEL_EV_BACKUP_END, d.status ? 1 : 0);
    } else {
        qel_set_reason(&s->head, kReasonBackupByUser);
        backup_report(s, QEL_EV_BACKUP_END, 1);
    }
    return 0;
}

} // namespace

struct backup_feed {
    Download d;
};

backup_feed *backup_feed_open(backup_record *s, bool be, const char *target)
{
    auto *f = new backup_feed;
    Download &d = f->d;
    d.s = s;
    d.be = be;
    d.program = s->kind == kBackupKindProgram;
    snprintf(d.target, sizeof d.target, "%s", target);
    snprintf(s->target, sizeof s->target, "%s", target);
    s->player_copy[0] = 0;
    if (d.program) {
        makeTitle(d);
        openWriter(d, d.target);
    }
    return f;
}

int backup_feed_record(backup_feed *f, const uint8_t *rec, uint32_t length)
{
    return handleRecord(f->d, rec, length);
}

// Closes the files the records opened and frees the feed; the session record belongs to the caller
// and is not freed.
void backup_feed_close(backup_feed *f)
{
    closeWriter(f->d);
    closeAvis(f->d.s);
    delete f;
}

int qel_backup_download_be(backup_record *s) { return download(s, true); }

int qel_backup_download_le(backup_record *s) { return download(s, false); }

} // namespace qelint
