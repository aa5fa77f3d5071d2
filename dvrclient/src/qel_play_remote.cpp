// Remote playback: the main worker connects, checks the play right, speaks
// the DVR's playback commands (0x5AA5, or 0x55AA in protocol modes 2 and
// 3), turns the controls into commands, keeps a window of data requests
// outstanding, queues the received frames to the channel workers (mode 2
// decodes and delivers here) and reports position, rate and no-data.
// Every length the DVR sends is checked against the body it came in.
#include "qel_play.h"
#include "qel_live.h"
#include "qel_live_codec.h"
#include "vrk_codec.h"

#include "dl_common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qelint {

namespace {

// The bit of the connection's authority that qel_play_worker demands before it starts a run.
constexpr uint32_t kPlayRight = 2;
// 80 words of 4 bytes. The last one qel_play_stream_info_read touches is word 72 + 7 = 79, so a
// body must hold all 320 bytes.
constexpr uint32_t kStreamInfoSize = 320;
// Frames a control's answer may be preceded by before we give up on it.
constexpr int kMaxFramesBeforeAnswer = 100000;

// The wire's signed milliseconds; a position or rate beyond them (one the
// DVR reported, say) is held at the field's end rather than converted out of
// range.
int32_t milli(double v)
{
    const double ms = std::trunc(v * 1000.0);
    // NaN would pass through the clamp unpredictably and has no integer value, so it is sent as 0.
    // Ordinary values are cut toward zero: 1.5 gives 1500.
    if (std::isnan(ms))
        return 0;
    return int32_t(std::max(double(INT32_MIN), std::min(double(INT32_MAX), ms)));
}

// Controls with a real value carry it as the bytes of a double from args[12] on; postPos writes it
// to the same place.
double realArg(const vrk_msg &m)
{
    double r;
    memcpy(&r, &m.args[12], sizeof r);
    return r;
}

// On failure the connection's reason is already copied to the record, so callers just pass the
// false on.
bool send(qel_play_record *s, uint16_t cmd, const void *body, uint32_t length)
{
    if (vrk_ra_send_cmd(s->head.connection, cmd, body, length) < 0) {
        qel_copy_reason(&s->head);
        return false;
    }
    return true;
}

// The one-word commands of both framings go through here, in the connection's byte order.
bool sendWord(qel_play_record *s, uint16_t cmd, uint32_t v)
{
    uint8_t b[4];
    if (s->head.connection->big_endian)
        dl_put_be32(b, v);
    else
        dl_put_le32(b, v);
    return send(s, cmd, b, 4);
}

bool recv(qel_play_record *s, uint32_t *cmd, const uint8_t **body, uint32_t *length)
{
    return qel_recv_frame(&s->head, cmd, body, length) != nullptr;
}

// Negative values mark the base as unset; the next data report that meets the conditions in the
// run loop's pacing takes a new one.
void baseUnset(qel_play_state &st)
{
    st.base_frame = -1.0;
    st.base_wall = -1.0;
}

// After a jump, frames that build on earlier pictures cannot be decoded correctly, so each slot
// waits for a key frame.
void waitKeys(qel_play_state &st)
{
    for (int c = 0; c < kPlayCameras; ++c)
        st.channels[c].wait_key = 1;
}

// A new position: the pacing base unset, the queued frames dropped and
// every camera waiting for a key frame.
void restartAtPos(qel_play_record *s)
{
    baseUnset(s->st);
    qel_play_flush(s);
    waitKeys(s->st);
}

// Posts a seek to this worker's own ring. It is then handled by the drain like a user's, behind
// the controls already waiting, and with its answer awaited there.
void postPos(qel_play_record *s, double position)
{
    vrk_msg m{};
    m.op = kPlayOpPos;
    memcpy(&m.args[12], &position, sizeof position);
    vrk_thread_post(s->head.worker, &m);
}

// Opens a fresh window of requests. When playing, request_depth of them go out at once so that the
// DVR has the next one in hand while a reply is under way; when paused, a single other command
// goes out instead. The block count restarts because the replies now arrive as a burst.
bool requests(qel_play_record *s)
{
    qel_play_state &st = s->st;
    const bool be = s->head.connection->big_endian != 0;
    st.blocks_since_burst = 0;
    if (st.rate == 0.0)
        return send(s, be ? 0x0102 : 0x0001, nullptr, 0);
    for (int i = 0; i < st.request_depth; ++i)
        if (!send(s, be ? 0x0483 : 0x8155, nullptr, 0))
            return false;
    return true;
}

// With all false no camera worker is started, which suits mode 2, where the pictures are decoded
// on this thread. The audio slot is started either way.
void startChannels(qel_play_record *s, bool all)
{
    qel_play_state &st = s->st;
    // What this run reports is compared with what it reported itself.
    st.last_rate = 0.0;
    st.last_time = -1;
    st.status_word = 0;
    const int n = qel_play_cameras(s);
    for (int c = 0; c < kPlayCameras; ++c) {
        st.channels[c].wait_key = 1;
        if (all && c < n)
            qel_play_start_channel(s, c);
    }
    qel_play_start_channel(s, kPlayAudioSlot);
}

// Whether the frame of this channel may be queued.
bool camera(qel_play_record *s, uint32_t channel) { return channel < uint32_t(qel_play_cameras(s)); }

// What one control of the drain came to.
enum class Taken { Next, Failed, Last };

// The control drain of both framings: the ring's play controls, a ring's
// worth at most, each to the framing's one(s, m); a message of another kind
// ends it. After any control the data requests go out anew. False on a
// failure.
bool drainOps(qel_play_record *s, Taken (*one)(qel_play_record *, const vrk_msg &))
{
    vrk_thread *t = s->head.worker;
    vrk_msg m;
    int taken = 0;
    for (int n = 0; n < kVrkThreadRingSlots && vrk_thread_get(t, &m, 1) == 0; ++n) {
        // This relies on the play controls being numbered without a break from kPlayOpSkipMode to
        // kPlayOpStep.
        if (m.op < kPlayOpSkipMode || m.op > kPlayOpStep)
            return true;
        ++taken;
        const Taken r = one(s, m);
        if (r == Taken::Failed)
            return false;
        // The control that ends the drain has been counted too, so the requests still go out.
        if (r == Taken::Last)
            break;
    }
    return taken ? requests(s) : true;
}

// Receives up to a control's answer, handing the frames before it to
// onFrame; false on a failure or when it does not come.
template <typename F>
bool awaitAnswer(qel_play_record *s, uint32_t answer, const uint8_t **body, uint32_t *length, F onFrame)
{
    uint32_t cmd = 0;
    // On success body and length describe the answer. Frames met on the way are passed on rather
    // than dropped, because the DVR may have sent them before it saw the control.
    for (int k = 0; k < kMaxFramesBeforeAnswer; ++k) {
        if (!recv(s, &cmd, body, length))
            return false;
        if (cmd == answer)
            return true;
        onFrame(cmd, *body, *length);
    }
    return false;
}

// A run's start request and the DVR's answer to it, whose body is left in
// *body; false on a failure or another answer (reason kReasonRecvBody).
bool startExchange(qel_play_record *s, uint16_t cmd, const uint8_t *start, uint32_t size, const uint8_t **body,
                   uint32_t *length)
{
    uint32_t answer = 0;
    if (!send(s, cmd, start, size) || !recv(s, &answer, body, length))
        return false;
    if (answer != cmd) {
        qel_set_reason(&s->head, kReasonRecvBody);
        return false;
    }
    return true;
}

// A turn of a run's loop up to its frame: the queued controls done, the rate
// reported, the next frame received. 1 with a frame, 0 when the worker is
// told to stop, -1 on a failure.
int nextFrame(qel_play_record *s, Taken (*one)(qel_play_record *, const vrk_msg &), uint32_t *cmd,
              const uint8_t **body, uint32_t *length)
{
    const vrk_thread *t = s->head.worker;
    if (t->stop)
        return 0;
    if (!drainOps(s, one))
        return -1;
    qel_play_report_rate(s);
    // A receive that fails once stop is set is the normal end of a run, not an error.
    if (!recv(s, cmd, body, length))
        return t->stop ? 0 : -1;
    return 1;
}

// A show answered: play on from the frame shown.
void afterShow(qel_play_record *s)
{
    // The shown time is taken before the flush. With no frame shown yet there is no place to
    // return to, so no seek is posted.
    const uint32_t at = qel_play_shown_time(s);
    if (at)
        postPos(s, at / 1000.0);
    baseUnset(s->st);
    qel_play_flush(s);
}

} // namespace

