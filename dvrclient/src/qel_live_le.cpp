// The main worker's loops for 0x55AA DVRs: the protocol-mode starts, the
// mode-3 loop that queues to the channel workers, the adaptive frame-skip
// control, and the frame readers of those loops.
#include "qel_live.h"
#include "qel_live_codec.h"
#include "vrk_codec.h"

#include "dl_common.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qelint {

namespace {

using Rd = qel_live_reader;

// A skip value's step: the values up to `upTo` (from the step before) map to
// `value`.
struct EchoStep {
    // Inclusive upper bound. The lookup takes the first match, so a table's entries must stand in
    // ascending order.
    int upTo;
    int value;
};

// The level at or below which a skip value may be lowered, and the value it
// is lowered to.
constexpr EchoStep kLowerThreshold[] = {{0, 6}, {1, 4}, {3, 3}, {7, 2}, {24, 1}};
// A skip of 10 goes to 5 and one of 11 to 10. Values above 29 are not in the table and take the
// caller's fallback.
constexpr EchoStep kLoweredSkip[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {6, 4}, {10, 5}, {15, 10}, {29, 15}};

// Returns the value of the first step whose bound is not below echo, else `beyond`. With
// kLowerThreshold an echo of 5 passes the bounds 0, 1 and 3 and stops at 7, giving 2.
template <size_t N>
int echoStep(const EchoStep (&steps)[N], int echo, int beyond)
{
    for (const EchoStep &step : steps)
        if (echo <= step.upTo)
            return step.value;
    return beyond;
}

// Skip values above 24 give 0, so only a level of 0 or less lets them come down.
int threshold(int echo) { return echoStep(kLowerThreshold, echo, 0); }

// Anything from 30 up to the cap of 59 falls to 29 in one step, and the table takes over from
// there.
int lower(int echo) { return echoStep(kLoweredSkip, echo, 29); }

// Sends a command whose body is the words in little-endian order; negative when the send failed.
// The buffer holds 40 words, and words past that are dropped.
int sendLe(qel_live_record *s, uint16_t cmd, std::initializer_list<uint32_t> words)
{
    uint8_t body[4 * 40];
    uint32_t n = 0;
    for (uint32_t w : words)
        if (n + 4 <= sizeof body) {
            // Shifting the bytes out fixes the wire order whatever the host's own byte order is.
            for (int b = 0; b < 4; ++b)
                body[n + b] = uint8_t(w >> (8 * b));
            n += 4;
        }
    return vrk_ra_send_cmd(s->head.connection, cmd, body, n);
}

// The channel mask limited to the cameras present.
uint32_t presentMask(qel_live_record *s)
{
    // The camera count is tested before channels[n] is read, so entries at or past the count are
    // not looked at. Their mask bits are cleared all the same.
    const vrk_ra *ra = s->head.connection;
    uint32_t mask = s->st.channel_mask;
    for (int n = 0; n < kLiveCameras; ++n)
        if (n >= qel_live_cameras(s) || !ra->channels[n].present)
            mask &= ~(1u << n);
    return mask;
}

// One reply of this command; the others on the way are dropped.
const uint8_t *awaitLe(qel_live_record *s, uint16_t cmd, uint32_t *length)
{
    return qel_live_await(s, cmd, length, nullptr);
}

// Ports A, B and C of the DVR (0x100A, else its web page); -1 when an
// exchange failed.
int askPorts(qel_live_record *s)
{
    // Without a callback there is nobody to report the ports to, so the exchange is skipped and
    // counts as done.
    if (!s->head.cb)
        return 0;
    uint32_t length = 0;
    const uint8_t *body;
    if (vrk_ra_send_cmd(s->head.connection, 0x100A, nullptr, 0) < 0 || !(body = awaitLe(s, 0x100A, &length)))
        return -1;
    // A full answer is reported by the frame handler, whose result is dropped by the comma. A
    // shorter answer is no failure: the web page is asked instead.
    if (length >= 12)
        return qel_live_le_frame(s, 0x100A, body, length), 0;
    static const char kCommand[] = "cat /www/pages/index_ie.html | grep SetDvrInfo2";
    // sizeof counts the terminating zero, so it is sent as part of the command.
    if (vrk_ra_send_cmd(s->head.connection, 0x0003, kCommand, sizeof kCommand) < 0 ||
        !(body = awaitLe(s, 0x0003, &length)))
        return -1;
    // The first number only tells whether the page could be read. For "location.host, 80, 9000"
    // port A becomes 9000; when the text is not found it becomes 8000. Ports B and C are reported
    // as constants either way.
    int second = 8000;
    const int first = qel_live_web_port(body, length, &second);
    const int a = first < 0 ? 8000 : second;
    qel_report(&s->head, s->rt, QEL_EV_LIVE_PORT_A, a);
    qel_report(&s->head, s->rt, QEL_EV_LIVE_PORT_B, 8000);
    qel_report(&s->head, s->rt, QEL_EV_LIVE_PORT_C, 80);
    return 0;
}


constexpr size_t kPiecePadding = 4096;

void setCode(qel_live_record *s, int code)
{
    qel_set_reason(&s->head, code);
}

// The answer of 0x8114 (older loop) and 0x8110: 0 accepted, else -1 with
// the reason.
int startAnswer(qel_live_record *s, const uint8_t *body, uint32_t length)
{
    const Rd r{body, length};
    // A nonzero first word means accepted. Only when it is zero does the second word hold a code,
    // read as signed.
    if (r.u32(0) != 0)
        return 0;
    const int32_t code = int32_t(r.u32(4));
    if (code == -1)
        qel_live_set_reason(s, 73, "ALL Network Channel used!!");
    else if (code == -2)
        setCode(s, 49);
    else if (code == -100)
        qel_live_set_reason(s, 74, "Network Port Mismatched!!");
    else
        setCode(s, 58);
    return -1;
}

// The worker's own pacing of decoded frames (ms of day and local ms).
struct WorkerPace {
    // Both belong to one reference frame and are set together; -1 means that there is no reference
    // yet.
    double frame = -1.0, tick = -1.0;
};

// Waits until the frame is due against the reference frame. If the reference is 1000 at tick
// 50000, a frame stamped 1200 that comes at tick 50050 is due in 200 - 50 = 150 ms. The reference
// stays put from frame to frame, so small waiting errors do not add up.
void pace(qel_live_record *s, WorkerPace &p, double frameTime, double low, double high)
{
    const double now = double(dl_clock().ticksMs());
    // A new reference is taken on the first frame and when either clock runs backwards, as the
    // time of day does at midnight.
    if (p.frame < 0 || frameTime < p.frame || now < p.tick) {
        p.frame = frameTime;
        p.tick = now;
    }
    double delay = (frameTime - p.frame) - (now - p.tick);
    // Outside the caller's window the two clocks no longer belong together, for example after a
    // gap. The frame becomes the new reference and goes out almost at once.
    if (delay < low || delay > high) {
        p.frame = frameTime;
        p.tick = now;
        delay = 0;
    }
    // The wait is at least 1 ms, even for a late frame, and at most 300 ms. What is cut off a
    // longer delay is not lost: the reference did not move, so the following frames still see it.
    vrk_thread_wait(s->head.worker, int(std::clamp(delay, 1.0, 300.0)));
}

// The pieces of a media body as decoder input: false when the table or the
// pieces run past the body, or there are more pieces than the decoder takes.
bool pieces(const uint8_t *body, uint32_t length, uint64_t countAt, uint64_t tableAt, h264_nal_desc *descs,
            int *count, std::vector<uint8_t> *data)
{
    const Rd r{body, length};
    if (!r.has(countAt, 1))
        return false;
    const uint32_t n = r.u8(countAt);
    // Three is also the size of the callers' descs arrays, so this test keeps the loops below
    // within them.
    if (n == 0 || n > 3 || !r.has(tableAt, uint64_t(n) * 8))
        return false;
    // 64-bit sums: three 32-bit lengths added to the offset cannot wrap and slip past the test
    // against the body length.
    uint64_t at = tableAt + uint64_t(n) * 8, total = 0;
    for (uint32_t i = 0; i < n; ++i)
        total += r.u32(tableAt + 8 * uint64_t(i) + 4);
    if (at + total > length)
        return false;
    // The decoder reads past a payload's end: a zero-padded copy.
    data->assign(body + at, body + at + total);
    // The buffer gets its final size before any payload pointer is taken, since growing it later
    // could move it. The caller must keep `data` alive and unchanged while the descriptors are in
    // use.
    data->resize(size_t(total) + kPiecePadding, 0);
    uint64_t offset = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Each table entry is two words, first the reference value in the low half with the type
        // in the high half, then the length. 0x00050003 is type 5 with reference value 3. The
        // payloads follow the table without gaps, in table order.
        const uint32_t word = r.u32(tableAt + 8 * uint64_t(i));
        descs[i].nal_ref_idc = int32_t(word & 0xFFFF);
        descs[i].nal_unit_type = int32_t(word >> 16);
        descs[i].length = r.u32(tableAt + 8 * uint64_t(i) + 4);
        descs[i].payload = data->data() + offset;
        offset += descs[i].length;
    }
    *count = int(n);
    return true;
}

