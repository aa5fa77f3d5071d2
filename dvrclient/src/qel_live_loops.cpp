// The main worker's loops for 0x5AA5 and DVRS DVRs: start the stream, carry
// the host's operations to the DVR, read status, answers and per-camera
// frames and hand the frames to the channel workers' queues. The worker
// decodes nothing here.
#include "qel_live.h"
#include "qel_live_codec.h"
#include "vrk_codec.h"

#include "dl_common.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace qelint {

namespace {

using Rd = qel_live_reader;

// Packs the words big-endian into a 64-byte body, which holds sixteen of them. The longest command
// built here has six words, so it sends 24 bytes.
int sendBe(qel_live_record *s, uint16_t cmd, std::initializer_list<uint32_t> words)
{
    uint8_t body[64];
    uint32_t n = 0;
    for (uint32_t w : words)
        if (n + 4 <= sizeof body) {
            dl_put_be32(body + n, w);
            n += 4;
        }
    return vrk_ra_send_cmd(s->head.connection, cmd, body, n);
}

int sendRaw(qel_live_record *s, uint16_t cmd, const void *body, uint32_t length)
{
    return vrk_ra_send_cmd(s->head.connection, cmd, body, length);
}

// The connection's reason into the session; the loop's -1.
int decoderKind(uint32_t videoKind)
{
    // Maps a DVR's video kind to the kind a channel slot is started with: 1 and 2 become 2, 4
    // stays 4, and anything else becomes 0. Both the stream-wide kind and the kind byte of 0x0380
    // frames pass through here.
    return (videoKind == 1 || videoKind == 2) ? 2 : videoKind == 4 ? 4 : 0;
}

// The flags are tested from the top bit down, so the highest one set wins: 0xC0000000 gives 1024,
// not 256. With none of the three set the result is 0.
int audioKind(uint32_t flags)
{
    if (flags & 0x80000000u)
        return 1024;
    if (flags & 0x40000000u)
        return 256;
    if (flags & 0x20000000u)
        return 512;
    return 0;
}

// One 8-byte framed reply; the others on the way are handled as they come.
const uint8_t *awaitBe(qel_live_record *s, uint16_t cmd, uint32_t *length)
{
    return qel_live_await(s, cmd, length, qel_live_be_frame);
}

// An 8-byte framed question without a body and its reply's body; nullptr
// when the question cannot be sent or no reply comes.
const uint8_t *askBe(qel_live_record *s, uint16_t cmd, uint32_t *length)
{
    return sendRaw(s, cmd, nullptr, 0) < 0 ? nullptr : awaitBe(s, cmd, length);
}

// Decides whether a camera's frame may go to its queue. A camera whose sequence was broken is held
// back by wait_key until a key frame comes, because later frames cannot be decoded without it.
void queueVideo(qel_live_record *s, int n, int32_t time, bool key, int32_t fps1000, int32_t width, int32_t height,
                int32_t extra, const uint8_t *payload, uint32_t length, int kind, int permission)
{
    qel_live_state &st = s->st;
    // Counted before any check, so frames that are dropped below still count towards the status.
    ++st.frames_since_status;
    // The unsigned compare turns a negative camera into a huge number, so one test rejects both
    // ends. The shift below relies on it.
    if (unsigned(n) >= unsigned(qel_live_cameras(s)))
        return;
    qel_live_slot &slot = st.channels[n];
    const uint32_t bit = 1u << n;
    // A key frame ends the wait, but the mask test that follows may set it again. The order
    // matters: a camera that is not selected stays waiting even through its key frames, so once
    // selected it starts with a fresh key frame.
    if (key)
        slot.wait_key = 0;
    if (!(st.channel_mask.load() & bit))
        slot.wait_key = 1;
    // A camera flagged in one of these masks loses the frame, key or not, and has to start again
    // from a key frame once the flag is gone.
    if ((st.masks[kMaskVideoLoss].load() | st.masks[kMaskKind6].load() | st.masks[kMaskKind7].load()) & bit) {
        slot.wait_key = 1;
        return;
    }
    if (slot.wait_key)
        return;
    qel_live_update_time_base(s, double(time));
    // A negative kind means the frame carries none, as with 0x0320 frames, and the slot keeps what
    // it was started with. 0x0380 frames name their kind and permission each time.
    if (kind >= 0) {
        slot.kind = kind;
        slot.skip_permission = permission;
    }
    qel_live_entry e{};
    e.date = st.current_date;
    e.time = time;
    e.key = key ? 1 : 0;
    e.fps1000 = fps1000;
    e.width = width;
    e.height = height;
    e.extra = extra;
    qel_live_queue(s, n, e, payload, int32_t(length), 16);
}

// A text or audio body of camera n counts as a frame when it holds more
// than its 8-byte head; false when it holds no more or the camera is absent.
bool cameraBody(qel_live_record *s, int n, uint32_t length)
{
    if (length <= 8)
        return false;
    ++s->st.frames_since_status;
    return unsigned(n) < unsigned(qel_live_cameras(s));
}

void textIn(qel_live_record *s, int n, const uint8_t *body, uint32_t length)
{
    if (!cameraBody(s, n, length))
        return;
    // cameraBody has made sure that length is above 8, so the time word is there and length - 8
    // cannot wrap.
    const Rd r{body, length, true};
    // The text ends at its terminator or at the body's end.
    const uint32_t room = length - 8;
    const auto *text = reinterpret_cast<const char *>(body + 8);
    const size_t used = strnlen(text, room);
    // The body need not hold a terminator, so the text is copied with room for one before it is
    // handed on as a C string.
    char *copy = static_cast<char *>(malloc(used + 1));
    if (!copy)
        return;
    memcpy(copy, text, used);
    copy[used] = 0;
    qel_live_rec_text(s, n, int32_t(r.u32(0)), copy);
    qel_event_cb cb;
    void *user;
    if (qel_live_event_cb(s, &cb, &user)) {
        const qel_time_stamp stamp = qel_live_stamp(s->st.current_date, int32_t(r.u32(0)));
        // The copy is freed right after this call, so the host's callback may use the text only
        // until it returns.
        cb(user, &stamp, 3, n, copy);
    }
    free(copy);
}

void audioIn(qel_live_record *s, int n, const uint8_t *body, uint32_t length)
{
    if (!cameraBody(s, n, length))
        return;
    const Rd r{body, length, true};
    qel_live_entry e{};
    e.date = s->st.current_date;
    e.time = int32_t(r.u32(0));
    // All cameras share the one audio slot, so the entry itself has to say which camera the sound
    // belongs to.
    e.channel = n;
    qel_live_rec_audio(s, n, e.time, body + 8, int32_t(length - 8));
    qel_live_queue(s, kLiveAudioSlot, e, body + 8, int32_t(length - 8), 16);
}

// The op of one message on a 0x5AA5 DVR; -1 when a send failed.
int beOp(qel_live_record *s, const vrk_msg &m)
{
    // Turns one host operation into its command. Most only send, and the DVR's answer comes back
    // later through qel_live_be_frame. The selections share command 0x0303, whose first word tells
    // them apart: 0 cameras, 1 audio channel, 2 extended cameras, 3 audio mask, 4 skip mask.
    qel_live_state &st = s->st;
    const vrk_ra *ra = s->head.connection;
    const int32_t *a = m.args;
    switch (m.op) {
    case kLiveOpPtz: return sendBe(s, 0x0304, {uint32_t(a[0]), uint32_t(a[1]), uint32_t(a[2])});
    case kLiveOpAudio: {
        int ch = a[0];
        // An audio channel out of range is replaced by the index just past the last one. With 4
        // audio channels, -1 and 9 both become 4. The start request in qel_live_loop_be uses the
        // same rule.
        if (ch < 0 || ch >= ra->audios)
            ch = ra->audios;
        st.audio_channel = ch;
        return sendBe(s, 0x0303, {1, uint32_t(ch)});
    }
    case kLiveOpShow:
        // The mask changes before the command goes out, so queueVideo drops frames of deselected
        // cameras at once, even those the DVR had already sent.
        st.channel_mask = uint32_t(a[0]);
        st.pacing_channel = -1;
        return sendBe(s, 0x0303, {0, uint32_t(a[0])});
    case kLiveOpStorage: return sendRaw(s, 0x0124, nullptr, 0);
    case kLiveOpHealth:
        if (sendRaw(s, 0x0124, nullptr, 0) < 0)
            return -1;
        return sendRaw(s, 0x0125, nullptr, 0);
    // The length of 7 is the six letters and the terminator.
    case kLiveOpReboot: return sendRaw(s, 0x0135, "reboot", 7);
    case kLiveOpSound: return sendRaw(s, 0x03A0, nullptr, 0);
    case kLiveOpShowEx:
        st.ext_mask = uint32_t(a[0]);
        st.ext_mask2 = uint32_t(a[1]);
        st.ext_option = uint32_t(a[2]);
        st.pacing_channel = -1;
        // queueVideo knows only one mask, so it gets the union of the three: 0x1, 0x6 and 0x8 let
        // through the cameras in 0xF.
        st.channel_mask = uint32_t(a[0]) | uint32_t(a[1]) | uint32_t(a[2]);
        return sendBe(s, 0x0303, {2, uint32_t(a[0]), uint32_t(a[1]), uint32_t(a[2])});
    case kLiveOpAlarm: return sendBe(s, 0x0138, {uint32_t(a[0]), uint32_t(a[1])});
    case kLiveOpCheckColour: return sendRaw(s, 0x0700, nullptr, 0);
    case kLiveOpSetColour:
        return sendBe(s, 0x0701, {uint32_t(a[0]), uint32_t(a[1]), uint32_t(a[2]), uint32_t(a[3]), uint32_t(a[4]),
                                  uint32_t(a[5])});
    case kLiveOpApplyColour: return sendBe(s, 0x0702, {uint32_t(a[0])});
    case kLiveOpPanic: return sendBe(s, 0x0708, {uint32_t(a[0])});
    case kLiveOpAlarmNames: return sendRaw(s, 0x0710, nullptr, 0);
    case kLiveOpAudioEx:
        // A shift by 32 or more is undefined, so an index outside 0 to 31 leaves the mask alone.
        // The current mask is sent all the same.
        if (unsigned(a[0]) < 32u) {
            if (a[1])
                st.audio_mask |= 1u << a[0];
            else
                st.audio_mask &= ~(1u << a[0]);
        }
        return sendBe(s, 0x0303, {3, st.audio_mask});
    case kLiveOpSkip:
        // Index -1 stands for all cameras at once: a nonzero second argument sets all 32 bits and
        // zero clears them.
        if (a[0] == -1)
            st.skip_mask = a[1] ? 0xFFFFFFFFu : 0;
        else if (unsigned(a[0]) < 32u) {
            if (a[1])
                st.skip_mask |= 1u << a[0];
            else
                st.skip_mask &= ~(1u << a[0]);
        }
        return sendBe(s, 0x0303, {4, st.skip_mask});
    case kLiveOpSetupType: return sendBe(s, 0x0600, {0});
    case kLiveOpSgSet: {
        // Four bytes of mode, up to 244 of text and a terminator, which the zeroed array already
        // supplies. The text "abc" makes a body of 4 + 3 + 1 = 8 bytes; a message without a block
        // sends an empty text in 5.
        uint8_t body[4 + 245] = {};
        dl_put_be32(body, uint32_t(a[0]));
        st.sg_mode = a[0];
        const auto *text = static_cast<const char *>(qel_live_msg_block(m));
        size_t n = text ? strnlen(text, 244) : 0;
        if (n)
            memcpy(body + 4, text, n);
        return sendRaw(s, 0x0800, body, uint32_t(4 + n + 1));
    }
    case kLiveOpSgGet: return sendRaw(s, 0x0801, nullptr, 0);
    case kLiveOpDvrName: {
        char name[248] = {};
        const auto *text = static_cast<const char *>(qel_live_msg_block(m));
        // At most 247 characters are taken, which leaves the zeroed last byte as terminator. A
        // message without a block sends just that one zero byte.
        const size_t n = text ? strnlen(text, 247) : 0;
        if (n)
            memcpy(name, text, n);
        return sendRaw(s, 0x0711, name, uint32_t(n + 1));
    }
    case kLiveOpStartBackup:
        // A recording in progress is closed before the new one opens. Zero is returned whatever
        // comes of it, so trouble with a recording does not end the live stream.
        qel_live_record_stop(s);
        qel_live_record_start(m, s);
        return 0;
    case kLiveOpStopBackup: qel_live_record_stop(s); return 0;
    case kLiveOpPlayer: qel_live_player_start(s); return 0;
    default: return 0;
    }
}

// Takes every pending message; -1 when a send failed.
int takeMessages(qel_live_record *s, int (*op)(qel_live_record *, const vrk_msg &), int most)
{
    vrk_thread *t = s->head.worker;
    vrk_msg m;
    int result = 0;
    // After a failed send the remaining messages are still taken but no longer carried out,
    // because each may own a block that has to be freed. The limit keeps a host that posts without
    // pause from holding up the receiving.
    for (int n = 0; n < most && vrk_thread_get(t, &m, 0) == 0; ++n) {
        if (result == 0 && op(s, m) < 0)
            result = -1;
        free(qel_live_msg_block(m));
    }
    return result;
}

int64_t ticks() { return dl_clock().ticksMs(); }

// The socket's wait for data: >0 data, 0 none within ms, <0 an error.
int waitReadable(vrk_ra *ra, int64_t ms)
{
    // The hold lives until the function returns, so it covers the whole wait on the descriptor
    // taken from it.
    const vrk_ra_socket_hold held(ra);
    if (held.fd < 0)
        return -1;
    // The clock turns the nominal wait into a real one in microseconds, and 10 more are added. A
    // pause of 4,000,000 becomes 4 seconds and 10,000 nanoseconds for ppoll.
    const auto pause = dl_clock().realPause(ms);
    const int64_t us = int64_t(pause.count()) + 10;
    timespec ts{time_t(us / 1000000), long((us % 1000000) * 1000)};
    pollfd p{held.fd, POLLIN, 0};
    const int r = ppoll(&p, 1, &ts, nullptr);
    // An error flag counts only when there is nothing to read. With data still waiting the result
    // stays positive and the caller receives it first.
    if (r > 0 && (p.revents & (POLLERR | POLLNVAL)) && !(p.revents & POLLIN))
        return -1;
    return r;
}

// Zone offsets in seconds of the DVRS time-zone index.
const int32_t kZones[85] = {
    -43200, -39600, -36000, -32400, -28800, -28800, -25200, -25200, -25200, -25200, -21600, -21600, -21600, -21600,
    -21600, -18000, -18000, -18000, -14400, -14400, -14400, -14400, -12600, -10800, -10800, -10800, -10800, -3600,
    -3600,  -3600,  0,      0,      3600,   3600,   3600,   3600,   3600,   7200,   7200,   7200,   7200,   7200,
    7200,   7200,   7200,   7200,   10800,  10800,  10800,  10800,  10800,  12600,  14400,  14400,  14400,  16200,
    18000,  18000,  19800,  19800,  20700,  21600,  21600,  23400,  25200,  25200,  28800,  28800,  28800,  28800,
    28800,  32400,  32400,  32400,  34200,  34200,  36000,  36000,  36000,  36000,  36000,  39600,  43200,  43200,
    46800};

// Builds a 60-byte request: the text, then little-endian words from offset 16 for the length, 1
// and the command, and the camera mask at 28. The rest stays zero. Received frames keep their
// length and command at the same offsets, 16 and 24.
void dvrsRequest(uint8_t (&frame)[60], uint32_t cmd, uint32_t mask)
{
    memset(frame, 0, sizeof frame);
    memcpy(frame, "DVRS PACKET1.0", 14);
    const uint32_t words[3] = {60, 1, cmd};
    for (int i = 0; i < 3; ++i)
        for (int b = 0; b < 4; ++b)
            frame[16 + 4 * i + b] = uint8_t(words[i] >> (8 * b));
    for (int b = 0; b < 4; ++b)
        frame[28 + b] = uint8_t(mask >> (8 * b));
}

int sendDvrs(qel_live_record *s, uint32_t cmd, uint32_t mask)
{
    uint8_t frame[60];
    dvrsRequest(frame, cmd, mask);
    return vrk_ra_send(s->head.connection, frame) < 0 ? -1 : 0;
}

// 32 cameras need their own case because shifting a 32-bit value by 32 is undefined. Four cameras
// give 0xF.
uint32_t allCameras(int n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

// Reports event 4 for a camera, with the text "1" when it falls silent and "0" when its frames
// return. Without a callback nothing happens.
void videoLossEvent(qel_live_record *s, int camera, const qel_time_stamp &stamp, const char *text)
{
    qel_event_cb cb;
    void *user;
    if (qel_live_event_cb(s, &cb, &user))
        cb(user, &stamp, 4, camera, text);
}

// A silent camera sends no time of its own, so its loss is stamped with this machine's local time.
// The second part is milliseconds since midnight: 07:08:09.250 gives 25689250.
qel_time_stamp localStamp()
{
    const int64_t wall = dl_clock().wallMs();
    const time_t seconds = time_t(wall / 1000);
    tm t{};
    localtime_r(&seconds, &t);
    const int32_t date = (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
    return qel_live_stamp(date, int32_t((t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) * 1000 + wall % 1000));
}

} // namespace

// Fills the tables that later frames refer to by index, so it has to run before the first 0x0320
// frame is read. The frame-rate table takes 60 words from offset 16 and ends at 256, where the
// picture sizes begin.
void qel_live_camera_info(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    qel_live_state &st = s->st;
    const Rd r{body, length, true};
    st.video_kind = int32_t(r.u32(0));
    st.skip_permission = int32_t(r.u32(4));
    st.audio_flags = r.u32(8);
    st.audio_rate = int32_t(r.u32(12));
    for (int i = 0; i < 60; ++i)
        st.fps_table[i] = int32_t(r.u32(16 + 4 * uint64_t(i)));
    for (int i = 0; i < 64; ++i) {
        // The 0x0306 reply has 64 sizes of 16 bits, widths at 256 and heights at 384. The other
        // reply has only 8 of 32 bits, at 256 and 288; the remaining entries are zeroed so that no
        // size of an earlier DVR is left behind.
        if (cmd == 0x0306) {
            st.widths[i] = int32_t(r.u16(256 + 2 * uint64_t(i)));
            st.heights[i] = int32_t(r.u16(384 + 2 * uint64_t(i)));
        } else {
            st.widths[i] = i < 8 ? int32_t(r.u32(256 + 4 * uint64_t(i))) : 0;
            st.heights[i] = i < 8 ? int32_t(r.u32(288 + 4 * uint64_t(i))) : 0;
        }
    }
}

// Milliseconds to wait before the next status request, aiming 5 ms short of a frame period. For
// 0.04 s the most is 35: after 10 ms it returns 25, after 50 ms it returns 0. A clock that stepped
// back cannot give more than 35, and a very short period gives no wait.
int qel_live_status_wait(int64_t now, int64_t previous, double frame_period)
{
    const int64_t most = std::max<int64_t>(0, int64_t(frame_period * 1000.0 + 0.5) - 5);
    return int(std::clamp<int64_t>(most - (now - previous), 0, most));
}

// Receives until the reply to cmd comes and passes frames that arrive before it to other, or drops
// them when other is null. The returned body lies in the connection's receive buffer, so use it
// before receiving again. After 64 frames without the reply it gives up and sets a reason.
const uint8_t *qel_live_await(qel_live_record *s, uint16_t cmd, uint32_t *length,
                              int (*other)(qel_live_record *, uint32_t, const uint8_t *, uint32_t))
{
    for (int i = 0; i < 64; ++i) {
        uint8_t *frame = vrk_ra_recv(s->head.connection);
        if (!frame)
            return nullptr;
        vrk_hdr h;
        memcpy(&h, frame, sizeof h);
        if (h.cmd == cmd) {
            *length = h.len;
            return frame + kFrameHeader;
        }
        if (other)
            other(s, h.cmd, frame + kFrameHeader, h.len);
    }
    vrk_ra_set_reason(s->head.connection, kReasonRecvHeader);
    return nullptr;
}

// Sorts a frame by its command. Four ranges of 32 codes carry camera data, and the offset within
// the range is the camera: 0x0385 is camera 5. The other known codes are answers. A result of -1
// means the frame was not taken, and the main loop carries on regardless.
int qel_live_be_frame(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    qel_live_state &st = s->st;
    const Rd r{body, length, true};
    if (cmd >= 0x0320 && cmd < 0x0340) {
        if (length < 8)
            return -1;
        // These frames carry only indexes into the tables from qel_live_camera_info. An index
        // beyond a table, 64 for sizes or 60 for rates, gives 0.
        const uint32_t res = r.u8(5), rate = r.u8(6);
        // The recorder is offered the frame before queueVideo applies its checks, so a camera that
        // is not selected or still waits for a key frame reaches it too. It gets the rate index as
        // sent, not the looked-up rate.
        if (unsigned(cmd - 0x0320) < unsigned(qel_live_cameras(s)))
            qel_live_rec_video(s, int(cmd - 0x0320), r.u8(4) != 0, true, int(rate), res < 64 ? st.widths[res] : 0,
                               res < 64 ? st.heights[res] : 0, int32_t(r.u32(0)), body + 8, int32_t(length - 8));
        queueVideo(s, int(cmd - 0x0320), int32_t(r.u32(0)), r.u8(4) != 0, rate < 60 ? st.fps_table[rate] : 0,
                   res < 64 ? st.widths[res] : 0, res < 64 ? st.heights[res] : 0, int32_t(r.u8(7)), body + 8,
                   length - 8, -1, 0);
        return 0;
    }
    if (cmd >= 0x0380 && cmd < 0x03A0) {
        // This form has a 16-byte head with its own size, rate and kind and needs no tables. The
        // rate is in whole frames, so 25 is queued as 25000.
        if (length < 16)
            return -1;
        if (unsigned(cmd - 0x0380) < unsigned(qel_live_cameras(s)))
            qel_live_rec_video(s, int(cmd - 0x0380), r.u8(8) != 0, false, int(r.u8(9)), int(r.u16(4)), int(r.u16(6)),
                               int32_t(r.u32(0)), body + 16, int32_t(length - 16));
        queueVideo(s, int(cmd - 0x0380), int32_t(r.u32(0)), r.u8(8) != 0, int32_t(r.u8(9)) * 1000,
                   int32_t(r.u16(4)), int32_t(r.u16(6)), int32_t(r.u8(10)), body + 16, length - 16,
                   decoderKind(r.u8(11)), int(r.u8(12)));
        return 0;
    }
    if (cmd >= 0x0340 && cmd < 0x0360) {
        textIn(s, int(cmd - 0x0340), body, length);
        return 0;
    }
    if (cmd >= 0x0360 && cmd < 0x0380) {
        audioIn(s, int(cmd - 0x0360), body, length);
        return 0;
    }
    if (length == 0)
        return -1;
    switch (cmd) {
    case 0x0306: qel_live_camera_info(s, cmd, body, length); return 0;
    case 0x0305:
        // A status too short for its fixed words is not read.
        if (length < 32)
            return -1;
        return qel_live_handle_answer(s, cmd, body, length, true);
    case 0x0124:
    case 0x0125:
    case 0x0131:
    case 0x0303:
    case 0x0307:
    case 0x0600:
    case 0x0700:
    case 0x0701:
    case 0x0708:
    case 0x0710:
    case 0x0711:
    case 0x0800:
    case 0x0801: return qel_live_handle_answer(s, cmd, body, length, true);
    default: return -1;
    }
}

// Clears what belongs to the previous connection before a loop starts. With wait_keys every slot
// waits for a key frame, since a new stream does not continue the old one.
void qel_live_loop_reset(qel_live_record *s, bool wait_keys)
{
    qel_live_state &st = s->st;
    st.status_count = 0;
    for (auto &m : st.masks)
        m = 0;
    st.pacing_channel = -1;
    if (wait_keys)
        for (int i = 0; i < kLiveCameras; ++i)
            st.channels[i].wait_key = 1;
    if (st.current_channel < 0 || st.current_channel >= qel_live_cameras(s))
        st.current_channel = 0;
}

// Takes the old codec out of the slot in one atomic step before deleting it, so nobody can pick it
// up from the slot meanwhile. The new kind is stored before the channel starts.
void qel_live_restart_channel(qel_live_record *s, int slot, int kind)
{
    qel_live_slot &c = s->st.channels[slot];
    live_codec_delete(c.codec.exchange(nullptr));
    c.kind = kind;
    qel_live_start_channel(s, slot);
}

// Runs one 0x5AA5 session: the opening questions in fixed order, the stream start, then a loop of
// messages and frames until the worker is stopped or the connection fails. It returns 0 only after
// a requested stop whose closing question was answered.
int qel_live_loop_be(qel_live_record *s)
{
    qel_live_state &st = s->st;
    vrk_ra *ra = s->head.connection;
    vrk_thread *t = s->head.worker;
    const int cams = qel_live_cameras(s);

    qel_live_loop_reset(s, true);
    memset(st.alarm_names, 0, sizeof st.alarm_names);
    st.frame_period = 0.04;

    uint32_t length = 0;
    const uint8_t *body;
    if (!(body = askBe(s, 0x0123, &length)))
        return qel_live_failed(s);
    qel_live_handle_answer(s, 0x0123, body, length, true);
    if (!(body = askBe(s, 0x0306, &length)))
        return qel_live_failed(s);
    uint32_t infoCmd = 0x0306;
    // A DVR that answers 0x0306 with an empty body is asked again with 0x0300, and the command
    // used decides how the size tables are read.
    if (length == 0) {
        if (!(body = askBe(s, 0x0300, &length)))
            return qel_live_failed(s);
        infoCmd = 0x0300;
    }
    qel_live_camera_info(s, infoCmd, body, length);
    {
        const int audios = ra->audios;
        int ch = st.audio_channel;
        if (ch < 0 || ch >= audios)
            st.audio_channel = ch = audios;
        if (sendBe(s, 0x0301, {0, uint32_t(ch), 0, 0, st.audio_mask, st.skip_mask}) < 0 ||
            !(body = awaitBe(s, 0x0301, &length)))
            return qel_live_failed(s);
        const uint32_t result = Rd{body, length, true}.u32(0);
        // Only a zero result word starts the stream. 0x80000001 gets a reason of its own; another
        // value, or a reply shorter than the word, gets the general one.
        if (length < 4 || result != 0) {
            if (length >= 4 && result == 0x80000001u)
                qel_live_set_reason(s, 74, "Network Port Mismatched!!");
            else
                qel_live_set_reason(s, 75, "DNPC_WATCH_START return not DNPR_SUCCESS!!");
            return -1;
        }
    }
    // Puts several status questions on the way at once. The loop sends a new one for each status
    // it receives, so a depth of 3 keeps about three outstanding.
    for (int i = 0; i < st.request_depth; ++i)
        if (sendRaw(s, 0x0305, nullptr, 0) < 0)
            return qel_live_failed(s);
    // The channels can start only now, because their kinds come from the camera information read
    // above.
    if (st.decode_instance[1] == 0 && !t->stop) {
        for (int n = 0; n < cams; ++n) {
            st.channels[n].skip_permission = st.skip_permission;
            qel_live_restart_channel(s, n, decoderKind(uint32_t(st.video_kind)));
        }
        qel_live_restart_channel(s, kLiveAudioSlot, audioKind(st.audio_flags));
    }
    {
        std::lock_guard<std::mutex> lock(st.pace_lock);
        st.pacing = qel_live_pacing{};
    }
    // A host's show_ex while the worker starts clears the flag from its thread.
    if (__atomic_exchange_n(&st.ext_pending, 0, __ATOMIC_ACQ_REL)) {
        // The exchange reads and clears the flag in one step, so the selection is posted once. It
        // goes into this worker's own queue and is carried out by the first takeMessages below.
        vrk_thread_post_op(t, kLiveOpShowEx, {int32_t(st.ext_mask), int32_t(st.ext_mask2), int32_t(st.ext_option)});
    }

    int64_t lastStatus = ticks();
    int64_t second = dl_time_s();
    int result = 0;
    // Frames come in bursts of every camera's: read them a burst at a time.
    vrk_ra_set_read_ahead(ra, true);
    while (!t->stop) {
        if (takeMessages(s, beOp, kVrkThreadRingSlots) < 0) {
            result = qel_live_failed(s);
            break;
        }
        // A stop may have come while messages were handled; without this test the worker would
        // first wait for another frame.
        if (t->stop)
            break;
        uint8_t *frame = vrk_ra_recv(ra);
        if (!frame) {
            result = qel_live_failed(s);
            break;
        }
        vrk_hdr h;
        memcpy(&h, frame, sizeof h);
        if (h.cmd == 0x0305) {
            // The next status question is held back to keep the pace of the frame period. With no
            // camera selected a further 500 ms is added, as there is no picture to keep up with.
            const int wait = qel_live_status_wait(ticks(), lastStatus, st.frame_period);
            if (wait > 0)
                vrk_thread_wait(t, wait);
            lastStatus = ticks();
            if (st.channel_mask == 0)
                vrk_thread_wait(t, 500);
            st.skip_boost = 0;
            // The answer in the receive buffer outlives the send.
            if (sendRaw(s, 0x0305, nullptr, 0) < 0) {
                result = qel_live_failed(s);
                break;
            }
        }
        qel_live_be_frame(s, h.cmd, frame + kFrameHeader, h.len);
        const int64_t now = dl_time_s();
        // Sent when the clock enters a new pair of seconds: going from 11 to 12 changes the half
        // from 5 to 6, going from 12 to 13 does not. It is tested only after a frame has been
        // received.
        if (now / 2 != second / 2 && sendBe(s, 0x0307, {16}) < 0) {
            result = qel_live_failed(s);
            break;
        }
        if (now != second) {
            const uint8_t zero = 0;
            sendRaw(s, 0x0131, &zero, 1);
        }
        second = now;
    }
    qel_live_record_stop(s);
    // The closing question goes out only after a requested stop; on a failed connection no reply
    // could be expected. Frames still under way are handled while it waits.
    if (result == 0) {
        if (!askBe(s, 0x0302, &length))
            result = qel_live_failed(s);
    }
    // Every way out of the loop passes here, so read-ahead does not stay on for later use of the
    // connection.
    vrk_ra_set_read_ahead(ra, false);
    return result;
}

// Takes one DVRS frame: a 124-byte head with little-endian fields, then the picture data. A frame
// that is too short, of another command or for an absent camera gives -1 and is dropped.
int qel_live_dvrs_frame(qel_live_record *s, const uint8_t *frame, uint32_t length)
{
    const vrk_ra *ra = s->head.connection;
    if (length < 124)
        return -1;
    const Rd r{frame, length, false};
    if (r.u32(24) != 0x1306)
        return -1;
    // The size has 20 bits, its top four in the low half of byte 62, whose upper bits hold the
    // frame type. Bytes 0x34, 0x12, 0x01 make 0x11234, or 70196.
    const uint32_t size = frame[60] | uint32_t(frame[61]) << 8 | uint32_t(frame[62] & 0x0F) << 16;
    if (size > length - 124)
        return -1;
    // Cameras are numbered from 16 in the low five bits, so 0x13 is camera 3. Values below 16 turn
    // negative and fail the unsigned compare.
    const int camera = int(frame[63] & 0x1F) - 16;
    if (unsigned(camera) >= unsigned(qel_live_cameras(s)))
        return -1;
    // The loop's loss watch compares this counter, so it rises before queueing: a frame that finds
    // no place in the queue still shows that the camera is sending.
    ++s->st.dvrs_counters[camera];
    const int32_t date = 20000000 + int32_t(frame[110]) * 10000 + int32_t(frame[109]) * 100 + int32_t(frame[108]);
    const int32_t zone = frame[118] < 85 ? kZones[frame[118]] : 0;
    // The zone offset is added to the time of day, and the word at 84 is divided by 1000 for the
    // milliseconds. Zone index 32 is 3600 s, so 10:00:05 with 250000 gives 39605250.
    const int64_t seconds = int64_t(zone) + int64_t(frame[113]) * 3600 + int64_t(frame[112]) * 60 + frame[111];
    const int32_t time = int32_t(seconds * 1000 + int64_t(r.u32(84) / 1000));
    // The first frame after a reported loss announces the return. Clearing the bit makes it happen
    // once and lets the watch report a new loss.
    if (s->st.dvrs_lost & (1u << camera)) {
        s->st.dvrs_lost &= ~(1u << camera);
        videoLossEvent(s, camera, qel_live_stamp(date, time), "0");
    }
    const bool key = (frame[62] >> 6) == 0;
    const int code = frame[67] >> 4;
    int width = 0, height = 0;
    // Codes 1 and 9 are 704 wide and code 2 is 352; only code 9 has full height, 480 lines for
    // NTSC or 576 otherwise. Other codes leave the size at 0.
    if (code == 1 || code == 9 || code == 2) {
        width = code == 2 ? 352 : 704;
        height = code == 9 ? (ra->ntsc ? 480 : 576) : (ra->ntsc ? 240 : 288);
    }
    const uint8_t *header = nullptr;
    int headerLength = 0;
    // Only key frames get a codec header in front. If none is found for the two bytes, the frame
    // is queued as it came.
    if (!key || vrk_codec_get_header(frame[65], frame[64], &header, &headerLength) != 0)
        headerLength = 0;
    qel_live_entry e{};
    e.date = date;
    e.time = time;
    e.key = key ? 1 : 0;
    e.width = width;
    e.height = height;
    if (!headerLength)
        return qel_live_queue(s, camera, e, frame + 124, int32_t(size), 32) ? 0 : -1;
    auto *joined = static_cast<uint8_t *>(malloc(size_t(headerLength) + size + 1));
    if (!joined)
        return -1;
    memcpy(joined, header, size_t(headerLength));
    memcpy(joined + headerLength, frame + 124, size);
    const bool queued = qel_live_queue(s, camera, e, joined, int32_t(headerLength + int64_t(size)), 32);
    // The joined buffer is released at once, so qel_live_queue must not keep a pointer to it.
    free(joined);
    return queued ? 0 : -1;
}

int qel_live_loop_dvrs(qel_live_record *s)
{
    qel_live_state &st = s->st;
    vrk_ra *ra = s->head.connection;
    vrk_thread *t = s->head.worker;
    const int cams = qel_live_cameras(s);
    qel_live_loop_reset(s, true);
    st.frame_period = 0.04;
    // The DVR has to answer this first request before the stream is asked for; only the arrival of
    // a reply matters, not its contents.
    if (sendDvrs(s, 0x10A1, allCameras(cams)) < 0 || !vrk_ra_recv(ra))
        return qel_live_failed(s);
    if (sendDvrs(s, 0x1304, st.channel_mask) < 0)
        return qel_live_failed(s);
    for (int n = 0; n < cams && !t->stop; ++n)
        qel_live_restart_channel(s, n, 2);
    {
        std::lock_guard<std::mutex> lock(st.pace_lock);
        st.pacing = qel_live_pacing{};
    }
    st.masks[kMaskVideoLoss] = 0;
    s->st.dvrs_lost = 0;
    memset(s->st.dvrs_counters, 0, sizeof s->st.dvrs_counters);
    uint32_t seen[kLiveCameras] = {};
    int64_t watch = ticks();
    // Starts the watch afresh after a new selection, so that newly chosen cameras get the full
    // period before they count as silent.
    auto resetWatch = [&] {
        watch = ticks();
        memset(s->st.dvrs_counters, 0, sizeof s->st.dvrs_counters);
        memset(seen, 0, sizeof seen);
    };

    // Selected cameras that sent nothing since the last look are in loss.
    auto watchCheck = [&] {
        if (ticks() - watch <= 3000)
            return;
        const qel_time_stamp stamp = localStamp();
        const uint32_t mask = st.channel_mask;
        for (int n = 0; n < cams; ++n) {
            const uint32_t bit = 1u << n;
            // The lost bit keeps a camera that stays silent from being reported at every look. It
            // is cleared in qel_live_dvrs_frame when a frame arrives.
            if ((mask & bit) && st.dvrs_counters[n] == seen[n] && !(st.dvrs_lost & bit)) {
                st.dvrs_lost |= bit;
                videoLossEvent(s, n, stamp, "1");
            }
            seen[n] = st.dvrs_counters[n];
        }
        watch = ticks();
    };

    int result = 0;
    while (!t->stop) {
        vrk_msg m;
        for (int n = 0; n < kVrkThreadRingSlots && vrk_thread_get(t, &m, 0) == 0; ++n) {
            // The block can go at once because the arguments are in the message itself. Only a
            // camera selection is carried out on these DVRs; other operations are taken and
            // dropped.
            free(qel_live_msg_block(m));
            if (m.op != kLiveOpShow)
                continue;
            st.channel_mask = uint32_t(m.args[0]);
            st.pacing_channel = -1;
            if (sendDvrs(s, 0x1307, st.channel_mask) < 0 || sendDvrs(s, 0x1304, st.channel_mask) < 0) {
                result = -1;
                break;
            }
            resetWatch();
        }
        if (result < 0) {
            qel_live_failed(s);
            break;
        }
        // The wait is limited so that the loss check also runs when the DVR sends nothing at all.
        // At 4000 ms it outlasts the 3000 ms watch, so one empty wait is enough to make the check
        // due.
        const int ready = waitReadable(ra, 4000);
        if (ready < 0) {
            vrk_ra_set_reason(ra, 28, "[vrk_ra_timeout] sock_wait error!!");
            result = qel_live_failed(s);
            break;
        }
        if (ready > 0) {
            uint8_t *frame = vrk_ra_recv(ra);
            if (!frame) {
                vrk_ra_set_reason(ra, 28, "[vrk_ra_timeout] sock_wait error!!");
                result = qel_live_failed(s);
                break;
            }
            uint32_t total;
            memcpy(&total, frame + 16, 4);
            // The check comes before the frame is counted. After a long gap the camera is
            // therefore reported lost first, and its frame then reports the return.
            watchCheck();
            qel_live_dvrs_frame(s, frame, total);
        } else {
            watchCheck();
        }
    }
    if (result == 0) {
        sendDvrs(s, 0x1307, st.channel_mask);
        sendDvrs(s, 0x1307, st.channel_mask);
    }
    return result;
}

} // namespace qelint