void qel_play_post_start_ops(qel_play_record *s, bool le);

// Fills the stream description from a 320-byte block of big-endian words. The caller checks the
// length first.
void qel_play_stream_info_read(qel_play_stream_info &out, const uint8_t *body)
{
    auto w = [&](int i) { return dl_be32(body + 4 * i); };
    const uint32_t v = w(0);
    out.video_kind = v == 1 || v == 2 ? 2 : v == 4 ? 4 : 0;
    const uint32_t a = w(2);
    // The highest of the three top bits that is set decides. 0xA0000000 has bits 31 and 29 set and
    // gives 1024; with none set the result is 256.
    out.audio_type = (a >> 31) & 1 ? 1024 : (a >> 30) & 1 ? 256 : (a >> 29) & 1 ? 512 : 256;
    out.audio_param = int32_t(w(3));
    // Eight widths and then eight heights. Frames with the short header name one of these pairs by
    // index instead of carrying their size.
    for (int i = 0; i < 8; ++i) {
        out.widths[i] = int32_t(w(64 + i));
        out.heights[i] = int32_t(w(72 + i));
    }
}

// Writes the seven words of the start request. Position 3600.5 goes out as 3600500, and rate -2 as
// -2000, which is 0xFFFFF830 on the wire.
void qel_play_start_body_be(const qel_play_record *s, uint8_t out[28])
{
    const qel_play_state &st = s->st;
    dl_put_be32(out, uint32_t(st.date));
    dl_put_be32(out + 4, uint32_t(milli(st.position)));
    dl_put_be32(out + 8, uint32_t(milli(st.rate)));
    // Fixed at all ones; the stored shown mask reaches the DVR through the show control that
    // qel_play_post_start_ops queues.
    dl_put_be32(out + 12, 0xFFFFFFFFu);
    dl_put_be32(out + 16, st.skip_mask);
    dl_put_be32(out + 20, uint32_t(st.audio_channel.load()));
    dl_put_be32(out + 24, uint32_t(st.erec_only));
}