// Runs one body through the decoder and fetches the picture; false when the codec is null, the
// table is refused, or either codec call fails. The padded copy lives in this function and so
// outlasts both calls.
bool decodePieces(vrk_codec *codec, const uint8_t *body, uint32_t length, uint64_t countAt, uint64_t tableAt,
                  qel_picture *out)
{
    h264_nal_desc descs[3];
    int count = 0;
    std::vector<uint8_t> data;
    if (!codec || !pieces(body, length, countAt, tableAt, descs, &count, &data))
        return false;
    if (vrk_codec_decode(count, descs, codec, 0) != 0)
        return false;
    return vrk_codec_get_picture(codec, out) == 0;
}

// Callers keep the result in a local, so the callback they test for null is the one they then
// call.
qel_host_cb<qel_av_cb> avCb(qel_live_record *s)
{
    return qel_state_cb(s->st, &qel_live_state::av_cb, &qel_live_state::av_user);
}

// Decodes a mode-2 picture and hands it to the callback, stamped with the
// date and time words at stampAt; false when no picture came out.
bool showPicture(qel_live_record *s, vrk_codec *codec, const uint8_t *body, uint32_t length, uint64_t countAt,
                 uint64_t tableAt, uint64_t stampAt, int channel)
{
    qel_picture picture{};
    if (!decodePieces(codec, body, length, countAt, tableAt, &picture))
        return false;
    // The callback is looked up only after decoding. H.264 pictures can depend on earlier ones, so
    // the decoder has to be fed even while nobody listens.
    const auto av = avCb(s);
    if (av.cb) {
        const Rd r{body, length};
        const qel_time_stamp stamp = qel_live_stamp(int32_t(r.u32(stampAt)), int32_t(r.u32(stampAt + 4)));
        av.cb(av.user, channel, &stamp, &picture, nullptr, nullptr);
    }
    // True means decoded, not delivered: the callers pace and count the picture without a callback
    // too.
    return true;
}

