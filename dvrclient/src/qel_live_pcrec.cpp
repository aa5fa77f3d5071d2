// Recording the live stream on the PC: one AVI file per camera through the
// channel recorders, or a copy of the DVR's player program with the
// recording appended through the day-index writer. Everything here runs on
// the main worker, where the frames are received.
#include "qel_live.h"

#include "dl_common.h"
#include "rec/db6e.h"
#include "vrk_ra.h"
#include "vrk_ra_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace qelint {

// Both kinds of recording use this limit: a program part compares its own byte count with it, a
// camera's AVI its recorder's count. It is a double because 4e9 does not fit a signed 32-bit int.
double g_live_pc_split_bytes = 4e9;

namespace {

constexpr double kProgressStep = 500000.0;
// Longest text kept, in bytes. qel_live_rec_text adds a terminating zero after it, so the text
// buffer needs room for 2001.
constexpr int kHeldText = 2000;

void report(qel_live_record *s, int event, int64_t value) { qel_report(&s->head, s->rt, event, value); }

void reason(qel_live_record *s, int code, const char *text = nullptr)
{
    if (text)
        qel_set_reason_text(&s->head, code, text, strlen(text));
    else
        qel_set_reason(&s->head, code);
}

// The date is one decimal number, year * 10000 + month * 100 + day: 20240315 gives 2024, 3 and 15.
void dateParts(const qel_live_state &st, int *year, int *month, int *day)
{
    int32_t date = st.current_date;
    if (date <= 0) {
        // No status has told the DVR's date yet: the PC's.
        const time_t now = time(nullptr);
        tm t{};
        localtime_r(&now, &t);
        date = (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
    }
    *year = date / 10000;
    *month = date / 100 % 100;
    *day = date % 100;
}

// Goes through dateParts so that the PC's date, used while the DVR's is unknown, has the same form
// and can be compared with day_date.
int32_t currentDate(const qel_live_state &st)
{
    int y, m, d;
    dateParts(st, &y, &m, &d);
    return y * 10000 + m * 100 + d;
}

// The stream description and the frame period, from what the DVR reported.
void describe(qel_live_record *s)
{
    qel_live_state &st = s->st;
    qel_live_pc &pc = st.pc;
    memset(pc.info, 0, sizeof pc.info);
    const vrk_ra *ra = s->head.connection;
    // A big-endian DVR supplies its own rate table, video kind and sound format; for the others
    // fixed values are filled in below.
    if (ra->big_endian) {
        int32_t largest = 0;
        for (int i = 0; i < 60; ++i) {
            pc.info[1 + i] = uint32_t(st.fps_table[i]);
            largest = std::max(largest, st.fps_table[i]);
        }
        // Table entries are thousandths of a frame per second, so a largest entry of 30000 gives
        // 30. A table with nothing from 1000 up falls back to 60.
        const int32_t most = largest / 1000;
        pc.info[0] = uint32_t(most <= 0 ? 60 : most);
        const int32_t kind = st.video_kind;
        pc.info[77] = (kind == 1 || kind == 2 || kind == 4) ? uint32_t(kind) : 0;
        pc.info[78] = uint32_t(st.skip_permission);
        const uint32_t flags = st.audio_flags;
        // At most one flag survives, tested from the top bit down; the second one is passed on as
        // a different bit, 0x08000000.
        pc.info[79] = (flags & 0x80000000u) ? 0x80000000u : (flags & 0x40000000u) ? 0x08000000u : (flags & 0x20000000u);
        const int32_t rate = st.audio_rate;
        if (rate != 0 && !qel_rec_rate_ok(rate))
            dl_log("live record: a sound rate of %d Hz is refused; recorded without sound", rate);
        // A rate of 0 means no sound: qel_live_record_start then allocates no sound buffer and
        // qel_live_rec_audio gathers nothing.
        pc.info[80] = qel_rec_rate_ok(rate) ? uint32_t(rate) : 0;
    } else {
        const uint32_t most = ra->ntsc ? 30 : 25;
        pc.info[0] = most;
        // Index i stands for i + 1 frames per second, so index 14 holds 15000. Entries from the
        // highest rate on stay 0 from the memset.
        for (uint32_t i = 0; i < 60 && i < most; ++i)
            pc.info[1 + i] = (i + 1) * 1000;
        pc.info[77] = 1;
        pc.info[78] = 0;
        pc.info[79] = 0x20000000u;
        pc.info[80] = 8000;
    }
    // Microseconds per frame, rounded down: 33333 at 30 frames, 40000 at 25. With a period of 0,
    // qel_live_rec_video drops every frame.
    pc.frame_period_us = pc.info[0] ? int32_t(1000000 / pc.info[0]) : 0;
}

// Needed after each openWriter, since every part is a file of its own and carries the DVR's and
// the cameras' names again. The model stands in for an empty product name.
void writerInfo(qel_live_record *s)
{
    const vrk_ra *ra = s->head.connection;
    qel_live_pc &pc = s->st.pc;
    char name[256], address[256];
    dl_acp_to_utf8(name, ra->product[0] ? ra->product : ra->model);
    dl_acp_to_utf8(address, ra->host);
    db6e_set_camera(qel_live_cameras(s), pc.writer, name, address);
    for (int c = 0; c < qel_live_cameras(s); ++c) {
        char utf8[256];
        dl_acp_to_utf8(utf8, ra->channels[c].name);
        db6e_set_channel_name(c, pc.writer, utf8);
    }
}

// The base is the size of the player program at the front of the file, where the recording begins.
// It is handed over as its low and high 32 bits.
db6e *openWriter(const char *path, int64_t base)
{
    return db6e_open(path, "", uint32_t(uint64_t(base) & 0xFFFFFFFFu), uint32_t(uint64_t(base) >> 32));
}

// The stream description is set before the day is opened. If opening fails, day_index stays
// negative and dayReady tries again at the next write.
bool newDay(qel_live_record *s)
{
    qel_live_pc &pc = s->st.pc;
    int y, m, d;
    dateParts(s->st, &y, &m, &d);
    dmd6e_set_info(pc.info, pc.writer);
    pc.day_index = db6e_new_day(pc.writer, y, m, d);
    pc.day_date = y * 10000 + m * 100 + d;
    return pc.day_index >= 0;
}

// file_bytes counts the current part and restarts at a split; pc_bytes runs on over the whole
// recording. Its load and store are two separate steps, so only one thread may add.
void addBytes(qel_live_record *s, double n)
{
    qel_live_pc &pc = s->st.pc;
    pc.file_bytes += n;
    s->st.pc_bytes = s->st.pc_bytes.load() + n;
}

// Reports once at least 500000 bytes have come in since the last report, not for every frame. The
// event's value is 0; the count itself is in pc_bytes.
void progress(qel_live_record *s)
{
    qel_live_pc &pc = s->st.pc;
    const double total = s->st.pc_bytes;
    if (total - pc.last_progress >= kProgressStep) {
        report(s, QEL_EV_LIVE_PC_BYTES, 0);
        pc.last_progress = total;
    }
}

// The program goes on in its next part once the current one is full.
void splitIfFull(qel_live_record *s)
{
    qel_live_pc &pc = s->st.pc;
    // Only the program form is split here. An AVI is closed by qel_live_rec_video, for each camera
    // separately.
    if (pc.kind != 2 || pc.file_bytes < g_live_pc_split_bytes)
        return;
    if (pc.writer)
        db6e_close(pc.writer);
    pc.writer = nullptr;
    // The day index belonged to the closed writer. Resetting it makes dayReady open a day in the
    // new part should newDay below fail.
    pc.day_index = -1;
    ++pc.split;
    pc.file_bytes = 0.0;
    qel_live_split_name(s->st.target_path, pc.split, pc.current_target, sizeof pc.current_target);
    // Parts are made from the temporary copy of the bare player, because the current target
    // already has a recording appended. That is why the copy is kept until the recording stops.
    if (dl_copy_file(pc.temporary, pc.current_target) != 0) {
        dl_log("live record: part %s cannot be made", pc.current_target);
        return;
    }
    pc.writer = openWriter(pc.current_target, pc.player_size);
    if (!pc.writer) {
        dl_log("live record: part %s cannot be opened", pc.current_target);
        return;
    }
    writerInfo(s);
    newDay(s);
}

// Takes seconds since midnight: 3661 becomes 01:01:01. The first call fixes pc_first, each call
// moves pc_last, and both change under pc_lock.
void stamp(qel_live_record *s, int32_t seconds)
{
    qel_live_state &st = s->st;
    int y, m, d;
    dateParts(st, &y, &m, &d);
    const qel_time_stamp t{y, m, d, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, 0};
    std::lock_guard<std::mutex> lock(st.pc_lock);
    st.pc_last = t;
    if (!st.pc.first_set) {
        st.pc.first_set = 1;
        st.pc_first = t;
    }
}

bool dayReady(qel_live_record *s)
{
    qel_live_pc &pc = s->st.pc;
    if (!pc.writer)
        return false;
    // Midnight is handled here: once the date differs from the open day's, the next write starts a
    // new day in the same file.
    if (pc.day_index < 0 || pc.day_date != currentDate(s->st))
        newDay(s);
    return pc.day_index >= 0;
}

// Writes the gathered second as one block and leaves the buffer as it is; the caller must reset
// audio_fill, or the same sound would be written again.
void writeAudioSecond(qel_live_record *s)
{
    qel_live_pc &pc = s->st.pc;
    if (pc.audio_fill <= 0 || pc.audio_second < 0)
        return;
    if (pc.kind == 2) {
        if (!dayReady(s))
            return;
        dmd6_frame_desc f{};
        f.camera = int8_t(pc.audio_channel);
        // Slot 60 lies just past the picture places 0 to 59 of a second; the held text takes 61.
        f.slot = 60;
        f.time = pc.audio_second;
        f.data = pc.audio;
        f.length = pc.audio_fill;
        db6e_write_frame(&f, pc.writer);
    } else {
        // Sound never opens an AVI. Until a key frame of the same channel has opened the file, its
        // sound is dropped.
        qel_rec_channel &r = pc.recorders[pc.audio_channel];
        // Sound of a time the file does not hold (the DVR's clock jumped)
        // would be preceded by a filler for the whole gap.
        if (!r.avi || qel_rec_channel_jumps(&r, int(std::min<int64_t>(int64_t(pc.audio_second) * r.fps, INT32_MAX))))
            return;
        qel_rec_channel_write_audio(&r, pc.audio, pc.audio_fill, pc.audio_second);
    }
    addBytes(s, pc.audio_fill);
}

// The held text, written once for each of `count` seconds from its time.
void writeHeldText(qel_live_record *s, int count)
{
    qel_live_pc &pc = s->st.pc;
    if (pc.kind != 2 || pc.text_second < 0 || !dayReady(s))
        return;
    int64_t first = -1;
    for (int i = 0; i < count; ++i) {
        dmd6_frame_desc f{};
        f.camera = int8_t(pc.text_camera);
        f.slot = 61;
        // Wraps at midnight: a text from second 86399 written for 3 seconds gets the times 86399,
        // 0 and 1.
        f.time = (pc.text_second + i) % 86400;
        f.data = reinterpret_cast<const uint8_t *>(pc.text);
        f.length = pc.text_length;
        const int64_t at = db6e_write_frame(&f, pc.writer);
        if (i == 0)
            first = at;
    }
    // One event covers the whole run of copies and points at the first; without a valid offset for
    // that copy no event is added.
    if (first >= 0) {
        dmd6_event e{};
        e.kind = uint8_t(128 + pc.text_camera);
        e.hour = uint8_t(pc.text_second / 3600);
        e.minute = uint8_t(pc.text_second / 60 % 60);
        // Seconds are stored doubled; 59 becomes 118 and still fits the byte.
        e.sec2 = uint8_t(pc.text_second % 60 * 2);
        e.duration = uint32_t(count);
        e.text_offset = uint32_t(uint64_t(first) & 0xFFFFFFFFu);
        // The top byte holds bits 32 to 39 of the offset, the next 21 bits the length, and the low
        // 3 bits stay 0. Offset 0x100000010 with length 5 gives text_offset 0x10 and text_packed
        // 0x01000028.
        e.text_packed = uint32_t(uint64_t(first) >> 32 & 0xFF) << 24 | (uint32_t(pc.text_length) & 0x1FFFFF) << 3;
        int out[2];
        db6e_add_frame(pc.writer, &e, out);
    }
    addBytes(s, double(pc.text_length));
}

int startProgram(qel_live_record *s)
{
    qel_live_state &st = s->st;
    qel_live_pc &pc = st.pc;
    if (!st.player_path[0]) {
        reason(s, 38);
        return -1;
    }
    struct stat info{};
    // A folder, another special file or an empty file is refused just like a missing one.
    if (stat(st.player_path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        char text[300];
        snprintf(text, sizeof text, "%s open failed!!", st.player_path);
        reason(s, 29, text);
        return -1;
    }
    pc.player_size = int64_t(info.st_size);
    snprintf(pc.temporary, sizeof pc.temporary, "%s.tmp", st.target_path);
    snprintf(pc.current_target, sizeof pc.current_target, "%s", st.target_path);
    // The order matters: the player goes to the temporary copy, that copy to the target, and only
    // then is the target opened for appending. The first failure skips the remaining steps.
    if (dl_copy_file(st.player_path, pc.temporary) != 0 || dl_copy_file(pc.temporary, pc.current_target) != 0 ||
        !(pc.writer = openWriter(pc.current_target, pc.player_size))) {
        dl_delete_file(pc.temporary);
        pc.temporary[0] = 0;
        char text[300];
        snprintf(text, sizeof text, "%s open failed!!", st.target_path);
        reason(s, 29, text);
        return -1;
    }
    writerInfo(s);
    return 0;
}

// Opens no AVI yet: the picture size is known only when frames arrive, so qel_live_rec_video opens
// each camera's file at a key frame.
int startAvi(qel_live_record *s)
{
    qel_live_state &st = s->st;
    const vrk_ra *ra = s->head.connection;
    for (int c = 0; c < kLiveCameras; ++c) {
        qel_rec_channel &r = st.pc.recorders[c];
        r.channel = c;
        dl_acp_to_utf8(r.name, ra->channels[c].name);
    }
    if (st.target_path[0])
        dl_make_dir(st.target_path);  // an existing folder is fine
    return 0;
}

} // namespace

// Replaces the last four characters, whatever they are: "rec.exe" with 1 becomes "rec_01.exe". The
// first part keeps the plain target name, so numbering starts at 1.
void qel_live_split_name(const char *target, int n, char *out, size_t size)
{
    const size_t length = strlen(target);
    // A target too short to lose its extension keeps its whole name.
    const int keep = int(length >= 4 ? length - 4 : length);
    snprintf(out, size, "%.*s_%02d.exe", keep, target, n);
}

// Clears the counters and time stamps before anything can fail, and reports one start event on
// every path, 0 or -1. The reason is set ahead of the event.
void qel_live_record_start(const vrk_msg &m, qel_live_record *s)
{
    qel_live_state &st = s->st;
    qel_live_pc &pc = st.pc;
    const int kind = m.args[0];
    // One bit per camera, all set: each camera waits for its own first key frame.
    pc.wait_key = 0xFFFFFFFFu;
    pc.file_bytes = 0.0;
    pc.last_progress = 0.0;
    pc.split = 0;
    pc.day_index = -1;
    pc.day_date = 0;
    pc.first_set = 0;
    st.pc_bytes = 0.0;
    {
        std::lock_guard<std::mutex> lock(st.pc_lock);
        st.pc_first = st.pc_last = qel_time_stamp{};
    }
    memset(pc.info, 0, sizeof pc.info);
    // The login needs authority bit 0x4 to record; without it nothing is allocated or created.
    if (!(s->head.connection->authority & 0x4)) {
        reason(s, 63);
        report(s, QEL_EV_LIVE_PC_START, -1);
        return;
    }
    describe(s);
    free(pc.audio);
    // Room for one second of sound at four bytes per sample: 8000 Hz gives 32000 bytes. describe
    // must have run before, as it fills in the rate.
    pc.audio_size = int32_t(4 * pc.info[80]);
    pc.audio = pc.audio_size > 0 ? static_cast<uint8_t *>(malloc(size_t(pc.audio_size))) : nullptr;
    pc.audio_fill = 0;
    pc.audio_second = -1;
    int result;
    if (kind == 2)
        result = startProgram(s);
    else if (kind == 1)
        result = startAvi(s);
    else
        result = -1;
    if (result != 0) {
        free(pc.audio);
        pc.audio = nullptr;
        report(s, QEL_EV_LIVE_PC_START, -1);
        return;
    }
    // Set only after everything succeeded; the video, audio and text entries and the stop all do
    // nothing while it is 0.
    pc.on = 1;
    pc.kind = kind;
    pc.text_length = 0;
    pc.text_second = -1;
    reason(s, 0);
    report(s, QEL_EV_LIVE_PC_START, 0);
}

void qel_live_record_stop(qel_live_record *s)
{
    qel_live_pc &pc = s->st.pc;
    if (!pc.on)
        return;
    // The second still being gathered is written rather than lost.
    writeAudioSecond(s);
    free(pc.audio);
    pc.audio = nullptr;
    pc.audio_fill = 0;
    // The writer is closed only after the last sound has gone into it. The temporary copy can go
    // too, as no further part will be made.
    if (pc.writer)
        db6e_close(pc.writer);
    pc.writer = nullptr;
    if (pc.temporary[0])
        dl_delete_file(pc.temporary);
    pc.temporary[0] = 0;
    for (qel_rec_channel &r : pc.recorders)
        qel_rec_channel_close(&r);
    report(s, QEL_EV_LIVE_PC_STOP, 0);
    pc.on = 0;
}

// Turns the frame's time into a second and a place within it, then writes to the day index or to
// the camera's AVI. Byte counts, time stamps, the progress report and the split check follow, so a
// split falls between frames.
void qel_live_rec_video(qel_live_record *s, int camera, bool key, bool rateIndex, int rate, int width, int height,
                        int32_t time_ms, const uint8_t *data, int32_t length)
{
    qel_live_state &st = s->st;
    qel_live_pc &pc = st.pc;
    if (!pc.on || unsigned(camera) >= unsigned(kLiveCameras) || length < 0)
        return;
    const uint32_t bit = 1u << camera;
    // Frames before a key frame cannot be decoded on their own, so they are dropped until the
    // camera's first one.
    if (pc.wait_key & bit) {
        if (!key)
            return;
        pc.wait_key &= ~bit;
    }
    const int most = int(pc.info[0]);
    int fps = most;
    // The rate is either an index into the table or the frame rate itself. Index 29 with 30000 in
    // info[30] gives 30; an index or value out of range keeps the highest rate.
    if (rateIndex) {
        if (rate >= 0 && rate < 60) {
            const int v = int(pc.info[1 + rate]) / 1000;
            if (v >= 1 && v <= most)
                fps = v;
        }
    } else {
        fps = rate;
    }
    if (most == 0 || pc.frame_period_us == 0)
        return;
    const int32_t seconds = time_ms / 1000;
    // The place within the second: 500 ms at a period of 33333 us is place 15, and 999 ms is place
    // 29.
    const int position = int((int64_t(time_ms % 1000) * 1000) / pc.frame_period_us);
    if (pc.kind == 2) {
        // Places from 60 on are the sound's and the text's slots of the second.
        if (position < 60 && dayReady(s)) {
            dmd6_frame_desc f{};
            f.camera = int8_t(camera);
            f.slot = int8_t(position);
            f.key = key ? 1 : 0;
            f.width = uint16_t(width);
            f.height = uint16_t(height);
            f.rate = uint8_t(fps);
            f.kind = 3;
            f.time = seconds;
            f.data = data;
            f.length = length;
            db6e_write_frame(&f, pc.writer);
        }
    } else if (position < 60) {
        qel_rec_channel &r = pc.recorders[camera];
        // The frame's number counted from midnight: at 30 frames a second, 01:00:00.5 is 108000 +
        // 15 = 108015.
        const int slot = position + most * seconds;
        // One AVI holds one picture size and a continuous run of time, so a new size, a full file
        // or a clock jump ends it. Frames are then left out until a key frame opens the next file.
        if (r.avi && (r.width != width || r.height != height || r.bytes_written >= g_live_pc_split_bytes ||
                      qel_rec_channel_jumps(&r, slot)))
            qel_rec_channel_close(&r);
        if (!r.avi && key) {
            dateParts(st, &r.year, &r.month, &r.day);
            if (qel_rec_channel_name(st.target_path, seconds, &r, camera) != 0 ||
                qel_rec_channel_open(height, &r, r.path, int(pc.info[77]), width, most, pc.info[79],
                                     int(pc.info[80])) != 0)
                dl_log("live record: camera %d: the AVI file cannot be opened", camera + 1);
        }
        if (r.avi)
            qel_rec_channel_write_video(&r, data, length, key ? 1 : 0, slot);
    }
    addBytes(s, double(length));
    if (st.pc_bytes > 0)
        stamp(s, seconds);
    progress(s);
    splitIfFull(s);
}

void qel_live_rec_audio(qel_live_record *s, int channel, int32_t time_ms, const uint8_t *data, int32_t length)
{
    qel_live_pc &pc = s->st.pc;
    if (!pc.on || unsigned(channel) >= unsigned(kLiveCameras) || length < 0)
        return;
    const int32_t second = time_ms / 1000;
    // Pieces are gathered until the second or the channel changes. The old second must be written
    // before these fields are overwritten, since writeAudioSecond reads them.
    if (second != pc.audio_second || channel != pc.audio_channel) {
        writeAudioSecond(s);
        pc.audio_fill = 0;
        pc.audio_second = second;
        pc.audio_channel = channel;
    }
    // A piece that does not fit is dropped whole rather than cut.
    if (pc.audio && length <= pc.audio_size - pc.audio_fill) {
        memcpy(pc.audio + pc.audio_fill, data, size_t(length));
        pc.audio_fill += length;
    }
    progress(s);
}

// A text is held back until the next call shows how long it stood. A new text replaces it; an
// empty or null one ends it.
void qel_live_rec_text(qel_live_record *s, int camera, int32_t time_ms, const char *text)
{
    qel_live_pc &pc = s->st.pc;
    if (!pc.on || unsigned(camera) >= unsigned(kLiveCameras))
        return;
    const int32_t second = time_ms / 1000;
    const size_t length = text ? strnlen(text, kHeldText) : 0;
    // Across a jump of the DVR's clock the held text is written for its own
    // second only, not for the gap.
    const bool jump = pc.text_second >= 0 && std::abs(second - pc.text_second) > kRecJumpSeconds;
    if (length > 0) {
        // Text held from second 100 and replaced at 130 is written 30 times, for 100 to 129. The
        // limits give at least one copy and at most 600.
        if (pc.text_second >= 0)
            writeHeldText(s, jump ? 1 : std::clamp(second - pc.text_second, 1, 600));
        memcpy(pc.text, text, length);
        pc.text[length] = 0;
        pc.text_length = int32_t(length);
        pc.text_camera = camera;
        pc.text_second = second;
    } else {
        // A text that is cleared gets at least two seconds, even when the clearing comes within
        // its own second.
        if (pc.text_second >= 0)
            writeHeldText(s, jump ? 1 : std::clamp(second - pc.text_second, 2, 600));
        pc.text_length = 0;
        pc.text_second = -1;
    }
    progress(s);
}

namespace {

constexpr const char *kPlayerOnDvr = "/tmp/BackupPlayer.exe";
// Must unpack to the path in kPlayerOnDvr, which is asked for again afterwards.
constexpr const char *kPlayerUnpack = "cd /tmp/; tar -zxvf /dvr/BackupPlayer.tgz";

// The player's size on the DVR: 1 there, 0 missing, -1 the connection failed.
int playerThere(vrk_ra *ra)
{
    uint32_t size = 0;
    // Only kReasonFileInfo is taken as the file being absent; other failures count as a lost
    // connection. An empty file counts as missing.
    if (vrk_ra_file_info(ra, kPlayerOnDvr, nullptr, &size) != 0)
        return ra->reason == kReasonFileInfo ? 0 : -1;
    return size > 0 ? 1 : 0;
}

// Fetches the player over a second connection with the main one's login. The result is left in the
// session's reason, which must be copied from this connection before it is deleted.
void download(qel_live_record *s)
{
    const vrk_ra *main = s->head.connection;
    vrk_ra *ra = vrk_ra_new(1, main->client_id);
    if (!ra) {
        reason(s, 79);
        return;
    }
    vrk_ra_set_login(ra, main->host, main->port, main->user, main->password, main->connect_timeout);
    auto copyReason = [&] { qel_copy_reason_of(&s->head, ra); };
    if (vrk_ra_connect(ra) != 0) {
        copyReason();
    } else {
        int there = playerThere(ra);
        if (there == 0) {
            // The DVR keeps the player packed until it is asked for.
            if (vrk_ra_send_cmd(ra, 0x0135, kPlayerUnpack, uint32_t(strlen(kPlayerUnpack) + 1)) < 0 ||
                !vrk_ra_recv(ra))
                there = -1;
            else
                there = playerThere(ra);
        }
        // Reached after at most one unpacking, so a 0 here means that the player is still missing
        // after it.
        if (there < 0)
            copyReason();
        else if (there == 0)
            reason(s, kReasonPlayerMissing);
        else if (vrk_ra_fetch_file(ra, kPlayerOnDvr, s->st.player_destination, nullptr, nullptr) < 0)
            copyReason();
        else
            reason(s, 0, "Success");
        vrk_ra_close(ra);
    }
    vrk_ra_delete(ra);
}

} // namespace

// The worker's thread function. The event carries -1 whatever happened; the reason tells success
// (0) from failure. The running flag is cleared last, when the session is no longer used here.
int qel_live_player_download(void *session)
{
    auto *s = static_cast<qel_live_record *>(session);
    download(s);
    report(s, QEL_EV_LIVE_PLAYER, -1);
    s->st.player_worker->running = 0;
    return 0;
}

void qel_live_player_start(qel_live_record *s)
{
    qel_live_state &st = s->st;
    if (!st.player_worker) {
        reason(s, kReasonPlayerMissing);
        report(s, QEL_EV_LIVE_PLAYER, -1);
        return;
    }
    if (!st.player_destination[0]) {
        reason(s, 38);
        report(s, QEL_EV_LIVE_PLAYER, -1);
        return;
    }
    // There is one worker for downloads, so an earlier one is stopped before the next starts.
    vrk_thread_stop(st.player_worker, 5000);
    vrk_thread_start(st.player_worker, &qel_live_player_download, s);
}

} // namespace qelint