// Sorts one received frame by its command: pictures, text and sound go to the queues, and position
// reports update the state. pacing is true in the run loop alone. While a control's answer is
// awaited, a report must neither wait nor ask for more data, since the drain opens a new window
// afterwards.
void qel_play_on_frame_be(qel_play_record *s, uint32_t cmd, const uint8_t *body, uint32_t length, bool pacing)
{
    qel_play_state &st = s->st;
    // A missing body then fails the length tests below like a short one.
    if (!body)
        length = 0;
    qel_play_frame f{};
    f.date = uint32_t(st.reported_date.load());
    f.rate = st.rate;
    // The 32 commands of this range stand for 32 channels: 0x0463 is channel 3. A 16-byte header
    // precedes the picture data.
    if (cmd >= 0x0460 && cmd <= 0x047F && length >= 16) {
        const uint32_t ch = cmd - 0x0460;
        if (!camera(s, ch))
            return;
        f.time = dl_be32(body);
        f.width = dl_be16(body + 4);
        f.height = dl_be16(body + 6);
        f.key = body[8] != 0;
        const uint8_t code = body[11];
        f.codec_kind = code == 1 || code == 2 ? 2 : code == 4 ? 4 : 0;
        f.pic_struct = body[12];
        f.decode_only = body[13] == 0;
        // Remembered per channel because the frames with the short header, handled next, do not
        // say their codec.
        st.channels[ch].codec_kind = f.codec_kind;
        st.channels[ch].pic_struct = f.pic_struct;
        qel_play_queue(s, int(ch), f, body + 16, int32_t(length - 16));
        return;
    }
    if (cmd >= 0x04A0 && cmd <= 0x04BF && length >= 12) {
        const uint32_t ch = cmd - 0x04A0;
        if (!camera(s, ch))
            return;
        f.time = dl_be32(body);
        f.key = body[4] != 0;
        // An index beyond the eight known sizes leaves width and height 0 instead of reading past
        // the tables.
        const uint8_t res = body[5];
        f.width = res < 8 ? st.stream.widths[res] : 0;
        f.height = res < 8 ? st.stream.heights[res] : 0;
        f.decode_only = body[8] == 0;
        f.codec_kind = st.channels[ch].codec_kind;
        qel_play_queue(s, int(ch), f, body + 12, int32_t(length - 12));
        return;
    }
    if (cmd >= 0x04E0 && cmd <= 0x04FF && length >= 4) {
        const uint32_t ch = cmd - 0x04E0;
        if (!camera(s, ch))
            return;
        f.time = dl_be32(body);
        f.text = 1;
        // The text ends at its first NUL, if any.
        const uint8_t *t = body + 4;
        const uint32_t n = uint32_t(strnlen(reinterpret_cast<const char *>(t), length - 4));
        qel_play_queue(s, int(ch), f, t, int32_t(n));
        return;
    }
    if (cmd >= 0x04C0 && cmd <= 0x04DF) {
        const int32_t ch = int32_t(cmd - 0x04C0);
        // Sound still arriving for a channel that is no longer selected is dropped here.
        if (length < 5 || ch != st.audio_channel)
            return;
        // The sound is cut into five equal parts stamped 200 ms apart. With length 2004 each part
        // has 400 bytes, at t, t + 200 and so on to t + 800. Bytes left over by the division are
        // not queued.
        const uint32_t part = (length - 4) / 5;
        if (!part)
            return;
        const uint32_t t = dl_be32(body);
        f.audio_channel = ch;
        for (uint32_t i = 0; i < 5; ++i) {
            f.time = t + 200 * i;
            qel_play_queue(s, kPlayAudioSlot, f, body + 4 + i * part, int32_t(part));
        }
        return;
    }
    if (cmd != 0x0483 && cmd != 0x0484)
        return;
    // Counted down before the length test, so a short step report still settles its step.
    // Otherwise pending_steps would stay up and hold back the rate and the paused polling.
    if (cmd == 0x0484 && st.pending_steps > 0)
        --st.pending_steps;
    // A report shorter than its four words is ignored.
    if (length < 16)
        return;
    st.nodata = dl_be32(body);
    const uint32_t date = dl_be32(body + 4), time = dl_be32(body + 8);
    // While a step is outstanding the reported rate is ignored, so that the rate 0 set by the step
    // control stands. The word is signed thousandths: 2500 is rate 2.5.
    if (st.pending_steps <= 0)
        st.rate = int32_t(dl_be32(body + 12)) / 1000.0;
    qel_play_set_position(s, date, time);
    qel_play_report_nodata(s);
    if (cmd == 0x0483 && pacing && st.rate != 0.0) {
        const double now = dl_time_of_day_ms();
        if ((st.base_frame < 0 || st.base_wall < 0 || now < st.base_wall) && time > 0) {
            st.base_frame = time;
            st.base_wall = now;
        }
        // d1 measures the reported time against the base, d2 the frame on screen. Until a frame is
        // shown, d1 stands in for d2.
        const int d1 = qel_play_delay(s, time, 0);
        const uint32_t shownAt = qel_play_shown_time(s);
        const int d2 = shownAt > 0 ? qel_play_delay(s, shownAt, 0) : d1;
        const int wait = d1 - st.buffering;
        // A moderate lead over the buffering time is slept off exactly: d1 of 700 with buffering
        // 500 waits 200 ms. Anything else is left to the throttle.
        if (wait > 0 && wait < 500)
            vrk_thread_wait(s->head.worker, wait);
        else
            qel_play_throttle(s);
        // So large a difference means the base no longer fits the play; the next report takes a
        // new one.
        if (d1 > 3000 || d2 < -1000)
            baseUnset(st);
        // One request per report keeps the number outstanding at the depth that requests() opened.
        send(s, 0x0483, nullptr, 0);
    }
    // The fifth word is optional. A change is reported once, and a return to 0 is stored without
    // an event, so the same status can be reported again later.
    if (length >= 20) {
        const uint32_t word = dl_be32(body + 16);
        if (word != st.status_word) {
            st.status_word = word;
            if (word)
                qel_play_report(s, kPlayEvStatus, int64_t(int32_t(word)));
        }
    }
}