// Copies the header out, but body points into the received frame itself. On failure neither is
// written.
bool recvLe(qel_live_record *s, vrk_hdr *h, const uint8_t **body)
{
    uint8_t *frame = vrk_ra_recv(s->head.connection);
    if (!frame)
        return false;
    memcpy(h, frame, sizeof *h);
    *body = frame + kFrameHeader;
    return true;
}

// The next frame of a loop that asks for its pictures one by one: answers
// are handled on the way, a frame of `cmd` asks for the next one with the
// skip values and, every five seconds, for the status. 1: h and body hold a
// frame of `cmd`; 0: another frame, go on; -1: the connection failed.
int nextAsked(qel_live_record *s, uint16_t cmd, vrk_hdr *h, const uint8_t **body, int64_t *fiveSeconds)
{
    qel_live_state &st = s->st;
    if (!recvLe(s, h, body))
        return qel_live_failed(s);
    if (h->cmd == 0x1008 || h->cmd == 0x1009) {
        qel_live_handle_answer(s, h->cmd, *body, h->len, false);
        return 0;
    }
    // Other commands ask for nothing, so they do not change the number of requests on the way.
    if (h->cmd != cmd)
        return 0;
    // The boost is a one-shot flag, taken and cleared before the send so that it goes out with a
    // single request.
    const uint32_t boost = uint32_t(st.skip_boost);
    st.skip_boost = 0;
    // One request goes out for each frame taken, which keeps the number started by askFrames
    // constant. It is sent before the picture is decoded, so the DVR can prepare the next one
    // during decoding and pacing.
    if (sendLe(s, cmd, {uint32_t(st.skip_value), boost}) < 0)
        return qel_live_failed(s);
    // Compares steps of five seconds, not elapsed time: second 104 is step 20 and second 105 is
    // step 21, which triggers the requests. The first one may therefore come after less than five
    // seconds.
    const int64_t five = dl_time_s() / 5;
    if (five != *fiveSeconds) {
        *fiveSeconds = five;
        if (sendLe(s, 0x1008, {20}) < 0 || sendLe(s, 0x1009, {20}) < 0)
            return qel_live_failed(s);
    }
    return 1;
}

// Sends a camera movement op. A first argument of 100 has its own command without a body;
// otherwise the first two arguments change places on the wire.
int ptz(qel_live_record *s, const vrk_msg &m)
{
    const int32_t *a = m.args;
    if (a[0] == 100)
        return vrk_ra_send_cmd(s->head.connection, 0x1012, nullptr, 0);
    return sendLe(s, 0x1011, {uint32_t(a[1]), uint32_t(a[0]), uint32_t(a[2])});
}

// The session's codec of protocol mode 2 and its sound settings.
bool mode2Codec(qel_live_record *s, vrk_codec **codec)
{
    s->st.audio_flags = 0x40000000u;
    s->st.audio_rate = 6032;
    *codec = live_codec_new(3, 0);
    // On failure the codec stays null and nothing has to be released, so the loops can return at
    // once. In a build without the codec object each mode-2 loop ends here.
    if (!*codec) {
        qel_live_set_reason(s, 72, "H.264 Decoder Open Failed!!");
        return false;
    }
    return true;
}

// A 0x811D / 0x811E sound frame: decoded with the G.711 codec made once.
void mode2Audio(qel_live_record *s, vrk_codec **sound, const uint8_t *body, uint32_t length, bool checkMask)
{
    qel_live_state &st = s->st;
    const Rd r{body, length};
    const int channel = int(r.u16(0));
    // Read once into a local, so the range test, the mask test and the callback all use the same
    // channel even if the setting changes meanwhile. A value equal to the number of audios means
    // that no sound is wanted.
    const int audio = st.audio_channel;
    if (channel != audio || audio < 0 || audio >= s->head.connection->audios)
        return;
    // The sound of a camera that is not shown is dropped when the caller asks for this test.
    if (checkMask && !((st.channel_mask.load() >> (audio & 31)) & 1))
        return;
    // The size is the low 24 bits of the word; the top byte is masked off.
    const uint32_t n = r.u32(16) & 0xFFFFFF;
    // The length is tested against 20 first, because the unsigned subtraction would otherwise wrap
    // to a huge value.
    if (length < 20 || n > length - 20)
        return;
    // Made on the first sound frame that gets this far and tried again on a later one if that
    // failed. The loop owns it and deletes it at its end.
    if (!*sound && !(*sound = live_codec_new(256, 6032)))
        return;
    qel_audio pcm{};
    if (live_codec_decode_audio(*sound, body + 20, int32_t(n), &pcm) != 0)
        return;
    const auto av = avCb(s);
    if (av.cb) {
        const qel_time_stamp stamp = qel_live_stamp(int32_t(r.u32(8)), int32_t(r.u32(12)));
        av.cb(av.user, audio, &stamp, nullptr, nullptr, &pcm);
    }
}