namespace {

// A seek's answer may carry the stream information of where it lands; it
// comes only whole.
void readSeekInfo(qel_play_state &st, const uint8_t *body, uint32_t length)
{
    // The answer's first word must have the bit that a position request sets, and the body at
    // least 28 + 320 = 348 bytes.
    if (length >= 28 + kStreamInfoSize && (dl_be32(body) & 2))
        qel_play_stream_info_read(st.stream, body + 28);
}

// One control of a 0x5AA5 DVR: a 0x0482 request and its answer (a step:
// 0x0484, unanswered).
Taken opBe(qel_play_record *s, const vrk_msg &m)
{
    qel_play_state &st = s->st;
    // The rate is zeroed before the request goes out, and pending_steps rises once it is sent. The
    // matching 0x0484 report lowers it again in qel_play_on_frame_be.
    if (m.op == kPlayOpStep) {
        st.rate = 0.0;
        baseUnset(st);
        if (!sendWord(s, 0x0484, uint32_t(m.args[0])))
            return Taken::Failed;
        ++st.pending_steps;
        return Taken::Next;
    }
    // One fixed layout serves all controls. The first word tells which fields count, and the
    // others stay zero.
    uint8_t b[44] = {};
    uint32_t mask = 0;
    const double real = realArg(m);
    switch (m.op) {
    case kPlayOpRate:
        mask = 1;
        dl_put_be32(b + 4, uint32_t(milli(real)));
        break;
    case kPlayOpPos:
        mask = 2;
        dl_put_be32(b + 8, uint32_t(milli(real)));
        // The time alone does not name a position; the date goes with it.
        dl_put_be32(b + 24, uint32_t(st.date));
        break;
    case kPlayOpShow:
        mask = 4;
        st.shown_mask = uint32_t(m.args[0]);
        dl_put_be32(b + 12, st.shown_mask);
        break;
    case kPlayOpSkip:
        mask = 8;
        st.skip_mask = qel_skip_mask(st.skip_mask, m.args[0], m.args[1] != 0);
        dl_put_be32(b + 16, st.skip_mask);
        break;
    case kPlayOpAudio:
        mask = 16;
        st.audio_channel = m.args[0];
        dl_put_be32(b + 20, uint32_t(m.args[0]));
        break;
    case kPlayOpShowEx:
        // 4 + 32: the shown mask and the two extended masks travel together, each at its own
        // offset.
        mask = 36;
        if (st.memory_management)
            qel_play_release_decoders(s);
        qel_play_set_ext_masks(st, uint32_t(m.args[0]), uint32_t(m.args[1]));
        dl_put_be32(b + 12, st.shown_mask);
        dl_put_be32(b + 28, st.ext_mask);
        dl_put_be32(b + 32, st.ext_mask2);
        break;
    case kPlayOpFramePerSpeed:
        mask = 64;
        st.frame_per_speed = real;
        // The sign is dropped, so -1.5 is sent as 1500.
        dl_put_be32(b + 36, uint32_t(std::abs(milli(real))));
        break;
    case kPlayOpSkipMode:
        mask = 128;
        st.skip_mode = m.args[0];
        dl_put_be32(b + 40, uint32_t(m.args[0]));
        break;
    }
    dl_put_be32(b, mask);
    if (!send(s, 0x0482, b, sizeof b))
        return Taken::Failed;
    uint32_t length = 0;
    const uint8_t *body = nullptr;
    // Frames already under way are still played, but without pacing or new requests.
    const auto onFrame = [s](uint32_t cmd, const uint8_t *frame, uint32_t n) {
        if (n)
            qel_play_on_frame_be(s, cmd, frame, n, false);
    };
    if (!awaitAnswer(s, 0x0482, &body, &length, onFrame))
        return Taken::Failed;
    switch (m.op) {
    case kPlayOpShow:
    case kPlayOpShowEx:
        afterShow(s);
        break;
    case kPlayOpRate: {
        const uint32_t at = qel_play_shown_time(s);
        // The DVR has sent beyond the frame on screen by the time a pause is answered. A second
        // request takes it back to the shown time, so that play later resumes from there. The time
        // is already in milliseconds and needs no conversion.
        if (real == 0.0 && st.rate != 0.0 && at > 0) {
            uint8_t p[36] = {};
            dl_put_be32(p, 2);
            dl_put_be32(p + 8, at);
            dl_put_be32(p + 24, uint32_t(st.date));
            // Its answer is awaited here: left in the stream it would be
            // taken for the next control's.
            if (!send(s, 0x0482, p, sizeof p) || !awaitAnswer(s, 0x0482, &body, &length, onFrame))
                return Taken::Failed;
            readSeekInfo(st, body, length);
        }
        // The rate is stored after the answers, because reports handled while waiting for them may
        // have set it to the old one.
        qel_play_flush(s);
        st.rate = real;
        baseUnset(st);
        break;
    }
    case kPlayOpPos:
        restartAtPos(s);
        readSeekInfo(st, body, length);
        break;
    default:
        break;
    }
    return Taken::Next;
}

// Runs one playback on a 0x5AA5 connection: the start exchange, the channel workers, the first
// window of requests, then one frame per turn. It returns 0 when told to stop and -1 on a failure.
int qel_play_run_be(qel_play_record *s)
{
    qel_play_state &st = s->st;
    vrk_thread *t = s->head.worker;
    // The controls wait in the ring during the start exchange and are sent by the first drain,
    // when the DVR has begun the play.
    qel_play_post_start_ops(s, false);
    uint8_t start[28];
    qel_play_start_body_be(s, start);
    uint32_t cmd = 0, length = 0;
    const uint8_t *body = nullptr;
    if (!startExchange(s, 0x0480, start, sizeof start, &body, &length))
        return -1;
    // In the start answer the stream information follows 8 bytes, not 28 as in a seek's answer. A
    // shorter answer leaves the stored description unchanged.
    if (length >= 8 + kStreamInfoSize)
        qel_play_stream_info_read(st.stream, body + 8);
    st.offset = 0;
    startChannels(s, true);
    baseUnset(st);
    st.request_depth = 3;
    st.pending_steps = 0;
    st.nodata = st.last_nodata = 0xFFFFFFFFu;
    st.nodata_public = st.nodata;
    qel_play_report(s, kPlayEvNoData, -1);
    if (!requests(s))
        return -1;
    int turn;
    while ((turn = nextFrame(s, opBe, &cmd, &body, &length)) > 0) {
        qel_play_on_frame_be(s, cmd, body, length, true);
        // When paused, reports bring no new requests, so this poll keeps frames coming and the
        // loop turning. With a step outstanding its report is awaited instead.
        if (st.rate == 0.0 && st.pending_steps <= 0) {
            vrk_thread_wait(t, 200);
            if (!send(s, 0x0102, nullptr, 0))
                return -1;
        }
    }
    return turn;
}

// The block header of both modes: counts, position and rate.
bool blockHeader(qel_play_record *s, const uint8_t *body, uint32_t length, uint32_t *count)
{
    qel_play_state &st = s->st;
    if (length < 16)
        return false;
    *count = dl_le16(body);
    st.nodata = dl_le16(body + 2);
    const uint32_t date = dl_le32(body + 4), time = dl_le32(body + 8);
    st.rate = int32_t(dl_le32(body + 12)) / 1000.0;
    st.reported_date = int32_t(date);
    st.time = qel_live_stamp(int32_t(date), int32_t(time));
    return true;
}

// Reached when the block was walked to its end; blocks given up midway return before it, so they
// move neither the position nor the count.
void blockEnd(qel_play_record *s, const uint8_t *body)
{
    qel_play_report_nodata(s);
    qel_play_set_position(s, dl_le32(body + 4), dl_le32(body + 8));
    ++s->st.blocks_since_burst;
}

} // namespace

// Decodes the pictures of one mode 2 block here on the main worker and delivers them through the
// callback, with no channel queue between. Each entry is a control word, 8 bytes per piece and the
// data padded to 4 bytes.
void qel_play_block_mode2(qel_play_record *s, const uint8_t *body, uint32_t length)
{
    qel_play_state &st = s->st;
    uint32_t count = 0;
    if (!body || !blockHeader(s, body, length, &count))
        return;
    size_t at = 16;
    const int cams = qel_play_cameras(s);
    for (uint32_t i = 0; i < count; ++i) {
        // at stays within length thanks to the checks below, so this subtraction cannot wrap.
        if (length - at < 4)
            break;
        // Bits 0 to 6 hold the piece count, bit 7 the flag, bits 24 to 27 the channel and the top
        // four the kind. 0x02000083 means 3 pieces, flag 1, channel 2, kind 0.
        const uint32_t word = dl_le32(body + at);
        const uint32_t pieces = word & 0x7F;
        if (pieces != 1 && pieces != 3)
            return;  // the rest of the block is abandoned, unreported
        const int flag = (word >> 7) & 1;
        const int ch = int((word >> 24) & 0xF);
        const int kind = int(word >> 28);
        if (length - at - 4 < 8 * pieces)
            return;
        h264_nal_desc descs[3];
        // 64 bits wide, so that three large lengths cannot wrap to a small sum and pass the test
        // below.
        uint64_t total = 0;
        for (uint32_t p = 0; p < pieces; ++p) {
            const uint8_t *d = body + at + 4 + 8 * p;
            descs[p].nal_ref_idc = dl_le16(d);
            descs[p].nal_unit_type = dl_le16(d + 2);
            descs[p].length = dl_le32(d + 4);
            total += descs[p].length;
        }
        const size_t dataAt = at + 4 + 8 * pieces;
        // Rounds up to a multiple of 4: 10 bytes of data occupy 12.
        const uint64_t padded = (total + 3) & ~uint64_t(3);
        if (padded > length - dataAt)
            return;  // a frame that does not fit ends the block
        // Moved on before any of the skips below, so that a frame not used is still stepped over.
        at = dataAt + size_t(padded);
        if (ch >= cams)
            continue;
        qel_play_slot &slot = st.channels[ch];
        // An entry of three pieces serves as the key frame here, and a single piece does not end
        // the wait.
        if (pieces == 3)
            slot.wait_key = 0;
        if (slot.wait_key)
            continue;
        // Made with the channel's first usable frame and kept in the slot. If it cannot be made,
        // the frame is skipped and the next one tries again.
        if (!slot.codec)
            slot.codec = live_codec_new(kCodecH264, 0);
        vrk_codec *codec = slot.codec;
        if (!codec)
            continue;
        // The decoder reads a window beyond each payload: copy with padding.
        std::vector<uint8_t> buf(size_t(total) + 4096, 0);
        memcpy(buf.data(), body + dataAt, size_t(total));
        size_t off = 0;
        for (uint32_t p = 0; p < pieces; ++p) {
            // The pieces lie one after another in buf. These pointers hold until the end of this
            // turn, so decoding has to happen within it.
            descs[p].payload = buf.data() + off;
            off += descs[p].length;
        }
        qel_picture pic{};
        // Frames of other kinds are decoded too, though not delivered, so the decoder's reference
        // pictures keep up with the stream. A picture that is neither 352 nor 704 wide is
        // discarded.
        const bool ok = vrk_codec_decode(int(pieces), descs, codec, flag) == 0 &&
                        vrk_codec_get_picture(codec, &pic) == 0 && (pic.width == 352 || pic.width == 704);
        if (!ok)
            continue;  // the slot shows nothing of it
        const auto av = qel_state_cb(st, &qel_play_state::av_cb, &qel_play_state::av_user);
        if (av.cb && kind == 0)
            av.cb(av.user, ch, &st.time, &pic, nullptr, nullptr);
    }
    blockEnd(s, body);
}