// True once more than four seconds have passed since the last step, or since newerLoop last
// changed its pacing camera.
bool fpsDue(qel_live_record *s)
{
    return double(dl_clock().ticksMs()) - s->st.fps_step_time > 4000.0;
}

// Runs one step and restarts the four seconds, whether or not the step changed the skip value.
void fpsRun(qel_live_record *s, int level, int echo)
{
    qel_live_fps_step(level, s, echo);
    s->st.fps_step_time = double(dl_clock().ticksMs());
}

// Every op waiting in the worker's ring, each handed to op (a send's
// result) and its block freed; false when a send failed. The later ops
// still run: what they set stays for the next start.
template <typename Op>
bool takeOps(vrk_thread *t, Op op)
{
    int sent = 0;
    vrk_msg m;
    // At most one ring's worth per call, so a sender that keeps posting cannot hold the worker
    // back from receiving.
    for (int n = 0; n < kVrkThreadRingSlots && vrk_thread_get(t, &m, 0) == 0; ++n) {
        // The op stands on the right of |=, which does not short-circuit, so it runs even after an
        // earlier failure. Its block is freed right after, so an op must not keep a pointer into
        // it.
        sent |= op(m) < 0;
        free(qel_live_msg_block(m));
    }
    return sent == 0;
}

int olderLoop(qel_live_record *s);
int newerLoop(qel_live_record *s);
int multiViewLoop(qel_live_record *s);
int newerOp(qel_live_record *s, const vrk_msg &m);
int statusRequest(qel_live_record *s);
int startStatus(qel_live_record *s);

} // namespace

// Moves the skip value by one decision: down to the rate limit first, up when the level is high,
// or down when the level is low and the DVR has echoed the current value. Only st is changed; the
// new value travels with the next request.
void qel_live_fps_step(int level, qel_live_record *s, int echo)
{
    qel_live_state &st = s->st;
    // A negative echo leaves everything as it was, including a round already waited for.
    if (echo < 0)
        return;
    const int nominal = st.nominal_fps;
    // The level that counts as high, lower the more frames are skipped. At 30 fps an echo of 0
    // gives 3000 / 70 = 42 and an echo of 4 gives 600 / 70 = 8; it does not go below 3.
    const int c = std::max(3, (nominal * 100 / (echo + 1)) / 70);
    const int maxFps = st.max_fps;
    const int limit = maxFps ? maxFps : nominal;
    // A skip of v shows one picture in v + 1: 30 fps with a skip of 4 gives 6.
    const int current = nominal / (st.skip_value + 1);
    if (current > limit) {
        // At 30 fps with a limit of 10 the skip becomes 30 / 10 - 1 = 2, which shows 10. The test
        // of the limit guards the division, and the value is kept when the limit is not positive.
        st.skip_value = limit > 0 ? std::max(0, nominal / limit - 1) : st.skip_value;
    } else if (level >= c) {
        // With a high mark of 8, a level from 8 adds one, above 16 two and above 24 three, up to a
        // skip of 59. The boost word goes out with the next request.
        int v = st.skip_value + 1;
        if (level > 2 * c)
            ++v;
        if (level > 3 * c)
            ++v;
        st.skip_value = std::min(v, 59);
        st.skip_boost = 1;
    } else if (echo == st.skip_value && st.skip_value > 0 && current < limit && level <= threshold(echo)) {
        // The skip is lowered only once the echo equals the value set here, so the level was
        // measured under that value. Up to a skip of 5 two such rounds are needed, since a step
        // there changes the picture rate most.
        if (echo <= 5 && st.fps_wait == 0) {
            st.fps_wait = 1;  // one more round is awaited
            return;
        }
        st.skip_value = lower(echo);
    }
    // Each other outcome clears the wait, so the two rounds must follow each other directly.
    st.fps_wait = 0;
}

// Finds the two port numbers in the page text: returns the first and stores the second. On -1
// `second` is left alone, so the caller's default survives.
int qel_live_web_port(const uint8_t *text, uint32_t length, int *second)
{
    static const char kKey[] = "location.host";
    if (!text || length == 0)
        return -1;
    // The body need not end in a zero, so the search goes by length; the key's own terminator is
    // left out of it.
    const void *at = memmem(text, length, kKey, sizeof kKey - 1);
    if (!at)
        return -1;
    // Parsed within the body only.
    const size_t from = size_t(static_cast<const uint8_t *>(at) - text);
    // sscanf needs a terminated string, so at most 255 bytes from the key onwards are copied and
    // closed with a zero.
    char copy[256];
    const size_t n = std::min<size_t>(length - from, sizeof copy - 1);
    memcpy(copy, text + from, n);
    copy[n] = 0;
    int a = 0, b = 0;
    if (sscanf(copy, "location.host, %d, %d", &a, &b) != 2)
        return -1;
    *second = b;
    return a;
}