// Splits one mode 3 block into its frames and queues them to the channel workers. The frames have
// no time of their own; all take the date and time of the block header.
void qel_play_block_mode3(qel_play_record *s, const uint8_t *body, uint32_t length)
{
    qel_play_state &st = s->st;
    uint32_t count = 0;
    if (!body || !blockHeader(s, body, length, &count))
        return;
    const bool ntsc = s->head.connection->ntsc != 0;
    const int cams = qel_play_cameras(s);
    size_t at = 16;
    for (uint32_t i = 0; i < count; ++i) {
        if (length - at < 72)
            return;
        const uint8_t *r = body + at;
        // The low 24 bits give the size of the entry with its 72-byte header, bits 24 to 27 the
        // channel, and bit 31 marks a frame to decode without showing.
        const uint32_t word = dl_le32(r);
        const uint32_t size = word & 0xFFFFFF;
        // A 20-bit length whose top four bits share a byte with the frame type. Bytes 0x34, 0x12,
        // 0x01 give 0x11234, or 70196.
        const uint32_t dataLen = uint32_t(r[8]) | uint32_t(r[9]) << 8 | uint32_t(r[10] & 0xF) << 16;
        // The order counts: size is known to be at least 72 before 72 is taken from it.
        if (size < 72 || size > length - at || dataLen > size - 72)
            return;  // a frame that does not fit ends the block, unreported
        at += size;
        const int ch = int((word >> 24) & 0xF);
        if (ch >= cams)
            continue;
        qel_play_frame f{};
        f.date = dl_le32(body + 4);
        f.time = dl_le32(body + 8);
        // The top two bits of the byte that also holds the end of the length. Zero there means a
        // key frame.
        f.key = ((r[10] >> 6) & 3) == 0;
        f.decode_only = (word >> 31) & 1;
        const int code = r[15] >> 4;
        // Code 1 is 704 wide at half height, 2 is 352 wide at half height and 9 is 704 wide at
        // full height. An unknown code leaves both sizes 0.
        f.width = code == 1 || code == 9 ? 704 : code == 2 ? 352 : 0;
        f.height = code == 1 || code == 2 ? (ntsc ? 240 : 288) : code == 9 ? (ntsc ? 480 : 576) : 0;
        f.rate = st.rate;
        f.codec_kind = 2;
        const uint8_t *header = nullptr;
        int headerLen = 0;
        // The stream leaves out the decoder header, so the one chosen by bytes 12 and 13 is put
        // before the key frame's data. If there is none, the data is queued as it came.
        if (f.key && vrk_codec_get_header(r[12], r[13], &header, &headerLen) == 0 && header && headerLen > 0) {
            std::vector<uint8_t> joined(size_t(headerLen) + dataLen);
            memcpy(joined.data(), header, size_t(headerLen));
            memcpy(joined.data() + headerLen, r + 72, dataLen);
            qel_play_queue(s, ch, f, joined.data(), int32_t(joined.size()));
        } else {
            qel_play_queue(s, ch, f, r + 72, int32_t(dataLen));
        }
    }
    blockEnd(s, body);
}

namespace {

// Decodes sound on this thread and delivers it at once. A 12-byte header starts with date and
// time, and a body with nothing after it is ignored.
void audioLe(qel_play_record *s, const uint8_t *body, uint32_t length)
{
    qel_play_state &st = s->st;
    if (!body || length <= 12)
        return;
    const bool mode2 = s->head.connection->protocol_mode == 2;
    if (!st.audio_codec)
        st.audio_codec = live_codec_new(mode2 ? kCodecG711 : kCodecG726, mode2 ? 6032 : 8000);
    qel_audio audio{};
    if (!st.audio_codec || live_codec_decode_audio(st.audio_codec, body + 12, int32_t(length - 12), &audio) != 0)
        return;
    const auto av = qel_state_cb(st, &qel_play_state::av_cb, &qel_play_state::av_user);
    if (av.cb) {
        const qel_time_stamp stamp = qel_live_stamp(int32_t(dl_le32(body)), int32_t(dl_le32(body + 4)));
        av.cb(av.user, st.audio_channel, &stamp, nullptr, nullptr, &audio);
    }
}

} // namespace

// Used while a control's answer is awaited: the data is played but not acknowledged or paced. The
// run loop handles 0x8155 itself because it must do both.
void qel_play_on_frame_le(qel_play_record *s, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    if (!body || !length)
        return;
    if (cmd == 0x8155 || cmd == 0x8157) {
        if (s->head.connection->protocol_mode == 2)
            qel_play_block_mode2(s, body, length);
        else
            qel_play_block_mode3(s, body, length);
    } else if (cmd == 0x815A) {
        audioLe(s, body, length);
    }
}

namespace {

// One control of a 0x55AA DVR: its request and the answer of the same
// command.
Taken opLe(qel_play_record *s, const vrk_msg &m)
{
    qel_play_state &st = s->st;
    if (m.op == kPlayOpFramePerSpeed || m.op == kPlayOpSkipMode)
        return Taken::Last;  // these DVRs have no such setting
    const double real = realArg(m);
    // Set in the same expression as the send, so that the answer awaited below is the one to the
    // command actually sent.
    uint16_t cmd = 0;
    bool sent = false;
    switch (m.op) {
    // This framing has no extended masks on the wire. They are kept in the state, and the DVR gets
    // the resulting shown mask.
    case kPlayOpShowEx:
        qel_play_set_ext_masks(st, uint32_t(m.args[0]), uint32_t(m.args[1]));
        sent = sendWord(s, cmd = 0x8156, st.shown_mask);
        break;
    case kPlayOpShow:
        st.shown_mask = uint32_t(m.args[0]);
        sent = sendWord(s, cmd = 0x8156, st.shown_mask);
        break;
    case kPlayOpAudio:
        st.audio_channel = m.args[0];
        sent = sendWord(s, cmd = 0x8159, uint32_t(m.args[0]));
        break;
    case kPlayOpSkip:
        sent = sendWord(s, cmd = 0x8158, uint32_t(m.args[1]));
        break;
    case kPlayOpRate:
        sent = sendWord(s, cmd = 0x8153, uint32_t(milli(real)));
        break;
    // Date first, then the time, both little-endian whatever the other controls use.
    case kPlayOpPos: {
        uint8_t b[8];
        dl_put_le32(b, uint32_t(st.date));
        dl_put_le32(b + 4, uint32_t(milli(real)));
        sent = send(s, cmd = 0x8152, b, 8);
        break;
    }
    case kPlayOpStep:
        sent = sendWord(s, cmd = 0x8154, uint32_t(m.args[0]));
        break;
    }
    if (!sent)
        return Taken::Failed;
    uint32_t length = 0;
    const uint8_t *body = nullptr;
    const auto onFrame = [s](uint32_t got, const uint8_t *frame, uint32_t n) {
        qel_play_on_frame_le(s, got, frame, n);
    };
    if (!awaitAnswer(s, cmd, &body, &length, onFrame))
        return Taken::Failed;
    switch (m.op) {
    case kPlayOpShowEx:
    case kPlayOpShow:
        afterShow(s);
        break;
    case kPlayOpRate:
    // Applied after the answer, since each block met while waiting sets the rate from its own
    // header. The queued frames belong to the old speed and are dropped.
    case kPlayOpStep:
        // A step pauses.
        st.rate = m.op == kPlayOpStep ? 0.0 : real;
        baseUnset(st);
        qel_play_flush(s);
        break;
    case kPlayOpPos:
        restartAtPos(s);
        break;
    default:
        break;
    }
    return Taken::Next;
}

// The counterpart of qel_play_run_be for protocol modes 2 and 3. Here each data block is
// acknowledged after pacing, which is what holds the DVR to the speed of play.
int qel_play_run_le(qel_play_record *s)
{
    qel_play_state &st = s->st;
    vrk_thread *t = s->head.worker;
    vrk_ra *ra = s->head.connection;
    qel_play_post_start_ops(s, true);
    // The words at 12 and 16 are not filled in and go out as zero.
    uint8_t b[24] = {};
    dl_put_le32(b, uint32_t(st.date));
    dl_put_le32(b + 4, uint32_t(milli(st.position)));
    dl_put_le32(b + 8, uint32_t(milli(st.rate)));
    dl_put_le32(b + 20, st.skip_mask);
    uint32_t cmd = 0, length = 0;
    const uint8_t *body = nullptr;
    if (!startExchange(s, 0x8150, b, sizeof b, &body, &length))
        return -1;
    // The start position is sent again as a seek. It stands in the ring behind any show control
    // posted above, so the mask is in place first.
    postPos(s, st.position);
    st.nodata = st.last_nodata = 0xFFFF;
    st.nodata_public = st.nodata;
    qel_play_report(s, kPlayEvNoData, 0xFFFF);
    // Mode 3 queues its pictures and needs the camera workers; mode 2 gets the audio slot alone.
    startChannels(s, ra->protocol_mode == 3);
    baseUnset(st);
    st.request_depth = 3;
    st.blocks_since_burst = 0;
    int turn;
    while ((turn = nextFrame(s, opLe, &cmd, &body, &length)) > 0) {
        if (cmd == 0x8155 && length) {
            if (ra->protocol_mode == 2)
                qel_play_block_mode2(s, body, length);
            else
                qel_play_block_mode3(s, body, length);
            // The block functions give no result, so the length is tested again before the time is
            // read.
            if (length >= 16) {
                const double time = dl_le32(body + 8);
                const double now = dl_time_of_day_ms();
                // The blocks that answer the opening burst arrive bunched and would give a false
                // base. With depth 3 the base waits until the fourth block since the burst.
                if ((st.base_frame < 0 || st.base_wall < 0 || now < st.base_wall) && time > 0 &&
                    st.blocks_since_burst > st.request_depth) {
                    st.base_frame = time;
                    st.base_wall = now;
                }
                const int d = qel_play_delay(s, time, 0);
                // A difference of over 5 s either way makes the base worthless; a later block sets
                // a new one.
                if (d < -5000 || d > 5000)
                    st.base_frame = -1.0;
                qel_play_throttle(s);
            }
        }
        // While paused, each 0x0001 received is answered with another, which keeps traffic going.
        // The wait at the end of the turn limits its rate.
        if (cmd == 0x0001 && st.rate == 0.0 && !send(s, 0x0001, nullptr, 0))
            return -1;
        if (cmd == 0x8155 && !sendWord(s, 0x8155, 1))
            return -1;
        if (cmd == 0x815A)
            audioLe(s, body, length);
        if (st.rate == 0.0)
            vrk_thread_wait(t, 200);
    }
    return turn;
}

} // namespace