// Checks a body by its command and passes it on: media to the queues, answers to the answer
// handler. The receive loops ignore the result, so a refused frame is dropped and the connection
// goes on.
int qel_live_le_frame(qel_live_record *s, uint32_t cmd, const uint8_t *body, uint32_t length)
{
    qel_live_state &st = s->st;
    const Rd r{body, length};
    switch (cmd) {
    case 0x811D: {
        // These 24 bytes are required for sound as well, which keeps length - 20 below from
        // wrapping.
        if (length < 24)
            return -1;
        // Counted before the checks, so a frame that is refused further down counts too.
        ++st.frames_since_status;
        const uint32_t channel = r.u16(0);
        const int32_t time = int32_t(r.u32(12));
        const uint32_t size = r.u32(16);
        if (r.u16(2)) {
            // Sound: its data from byte 20.
            const uint32_t n = size & 0xFFFFFF;
            if (n > length - 20)
                return -1;
            const int audio = st.audio_channel;
            if (int(channel) != audio || audio < 0 || audio >= s->head.connection->audios)
                return -1;
            qel_live_entry e{};
            e.date = int32_t(r.u32(8));
            e.time = time;
            e.channel = audio;
            // Only a mode-3 loop starts a recording.
            qel_live_rec_audio(s, audio, time, body + 20, int32_t(n));
            // Sound has one slot for all channels; the channel it belongs to travels in the entry.
            return qel_live_queue(s, kLiveAudioSlot, e, body + 20, int32_t(n), 16) ? 0 : -1;
        }
        if (channel >= unsigned(qel_live_cameras(s)))
            return -1;
        const uint32_t pieces = r.u8(20);
        // Summed in 64 bits so that large piece lengths cannot wrap. Two pieces of 1000 and 200
        // bytes need a body of at least 24 + 16 + 1200 = 1240 bytes.
        uint64_t total = 0;
        if (!r.has(24, uint64_t(pieces) * 8))
            return -1;
        for (uint32_t i = 0; i < pieces; ++i)
            total += r.u32(24 + 8 * uint64_t(i) + 4);
        if (24 + uint64_t(pieces) * 8 + total > length)
            return -1;
        qel_live_entry e{};
        e.date = int32_t(r.u32(8));
        e.time = time;
        // Only the joined payloads are queued. The table stays behind, so the piece boundaries are
        // not passed on.
        return qel_live_queue(s, int(channel), e, body + 24 + pieces * 8, int32_t(total), 16) ? 0 : -1;
    }
    case 0x811C:
        if (length < 24)
            return -1;
        return qel_live_handle_answer(s, cmd, body, length, false);
    case 0x8119:
    case 0x811E: {
        // The decoder's input as the mode-2 loops build it.
        h264_nal_desc descs[3];
        int count = 0;
        std::vector<uint8_t> data;
        // Only the verdict is returned; the descriptors and the copy end with this call. The count
        // byte is at 16 with the table at 20 for 0x8119, and both lie four bytes further on for
        // 0x811E.
        return pieces(body, length, cmd == 0x8119 ? 16 : 20, cmd == 0x8119 ? 20 : 24, descs, &count, &data) ? 0 : -1;
    }
    case 0x100A:
    case 0x100B:
    case 0x1008:
    case 0x1009: return qel_live_handle_answer(s, cmd, body, length, false);
    default: return -1;
    }
}

// Chooses the loop by protocol mode: mode 1 is refused, mode 2 goes to the multi-view, newer or
// older loop, and the rest stays here. Returns 0 when the worker was told to stop, else a negative
// value.
int qel_live_loop_le(qel_live_record *s)
{
    qel_live_state &st = s->st;
    vrk_ra *ra = s->head.connection;
    vrk_thread *t = s->head.worker;
    if (ra->protocol_mode == 1) {
        qel_live_set_reason(s, 77, "MPEG4 Decoder Open Failed!!");
        return -1;
    }
    if (ra->protocol_mode == 2) {
        if (st.multi_view)
            return multiViewLoop(s);
        return ra->live_generation ? newerLoop(s) : olderLoop(s);
    }
    st.multi_view = 0;
    qel_live_loop_reset(s, true);
    const int cams = qel_live_cameras(s);
    if (startStatus(s) < 0)
        return -1;
    if (cams > 0) {
        qel_live_set_reason(s, 72, "H.264 Decoder Open Failed!!");
        return -1;
    }
    st.audio_rate = 8000;
    // A stop may have come during the start exchange; the sound channel is then not started any
    // more.
    if (!t->stop)
        qel_live_restart_channel(s, kLiveAudioSlot, 512);
    {
        std::lock_guard<std::mutex> lock(st.pace_lock);
        st.pacing.base_frame_time = -1.0;
    }
    int64_t lastStatus = dl_clock().ticksMs();
    // The ops of this loop. Only a failed send gives a negative result, which ends the loop; the
    // local ones return 0.
    const auto op = [s, ra](const vrk_msg &m) {
        const int32_t *a = m.args;
        switch (m.op) {
        case kLiveOpSound: return vrk_ra_send_cmd(ra, 0x8210, nullptr, 0);
        case kLiveOpAlarm: return sendLe(s, 0x100C, {uint32_t(a[0]), uint32_t(a[1])});
        case kLiveOpPlayer:
            qel_set_reason_code(&s->head, kReasonPlayerMissing);
            qel_report(&s->head, s->rt, QEL_EV_LIVE_PLAYER, -1);
            return 0;
        case kLiveOpStartBackup:
            // A start during a running recording ends that one first.
            qel_live_record_stop(s);
            qel_live_record_start(m, s);
            return 0;
        case kLiveOpStopBackup: qel_live_record_stop(s); return 0;
        default: return newerOp(s, m);
        }
    };
    while (!t->stop) {
        if (!takeOps(t, op))
            return qel_live_failed(s);
        uint8_t *frame = vrk_ra_recv(ra);
        if (!frame)
            return qel_live_failed(s);
        vrk_hdr h;
        memcpy(&h, frame, sizeof h);
        if (h.cmd == 0x811C) {
            // Each status answer is met with one new request, so the number on the way stays at
            // request_depth. The wait before it spaces the requests by the frame period.
            const int wait = qel_live_status_wait(dl_clock().ticksMs(), lastStatus, st.frame_period);
            if (wait > 0)
                vrk_thread_wait(t, wait);
            // The clock is read again because the wait has moved it on; the next interval counts
            // from here.
            lastStatus = dl_clock().ticksMs();
            if (statusRequest(s) < 0)
                return qel_live_failed(s);
        }
        qel_live_le_frame(s, h.cmd, frame + kFrameHeader, h.len);
    }
    return 0;
}