// Queues the stored view settings as controls, for the run's first drain to apply. The extended
// show takes the place of the plain one, and a plain mask of all ones needs no control.
void qel_play_post_start_ops(qel_play_record *s, bool le)
{
    qel_play_state &st = s->st;
    if (st.ext_mask || st.ext_mask2)
        vrk_thread_post_op(s->head.worker, kPlayOpShowEx, {int32_t(st.ext_mask), int32_t(st.ext_mask2)}, 1);
    else if (st.shown_mask != 0xFFFFFFFFu)
        vrk_thread_post_op(s->head.worker, kPlayOpShow, {int32_t(st.shown_mask.load())}, 1);
    // opLe ends the drain at either of the two settings below, so posting them would hold up the
    // controls behind them.
    if (le)
        return;
    if (st.frame_per_speed > 0) {
        vrk_msg f{};
        f.op = kPlayOpFramePerSpeed;
        memcpy(&f.args[12], &st.frame_per_speed, sizeof(double));
        vrk_thread_post(s->head.worker, &f);
    }
    if (st.skip_mode) {
        vrk_msg f{};
        f.op = kPlayOpSkipMode;
        f.args[0] = st.skip_mode;
        vrk_thread_post(s->head.worker, &f);
    }
}

// Thread entry of remote playback: connects, checks the play right and chooses the run for the
// connection's framing. Whatever the outcome, it ends in qel_worker_end with the result, and the
// return value is 0 in each case.
int qel_play_worker(void *arg)
{
    auto *s = static_cast<qel_play_record *>(arg);
    vrk_ra *ra = s->head.connection;
    qel_clear_reason_text(&s->head);
    int result = vrk_ra_connect(ra);
    // Sent before the right is checked, so a user without it sees a successful connect and then
    // the end with its own reason.
    qel_play_report(s, QEL_EV_CONNECT, result);
    if (result < 0) {
        qel_copy_reason(&s->head);
        result = -1;
    } else if (!(ra->authority & kPlayRight)) {
        qel_set_reason(&s->head, kReasonNoPlayAuthority);
        result = -1;
    } else {
        live_codec_delete(s->st.audio_codec);
        s->st.audio_codec = nullptr;
        if (ra->big_endian)
            result = qel_play_run_be(s);
        else if (ra->protocol_mode == 2 || ra->protocol_mode == 3)
            result = qel_play_run_le(s);
    }
    qel_worker_end(&s->head, s->rt, result);
    return 0;
}

} // namespace qelint