namespace {

// A mode-2 loop's start: the start command sent and its answer taken; 0,
// else the loop's -1 (with the reason).
int startAsked(qel_live_record *s, uint16_t cmd, std::initializer_list<uint32_t> words)
{
    uint32_t length = 0;
    const uint8_t *body;
    // The answer is waited for before anything else is sent, so a refusal ends the loop before
    // frames are asked for.
    if (sendLe(s, cmd, words) < 0 || !(body = awaitLe(s, cmd, &length)))
        return qel_live_failed(s);
    return startAnswer(s, body, length) < 0 ? -1 : 0;
}

// The frame requests a mode-2 loop keeps ahead (the skip value, a boost
// word); false when a send failed.
bool askFrames(qel_live_record *s, uint16_t cmd, uint32_t boost)
{
    // With a depth of 3 three requests are on the way, and nextAsked then replaces each one as its
    // frame arrives.
    for (int i = 0; i < s->st.request_depth; ++i)
        if (sendLe(s, cmd, {uint32_t(s->st.skip_value), boost}) < 0)
            return false;
    return true;
}

// The turns of a mode-2 loop that asks for its pictures one by one: an op
// of the ring a turn through op (false when a send failed), then the next
// frame of cmd, its length unchecked, through frame. fiveSeconds: the step
// of the last status request. 0 when stopped, else -1 (with the reason).
template <typename Op, typename Frame>
int askedLoop(qel_live_record *s, uint16_t cmd, int64_t fiveSeconds, Op op, Frame frame)
{
    vrk_thread *t = s->head.worker;
    while (!t->stop) {
        vrk_msg m;
        if (vrk_thread_get(t, &m, 0) == 0) {
            const bool ok = op(m);
            // Freed before the result is looked at, so a failed send does not lose the block.
            free(qel_live_msg_block(m));
            if (!ok)
                return qel_live_failed(s);
        }
        vrk_hdr h;
        const uint8_t *body;
        const int next = nextAsked(s, cmd, &h, &body, &fiveSeconds);
        if (next < 0)
            return next;
        if (next > 0)
            frame(body, h.len);
    }
    return 0;
}

// Shows one camera at a time. The start result, the first requests and the turns are chained
// through `result`, so once the codec exists each path reaches its deletion at the end.
int olderLoop(qel_live_record *s)
{
    qel_live_state &st = s->st;
    vrk_thread *t = s->head.worker;
    const int cams = qel_live_cameras(s);
    if (st.current_channel < 0 || st.current_channel >= cams)
        st.current_channel = 0;
    vrk_codec *codec = nullptr;
    if (!mode2Codec(s, &codec))
        return -1;
    WorkerPace p;
    const int64_t fiveSeconds = dl_time_s() / 5;
    int result = startAsked(s, 0x8114, {uint32_t(st.current_channel.load()), uint32_t(st.skip_value)});
    if (result == 0 && !askFrames(s, 0x8119, 0))
        result = qel_live_failed(s);
    if (result == 0) {
        // Only camera movement is carried out here; other ops count as done and just have their
        // block freed.
        const auto op = [s](const vrk_msg &m) { return m.op != kLiveOpPtz || ptz(s, m) >= 0; };
        result = askedLoop(s, 0x8119, fiveSeconds, op, [&](const uint8_t *body, uint32_t length) {
            const Rd r{body, length};
            // A zero size word means that the frame carries no picture. Its successor is already
            // asked for, so a short wait keeps the exchange from spinning.
            if (length < 20 || r.u32(12) == 0) {
                vrk_thread_wait(t, 30);
                return;
            }
            st.current_date = int32_t(r.u32(4));
            if (showPicture(s, codec, body, length, 16, 20, 4, st.current_channel))
                pace(s, p, double(r.u32(8)), -200.0, 1500.0);
            // The level is the second half-word of the frame and the echoed skip value the first.
            if (fpsDue(s))
                fpsRun(s, int(r.u16(2)), int(r.u16(0)));
        });
    }
    live_codec_delete(codec);
    return result;
}

// Ops of the newer mode-2 loop, and those the mode-3 loop leaves after its
// own (8 among them); -1 when a send failed.
int newerOp(qel_live_record *s, const vrk_msg &m)
{
    qel_live_state &st = s->st;
    vrk_ra *ra = s->head.connection;
    const int32_t *a = m.args;
    switch (m.op) {
    case kLiveOpPtz: return ptz(s, m);
    // An invalid choice becomes the number of audios, one past the last channel, which the sound
    // checks refuse: this is how sound is switched off.
    case kLiveOpAudio: st.audio_channel = (a[0] < 0 || a[0] >= ra->audios) ? ra->audios : a[0]; return 0;
    case kLiveOpShow:
        st.channel_mask = uint32_t(a[0]);
        // -1 lets newerLoop pick the pacing camera anew from the next picture, as the old one may
        // no longer be shown.
        st.pacing_channel = -1;
        return 0;
    case kLiveOpShowEx:
        st.channel_mask = uint32_t(a[0]) | uint32_t(a[1]) | uint32_t(a[2]);
        st.pacing_channel = -1;
        return 0;
    case kLiveOpStorage: return vrk_ra_send_cmd(ra, 0x100B, nullptr, 0);
    // The 7 bytes include the terminating zero.
    case kLiveOpReboot: return vrk_ra_send_cmd(ra, 0x0003, "reboot", 7);
    default: return 0;  // 8: the block goes, nothing is sent
    }
}

// Sends what the DVR should deliver: the cameras, the sound channel, a skip word for each camera
// and whether events are wanted. Four cameras make 2 + 4 + 1 = 7 words, or 28 bytes.
int statusRequest(qel_live_record *s)
{
    qel_live_state &st = s->st;
    const int cams = qel_live_cameras(s);
    uint32_t words[kLiveCameras + 3] = {};
    int n = 0;
    words[n++] = presentMask(s);
    words[n++] = uint32_t(st.audio_channel.load());
    // The boost is in the upper half and the skip in the lower: a boost of 1 with a skip of 4
    // gives 65540. All cameras get the same word.
    for (int i = 0; i < cams; ++i)
        words[n++] = uint32_t(st.skip_boost) * 65536u + uint32_t(st.skip_value);
    {
        std::lock_guard<std::mutex> lock(st.cb_lock);
        words[n++] = st.event_cb ? 1 : 0;
    }
    // Cleared only after the loop, so that each camera's word carries the boost, but just in this
    // one request.
    st.skip_boost = 0;
    uint8_t body[sizeof words];
    for (int i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b)
            body[4 * i + b] = uint8_t(words[i] >> (8 * b));
    return vrk_ra_send_cmd(s->head.connection, 0x811C, body, uint32_t(4 * n));
}

// The start of the loops that keep status requests ahead (mode 3, the newer
// mode 2): every present camera asked for, its answer, the ports and the
// first status requests; 0, else the loop's -1 (with the reason).
int startStatus(qel_live_record *s)
{
    qel_live_state &st = s->st;
    uint32_t length = 0;
    // The answer only has to arrive; its content is not looked at. The ports are asked before the
    // first status request, while no media has been requested that way yet.
    if (sendLe(s, 0x8114, {presentMask(s) | 0xFFFF0000u, uint32_t(st.skip_value), uint32_t(st.audio_channel.load())}) <
            0 ||
        !awaitLe(s, 0x8114, &length) || askPorts(s) < 0)
        return qel_live_failed(s);
    for (int i = 0; i < st.request_depth; ++i)
        if (statusRequest(s) < 0)
            return qel_live_failed(s);
    return 0;
}

// Shows the pictures of several cameras from a stream kept going by status requests. One camera,
// pacing_channel, sets the tempo and feeds the skip control; the others are shown as they come.
int newerLoop(qel_live_record *s)
{
    qel_live_state &st = s->st;
    vrk_thread *t = s->head.worker;
    const int cams = qel_live_cameras(s);
    qel_live_loop_reset(s, false);
    vrk_codec *codec = nullptr, *sound = nullptr;
    if (!mode2Codec(s, &codec))
        return -1;
    const uint8_t *body;
    // Declared ahead of the goto, because C++ does not allow a jump past an initialised variable
    // into its scope.
    WorkerPace p;
    int result = startStatus(s);
    if (result < 0)
        goto end;
    while (!t->stop) {
        const bool sentAll = takeOps(t, [s](const vrk_msg &m) { return newerOp(s, m); });
        vrk_hdr h;
        if (!sentAll || !recvLe(s, &h, &body)) {
            result = qel_live_failed(s);
            break;
        }
        if (h.cmd == 0x811C) {
            // No frame since the last status means that the DVR had nothing to send, so the next
            // request is held back a little. With no camera shown it is held back much longer.
            if (st.frames_since_status == 0)
                vrk_thread_wait(t, 30);
            if (st.channel_mask == 0)
                vrk_thread_wait(t, 500);
            if (statusRequest(s) < 0) {
                result = qel_live_failed(s);
                break;
            }
            qel_live_le_frame(s, h.cmd, body, h.len);
            st.frames_since_status = 0;
            continue;
        }
        if (h.cmd != 0x811D) {
            if (h.cmd == 0x1009 || h.cmd == 0x100B)
                qel_live_handle_answer(s, h.cmd, body, h.len, false);
            continue;
        }
        const Rd r{body, h.len};
        if (h.len < 24)
            continue;
        if (r.u16(2)) {
            mode2Audio(s, &sound, body, h.len, true);
            continue;
        }
        const int channel = int(r.u16(0));
        if (channel >= cams)
            continue;
        st.current_date = int32_t(r.u32(8));
        // showPicture stands first in the condition, so each camera's picture is decoded and
        // shown; only those of the pacing camera cause a wait.
        if (showPicture(s, codec, body, h.len, 20, 24, 8, channel) && channel == st.pacing_channel)
            pace(s, p, double(r.u32(12)), -1500.0, 1500.0);
        ++st.frames_since_status;
        const int pacing = st.pacing_channel;
        // The pacing camera is replaced when none is set or when the current one reports video
        // loss, as its pictures could no longer set the tempo. The four seconds restart so that
        // the new camera is judged over a full interval.
        if (pacing == -1 || ((st.masks[kMaskVideoLoss].load() >> (pacing & 31)) & 1)) {
            st.pacing_channel = channel;
            st.fps_step_time = double(dl_clock().ticksMs());
        }
        if (channel == st.pacing_channel && fpsDue(s))
            fpsRun(s, int(r.u16(6)), int(r.u16(4)));
    }
end:
    // Both may be null here, which live_codec_delete accepts: the sound codec exists only if sound
    // was decoded.
    live_codec_delete(codec);
    live_codec_delete(sound);
    return result;
}

// Shows a group of cameras whose pictures are asked for one by one. The view settings are brought
// into range first, because they go out in the start command as they stand.
int multiViewLoop(qel_live_record *s)
{
    qel_live_state &st = s->st;
    vrk_ra *ra = s->head.connection;
    const int cams = qel_live_cameras(s);
    vrk_codec *codec = nullptr, *sound = nullptr;
    if (!mode2Codec(s, &codec))
        return -1;
    if (st.division < 1 || st.division > cams)
        st.division = cams;
    if (st.audio_channel < 0 || st.audio_channel >= ra->audios)
        st.audio_channel = ra->audios;
    // Moves the first channel back to the start of its group: with a division of 4, channel 6
    // becomes 6 / 4 * 4 = 4. Without cameras the division is 0, which the test keeps out of the
    // divisor.
    if (st.division > 0)
        st.first_channel = st.first_channel / st.division * st.division;
    if (st.first_channel < 0 || st.first_channel >= cams)
        st.first_channel = 0;
    WorkerPace p;
    const int64_t fiveSeconds = dl_time_s() / 5;
    int result = startAsked(s, 0x8110,
                            {uint32_t(st.division), uint32_t(st.first_channel), uint32_t(st.audio_channel.load())});
    // The status is asked for once here; later requests come from nextAsked on its five-second
    // steps.
    if (result == 0 && (!askFrames(s, 0x811E, 1) || sendLe(s, 0x1008, {20}) < 0 || sendLe(s, 0x1009, {20}) < 0))
        result = qel_live_failed(s);
    if (result == 0) {
        const auto op = [&](const vrk_msg &m) {
            const int32_t *a = m.args;
            uint32_t length = 0;
            if (m.op == kLiveOpPtz)
                return ptz(s, m) >= 0;
            if (m.op == kLiveOpMultiView && (a[0] != st.division || a[1] != st.first_channel)) {
                st.division = a[0];
                st.first_channel = a[1];
                // The running view is ended and its answer awaited before the new one starts, and
                // then the frame requests are issued afresh. The answer to the new start is not
                // awaited: nextAsked passes over it as a frame of another command.
                return vrk_ra_send_cmd(ra, 0x8111, nullptr, 0) >= 0 && awaitLe(s, 0x8111, &length) &&
                       sendLe(s, 0x8110, {uint32_t(st.division), uint32_t(st.first_channel),
                                          uint32_t(st.audio_channel.load()), 0, uint32_t(st.skip_value)}) >= 0 &&
                       askFrames(s, 0x811E, 0);
            }
            // A change of sound has its own command, so the view keeps running.
            if (m.op == kLiveOpAudio && a[0] != st.audio_channel) {
                st.audio_channel = (a[0] < 0 || a[0] >= ra->audios) ? ra->audios : a[0];
                return sendLe(s, 0x8113, {uint32_t(st.audio_channel.load())}) >= 0;
            }
            return true;
        };
        result = askedLoop(s, 0x811E, fiveSeconds, op, [&](const uint8_t *body, uint32_t length) {
            const Rd r{body, length};
            if (length < 24) {
                dl_sleep_ms(100);
                return;
            }
            // The channel mask is not consulted here, since this loop chooses its cameras by
            // group.
            if (r.u16(2)) {
                mode2Audio(s, &sound, body, length, false);
                return;
            }
            if (r.u32(16) == 0) {
                dl_sleep_ms(100);
                return;
            }
            const int channel = int(r.u16(0));
            st.current_date = int32_t(r.u32(8));
            // The callback gets -1 as the channel; the frame's own channel serves only the pacing,
            // where the first one with a decoded picture takes the lead.
            if (showPicture(s, codec, body, length, 20, 24, 8, -1)) {
                if (st.pacing_channel == -1)
                    st.pacing_channel = channel;
                if (channel == st.pacing_channel)
                    pace(s, p, double(r.u32(12)), -1500.0, 1500.0);
            }
            if (fpsDue(s))
                fpsRun(s, int(r.u16(6)), int(r.u16(4)));
        });
    }
    live_codec_delete(codec);
    live_codec_delete(sound);
    return result;
}

} // namespace

} // namespace qelint
