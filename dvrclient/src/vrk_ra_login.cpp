// Login and model detection: the order of the three framings, the DVRS, the
// 0x5AA5 and the 0x55AA login exchanges and what each reply teaches the
// connection. Every reply is read only as far as its body reaches.
#include "vrk_ra.h"

#include "dl_common.h"
#include "p2p_client.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>

namespace qelint {

namespace {

// Connects to a DVR by trying login exchanges in turn: DVRS first if the oem flag is set, then
// 0x5AA5, then 0x55AA. A result of -1 from one of the first two lets the next be tried, while -2
// or less ends the attempt. Each try opens its own channel, and LoginClose shuts it on an early
// return unless the login keeps it. The 0x5AA5 login asks four fixed questions once accepted; the
// 0x55AA login is driven by its replies, where the model must be known before the version can be
// judged. The parsers store what they learn in the shared vrk_ra.
constexpr uint32_t kV1_2_0_0 = 0x01020000;
constexpr uint32_t kV1_3_6_0 = 0x01030600;
constexpr uint32_t kV1_3_8_0 = 0x01030800;
constexpr uint32_t kV1_1_0_0 = 0x01010000;
constexpr uint32_t kV1_0_1_0 = 0x01000100;

// 0x55AA commands of the login.
enum : uint16_t {
    kCmdLogin = 2,
    kCmdVersion = 4,
    kCmdModel = 6,
    kCmdRights = 7,
    kCmdLoginScrambled = 8,
    kCmdLoginSecure = 9,
    kCmdOem = 0x000A,
    kCmdVideoStandard = 0x1001,
    kCmdPtzNames = 0x1010,
    kCmdCamNames = 0x1205,
    kCmdChannelInfo = 0x1300,
};
// 0x5AA5 commands of the login.
enum : uint16_t {
    kBeLogin = 0x0100,
    kBeDevInfo = 0x0120,
    kBeChannels = 0x0121,
    kBeAudioLinks = 0x0127,
    kBeCounts = 0x0122,
};
constexpr uint32_t kBeLoginTag = 0x01000005;
constexpr uint32_t kBeConnectionFull = 0x80000002;
constexpr uint32_t kDvrsLoginCmd = 0x1001;

// The prefix recognises a model name, the pattern reads its camera count, and mode becomes the
// connection's protocol_mode, which steers the rest of the 0x55AA login.
struct Family {
    const char *prefix;
    const char *pattern;
    int mode;
    int generation;  // -1: unchanged
    int sensors;     // -1: unchanged
    int alarms;      // -1: unchanged
};
// The first matching prefix wins, and none here is the start of another. "ZI-DU16" gives 16
// cameras, mode 2, generation 1 and one sensor.
const Family kFamilies[] = {
    {"VU-V", "VU-V%d", 1, -1, -1, -1},
    {"ZI-DU", "ZI-DU%d", 2, 1, 1, -1},
    {"MXV0-ST", "MXV0-ST%d", 2, 2, 1, -1},
    {"MXV1-ST", "MXV1-ST%d", 2, 3, 1, -1},
    {"WM", "WM%d", 3, 0, 1, 1},  // WM DVRs are generation 0
};

// Reads a body front to back; nothing past its end.
class Reader {
public:
    // A null body counts as empty, so reads fail instead of touching it. m_pos does not pass
    // m_length, which keeps left() from wrapping.
    Reader(const uint8_t *data, size_t length) : m_data(data), m_length(data ? length : 0) {}
    size_t left() const { return m_length - m_pos; }
    bool u8(uint8_t &v)
    {
        if (left() < 1)
            return false;
        v = m_data[m_pos++];
        return true;
    }
    bool u32be(uint32_t &v)
    {
        // A failed read leaves both v and the position unchanged, so callers can preset a default
        // and ignore the result.
        if (left() < 4)
            return false;
        memcpy(&v, m_data + m_pos, 4);
        v = ntohl(v);
        m_pos += 4;
        return true;
    }
    // Up to count bytes (fewer when the body ends first).
    const uint8_t *take(size_t count, size_t &got)
    {
        // At the end of the body got is 0 and the pointer must not be read; callers pass both on
        // together.
        got = std::min(count, left());
        const uint8_t *p = m_data + m_pos;
        m_pos += got;
        return p;
    }

private:
    const uint8_t *m_data;
    size_t m_length;
    size_t m_pos = 0;
};

uint32_t le32(const uint8_t *p)
{
    uint32_t v;
    // The bytes are taken in the machine's own order, so this counts on a little-endian host.
    // memcpy is used because p may be unaligned, and the caller has to make sure that four bytes
    // are there.
    memcpy(&v, p, 4);
    return v;
}

void setVersion(vrk_ra *ra, uint32_t packed, const int parts[4])
{
    ra->version = packed;
    for (int i = 0; i < 4; ++i)
        ra->version_parts[i] = parts[i];
}

// "NONE", "None" and empty mean the camera has no PTZ driver.
void setPtz(vrk_channel &c, const void *name, size_t count)
{
    dl_text_copy(c.ptz_driver, sizeof c.ptz_driver, name, count);
    if (!strcmp(c.ptz_driver, "NONE") || !strcmp(c.ptz_driver, "None"))
        c.ptz_driver[0] = 0;
    // The flag is derived from the cleaned text, so the two agree: "None" leaves an empty driver
    // and ptz 0.
    c.ptz = c.ptz_driver[0] != 0;
}

// A frame of count fields of stride s after two bytes: the first s-1 bytes
// of each field, for the cameras the login knows.
template <typename Fn>
void strideFields(vrk_ra *ra, const uint8_t *body, size_t length, Fn use)
{
    if (!body || length < 2)
        return;
    // ra->cameras has to be set before this runs, or no field is used. The model reply does that
    // in the 0x55AA login.
    const size_t count = std::min<size_t>(body[0], size_t(ra->cameras));
    const size_t stride = body[1];
    for (size_t i = 0; i < count && i < 32; ++i) {
        // With a stride of 33 the third field starts at 2 + 2 * 33 = 68 and gives 32 bytes.
        const size_t at = 2 + i * stride;
        const size_t want = stride ? std::min<size_t>(stride - 1, 255) : 0;
        // A field cut by the end of the body is used as far as it goes, and one wholly past it is
        // passed as null with 0 bytes. Testing at < length first keeps the subtraction from
        // wrapping.
        const size_t have = at < length ? std::min(want, length - at) : 0;
        use(ra->channels[i], have ? body + at : nullptr, have);
    }
}

int sendLe(vrk_ra *ra, uint16_t cmd, const void *body, uint32_t length)
{
    // The frame is built here and not through vrk_ra_send_cmd, because that picks the framing from
    // a login that has not happened yet.
    std::vector<uint8_t> frame(kFrameHeader + length);
    const vrk_hdr h{kMagicLe, cmd, length};
    memcpy(frame.data(), &h, sizeof h);
    if (length)
        memcpy(frame.data() + kFrameHeader, body, length);
    return vrk_ra_send_frame(ra, frame.data());
}

int sendBe(vrk_ra *ra, uint16_t cmd, const std::vector<uint8_t> &body)
{
    std::vector<uint8_t> frame(kFrameHeader + body.size());
    // The header is filled in host order, so vrk_ra_send_be is relied on to put it in network
    // order. The body must already be big-endian, which putBe32 sees to.
    const vrk_hdr h{kMagicBe, cmd, uint32_t(body.size())};
    memcpy(frame.data(), &h, sizeof h);
    if (!body.empty())
        memcpy(frame.data() + kFrameHeader, body.data(), body.size());
    return vrk_ra_send_be(ra, frame.data());
}

void putBe32(std::vector<uint8_t> &out, uint32_t v)
{
    v = htonl(v);
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    out.insert(out.end(), p, p + 4);
}

std::string scrambled(const std::string &text)
{
    // The extra byte leaves room for a closing NUL. The resize drops it again, so the result is as
    // long as the text.
    std::string out(text.size() + 1, '\0');
    dl_scramble(text.c_str(), &out[0], int(text.size()));
    out.resize(text.size());
    return out;
}

std::string credentialText(const vrk_ra *ra, bool withClient)
{
    // Large enough for the longest text: three fields of 255 characters, the labels and eight hex
    // digits make 805 characters and a NUL. A client_id of 31 is written as 0000001f.
    char text[1200];
    if (withClient)
        snprintf(text, sizeof text, "id:%s pwd:%s client_type:%s client_id:%08x", ra->user, ra->password,
                 ra->client_type, unsigned(ra->client_id));
    else
        snprintf(text, sizeof text, "id:%s pwd:%s", ra->user, ra->password);
    std::string s = text;
    memset(text, 0, sizeof text);
    return s;
}

// The login text scrambled (no NUL) with `scrambledCmd`, else in clear with
// its NUL as command 2.
int sendCredentials(vrk_ra *ra, bool scramble, uint16_t scrambledCmd, bool withClient)
{
    std::string text = credentialText(ra, withClient);
    int sent;
    if (scramble) {
        std::string out = scrambled(text);
        sent = sendLe(ra, scrambledCmd, out.data(), uint32_t(out.size()));
        std::fill(out.begin(), out.end(), '\0');
    } else {
        // The text in clear is sent with its NUL, hence the + 1; the scrambled one goes without.
        sent = sendLe(ra, kCmdLogin, text.c_str(), uint32_t(text.size() + 1));
    }
    std::fill(text.begin(), text.end(), '\0');
    return sent;
}

int handleModel(vrk_ra *ra, const uint8_t *body, size_t length)
{
    dl_text_copy(ra->model, sizeof ra->model, body, length);
    const Family *family = nullptr;
    for (const Family &f : kFamilies)
        if (!strncmp(ra->model, f.prefix, strlen(f.prefix))) {
            family = &f;
            break;
        }
    if (!family) {
        vrk_ra_set_reason(ra, kReasonModel);
        dl_log("login: model \"%s\" is of no known family", ra->model);
        return -1;
    }
    int count = 0;
    // A name without a number, such as a bare "WM", counts as 0 cameras.
    if (sscanf(ra->model, family->pattern, &count) != 1)
        count = 0;
    // The channel array has 32 entries, so "VU-V64" is held to 32.
    count = std::clamp(count, 0, 32);
    ra->protocol_mode = family->mode;
    if (family->generation >= 0)
        ra->generation = family->generation;
    ra->audios = ra->audio_channels = 4;
    if (family->sensors >= 0)
        ra->sensors = family->sensors;
    if (family->alarms >= 0)
        ra->alarms = family->alarms;
    // Set before the name and rights replies arrive, since their handlers go through ra->cameras
    // channels.
    ra->cameras = count;
    for (int i = 0; i < 32; ++i) {
        ra->channels[i].present = i < count;
        ra->channels[i].name[0] = 0;
    }
    // Mode 1 learns the video standard and the names from separate commands. Modes 2 and 3 get
    // them together in the channel info that handleVersion asks for.
    if (family->mode == 1) {
        const uint32_t one = 1, four = 4;
        if (sendLe(ra, kCmdVideoStandard, nullptr, 0) < 0 || sendLe(ra, kCmdCamNames, &one, 4) < 0 ||
            sendLe(ra, kCmdCamNames, &four, 4) < 0 || sendLe(ra, kCmdPtzNames, nullptr, 0) < 0)
            return -1;
    }
    return 0;
}

int handleVersion(vrk_ra *ra, vrk_login_le_state *state, const uint8_t *body, size_t length)
{
    char text[200];
    dl_text_copy(text, sizeof text, body, length);
    int parts[4] = {0, 0, 0, 0};
    // protocol_mode comes from the model reply, which is why the login asks for the model before
    // the version.
    switch (ra->protocol_mode) {
    case 1: {
        const char *hash = strchr(text, '#');
        uint32_t packed = 0;
        if (hash && hash[1]) {
            const int n = sscanf(hash + 1, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
            if (n == 4)
                packed = uint32_t(parts[0]) << 24 | uint32_t(parts[1]) << 16 | uint32_t(parts[2]) << 8 |
                         uint32_t(parts[3]);
            else if (n == 3)
                packed = uint32_t(parts[0]) << 24 | uint32_t(parts[1]) << 16 | uint32_t(parts[2]);
        }
        setVersion(ra, packed, parts);
        ra->mode1_login = 1;
        // A text without '#' or with fewer than three numbers leaves packed 0 and is refused here
        // too.
        if (packed < kV1_2_0_0) {
            vrk_ra_set_reason(ra, kReasonOldVersion);
            return -1;
        }
        if (sendCredentials(ra, packed >= kV1_3_8_0, kCmdLoginScrambled, false) < 0)
            return -1;
        if (packed >= kV1_3_6_0) {
            if (sendLe(ra, kCmdRights, nullptr, 0) < 0)
                return -1;
            state->sent7 = 1;
        }
        return 0;
    }
    case 2:
    case 3: {
        // Parts that are not there stay 0, so "2.1" packs to 0x02010000.
        sscanf(text, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
        const uint32_t packed = uint32_t(parts[0]) << 24 | uint32_t(parts[1]) << 16 | uint32_t(parts[2]) << 8 |
                                uint32_t(parts[3]);
        setVersion(ra, packed, parts);
        if (ra->protocol_mode == 2) {
            ra->mode2_login = 1;
            if (ra->generation == 1 && packed >= kV1_1_0_0)
                ra->generation = 3;
            const int secure = (ra->generation == 2 || ra->generation == 3) ? 1 : packed >= kV1_0_1_0;
            ra->secure_login = ra->live_generation = secure;
        } else {
            ra->secure_login = ra->live_generation = 1;
            ra->mode3_login = 1;
            snprintf(ra->product, sizeof ra->product, "%s", "Tessaria");
        }
        // The channel info is asked for last because its reply ends the login in these two modes;
        // the answer and the rights should have come by then.
        if (sendCredentials(ra, ra->secure_login, kCmdLoginSecure, true) < 0 ||
            sendLe(ra, kCmdRights, nullptr, 0) < 0 || sendLe(ra, kCmdChannelInfo, nullptr, 0) < 0)
            return -1;
        state->sent7 = 1;
        return 0;
    }
    default:
        return 0;  // no model yet
    }
}

int handleAnswer(vrk_ra *ra, const uint8_t *body, size_t length)
{
    char text[256];
    dl_text_copy(text, sizeof text, body, length);
    // Success has to be the whole text, while the refusals below are looked for anywhere in it.
    // Any other text becomes the general login reason.
    if (!strcmp(text, "success"))
        return 0;
    if (strstr(text, "invalid user id"))
        vrk_ra_set_reason(ra, kReasonUserId);
    else if (strstr(text, "invalid password"))
        vrk_ra_set_reason(ra, kReasonPassword);
    else if (strstr(text, "No Network Authority"))
        vrk_ra_set_reason(ra, kReasonNoAuthority);
    else
        vrk_ra_set_reason(ra, kReasonLogin);
    // A refused login closes its socket here, because vrk_ra_login_le keeps the socket open when a
    // frame handler fails.
    vrk_ra_close_socket(ra);
    return -1;
}

// A login's first step: the framing flags cleared and the channel opened,
// through the P2P client where the connection has one. False when that
// failed; a socket that failed to open is closed.
bool openLoginChannel(vrk_ra *ra)
{
    // An earlier login, or the framing tried just before, may have left these set, and they decide
    // how later commands are framed.
    ra->big_endian = 0;
    ra->dvrs = 0;
    if (ra->p2p) {
        if (ra->p2p->Connect(ra->host, ra->connect_timeout) == 0)
            return true;
        // The P2P client keeps its own reason, so it has to be copied to where callers look for
        // it.
        ra->reason = ra->p2p->Reason();
        return false;
    }
    if (vrk_ra_open_socket(ra) == 0)
        return true;
    vrk_ra_close_socket(ra);
    return false;
}

// Closes an opened login's connection on its way out, unless the login
// keeps it: logged in, or left open for the worker to close.
class LoginClose {
public:
    // The close function is a parameter because the logins differ: the 0x5AA5 one ends with
    // vrk_ra_close, the other two with vrk_ra_close_socket.
    LoginClose(vrk_ra *ra, int (*close)(vrk_ra *)) : ra_(ra), close_(close) {}
    ~LoginClose()
    {
        if (ra_)
            close_(ra_);
    }
    LoginClose(const LoginClose &) = delete;
    LoginClose &operator=(const LoginClose &) = delete;

    int keep(int result)
    {
        // A null ra_ turns the destructor off. Handing the result through lets a login end with
        // return login.keep(0).
        ra_ = nullptr;
        return result;
    }

private:
    vrk_ra *ra_;
    int (*close_)(vrk_ra *);
};

} // namespace

void vrk_ra_parse_devinfo(vrk_ra *ra, const uint8_t *body, size_t length)
{
    Reader r(body, length);
    uint32_t version;
    // A body that ends early fills the fields it reaches and leaves the later ones as they were.
    if (!r.u32be(version))
        return;
    const int parts[4] = {int(version >> 24), int(version >> 16 & 0xFF), int(version >> 8 & 0xFF),
                          int(version & 0xFF)};
    setVersion(ra, version, parts);
    if (!r.u32be(ra->device_words[0]) || !r.u32be(ra->device_words[1]))
        return;
    uint8_t lm = 0, lo = 0, ln = 0;
    // The three lengths stand together ahead of the texts. With lengths 5, 0 and 3 the model is at
    // bytes 15 to 19 and the DVR name at 20 to 22.
    if (!r.u8(lm) || !r.u8(lo) || !r.u8(ln))
        return;
    size_t got;
    const uint8_t *p = r.take(lm, got);
    dl_text_copy(ra->model, sizeof ra->model, p, got);
    p = r.take(lo, got);
    dl_text_copy(ra->oem_text, sizeof ra->oem_text, p, got);
    p = r.take(ln, got);
    dl_text_copy(ra->dvr_name, sizeof ra->dvr_name, p, got);
}

void vrk_ra_parse_channels(vrk_ra *ra, const uint8_t *body, size_t length)
{
    Reader r(body, length);
    uint32_t n, mask, absent;
    // The second word is read only to reach the third, whose set bits mark cameras that are not
    // there.
    if (!r.u32be(n) || !r.u32be(mask) || !r.u32be(absent))
        return;
    const int count = int(std::min<uint32_t>(n, 32));
    ra->cameras = count;
    // The lengths of cameras past 32 are skipped, as the DVR laid them out;
    // a count past the body reads as many as it holds.
    const size_t reported = std::min<size_t>(n, length);
    uint8_t nameLength[32] = {}, ptzLength[32] = {};
    size_t skip = 0;
    for (size_t i = 0; i < reported; ++i) {
        uint8_t v = 0;
        // Past the end of the body v stays 0, so the missing names come out empty.
        r.u8(v);
        if (i < 32)
            nameLength[i] = v;
        else
            skip += v;
    }
    for (size_t i = 0; i < reported; ++i) {
        uint8_t v = 0;
        r.u8(v);
        if (i < 32)
            ptzLength[i] = v;
    }
    // All 32 entries are reset so that nothing from an earlier login remains. An absent word of 5
    // (bits 0 and 2) makes the first and third cameras not present.
    for (int i = 0; i < 32; ++i) {
        vrk_channel &c = ra->channels[i];
        c.present = i < count && !(absent >> i & 1);
        c.name[0] = 0;
        c.ptz_driver[0] = 0;
        c.ptz = 0;
    }
    size_t got;
    for (int i = 0; i < count; ++i) {
        const uint8_t *p = r.take(nameLength[i], got);
        dl_text_copy(ra->channels[i].name, sizeof ra->channels[i].name, p, got);
    }
    // The names of cameras past 32 lie between the kept names and the PTZ texts. With 34 cameras
    // whose last two names take 6 and 7 bytes, 13 bytes are passed over here.
    r.take(skip, got);
    for (int i = 0; i < count; ++i) {
        const uint8_t *p = r.take(ptzLength[i], got);
        dl_text_copy(ra->channels[i].ptz_driver, sizeof ra->channels[i].ptz_driver, p, got);
        ra->channels[i].ptz = ra->channels[i].ptz_driver[0] != 0;
    }
}

void vrk_ra_parse_audio_links(vrk_ra *ra, const uint8_t *body, size_t length)
{
    // Each camera starts linked to the audio channel of its own number, and this stays for the
    // cameras that the reply does not list.
    for (int i = 0; i < 32; ++i)
        ra->audio_links[i] = i;
    Reader r(body, length);
    uint32_t k;
    if (!r.u32be(k))
        return;
    const int count = int(std::min<uint32_t>(k, 32));
    for (int i = 0; i < count; ++i) {
        uint32_t link;
        if (!r.u32be(link))
            break;
        ra->audio_links[i] = int32_t(link);
    }
}

void vrk_ra_parse_counts(vrk_ra *ra, const uint8_t *body, size_t length)
{
    if (!body)
        length = 0;
    if (length > 1)
        ra->audios = ra->audio_channels = body[1];
    if (length > 4)
        ra->sensors = body[4];
    if (length > 5)
        ra->alarms = body[5];
    // A longer reply has a separate audio count at byte 10 that replaces the one from byte 1;
    // audio_channels keeps the earlier value.
    if (length >= 11)
        ra->audios = body[10];
    // The fallback uses the camera count, so the channels reply should be handled first, as the
    // order of the questions has it: 16 cameras give 5, 3 give 3.
    ra->textins = std::min(ra->cameras, 5);
    if (length >= 12)
        ra->textins = body[11];
}

void vrk_ra_parse_ptz_names(vrk_ra *ra, const uint8_t *body, size_t length)
{
    strideFields(ra, body, length, [](vrk_channel &c, const uint8_t *p, size_t n) { setPtz(c, p, n); });
}

void vrk_ra_parse_cam_names(vrk_ra *ra, const uint8_t *body, size_t length)
{
    strideFields(ra, body, length,
                 [](vrk_channel &c, const uint8_t *p, size_t n) { dl_text_copy(c.name, sizeof c.name, p, n); });
}

void vrk_ra_parse_chaninfo(vrk_ra *ra, const uint8_t *body, size_t length)
{
    if (!body)
        length = 0;
    // A field the body does not hold whole reads as empty.
    auto field = [&](size_t at, size_t size) -> const uint8_t * { return at + size <= length ? body + at : nullptr; };
    if (const uint8_t *p = field(0, 4))
        ra->ntsc = int32_t(le32(p));
    uint32_t absent = 0;
    if (const uint8_t *p = field(4, 4))
        absent = le32(p);
    const uint8_t *name = field(12, 32);
    dl_text_copy(ra->dvr_name, sizeof ra->dvr_name, name, name ? 32 : 0);
    for (int n = 0; n < ra->cameras && n < 32; ++n) {
        vrk_channel &c = ra->channels[n];
        // The mask can only take a camera away; handleModel has marked the present ones before.
        if (absent >> n & 1)
            c.present = 0;
        // The body has room for 16 names of 32 bytes from byte 44, then 16 PTZ names from 44 + 512
        // = 556. The third camera is at 108 and 620. Cameras past 16 get empty texts.
        const uint8_t *cam = n < 16 ? field(44 + 32 * size_t(n), 32) : nullptr;
        dl_text_copy(c.name, sizeof c.name, cam, cam ? 32 : 0);
        const uint8_t *ptz = n < 16 ? field(556 + 32 * size_t(n), 32) : nullptr;
        setPtz(c, ptz, ptz ? 32 : 0);
    }
}

int vrk_ra_parse_dvrs_answer(vrk_ra *ra, const uint8_t *frame, size_t length)
{
    // 32 bytes are the 28 of the header and the answer word after it.
    if (!frame || length < 32)
        return -1;
    const uint32_t answer = le32(frame + 28);
    // 1 means accepted. A code not listed below still fails, but leaves the reason as it was.
    if (answer != 1) {
        if (answer == 2)
            vrk_ra_set_reason(ra, kReasonLogin);
        else if (answer == 4)
            vrk_ra_set_reason(ra, kReasonTooMany);
        else if (answer == 5)
            vrk_ra_set_reason(ra, kReasonNoAuthority);
        return -1;
    }
    int count = length > 32 ? frame[32] : 0;
    count = std::min(count, 32);
    ra->cameras = count;
    // A byte of 0 stands for NTSC; when the reply ends before it, ntsc is 0.
    ra->ntsc = length > 33 && frame[33] == 0;
    for (int i = 0; i < 32; ++i) {
        vrk_channel &c = ra->channels[i];
        c.present = i < count;
        if (i < count)
            snprintf(c.name, sizeof c.name, "CH%d", i + 1);
        else
            c.name[0] = 0;
    }
    ra->authority = (length > 56 && (frame[56] & 4)) ? 0x18 : 0x10;
    snprintf(ra->model, sizeof ra->model, "%s", "MERIL DVR");
    // Set only once the DVR has accepted. The file commands check this flag and refuse to run over
    // this framing.
    ra->dvrs = 1;
    return 0;
}

int vrk_ra_login_le_frame(vrk_ra *ra, vrk_login_le_state *state, const uint8_t *frame)
{
    vrk_hdr h;
    memcpy(&h, frame, sizeof h);
    const uint8_t *body = frame + kFrameHeader;
    const size_t length = h.len;
    int r = 0;
    switch (h.cmd) {
    case kCmdModel:
        r = handleModel(ra, body, length);
        break;
    case kCmdOem:
        if (length)
            dl_text_copy(ra->oem_text, sizeof ra->oem_text, body, length);
        break;
    case kCmdVersion:
        r = handleVersion(ra, state, body, length);
        break;
    // The answer is expected under command 2 even when the credentials went out as command 8 or 9.
    case kCmdLogin:
        r = handleAnswer(ra, body, length);
        break;
    case kCmdRights:
        if (length >= 4)
            ra->authority = le32(body);
        if (length >= 8) {
            const uint32_t mask = le32(body + 4);
            // Here a clear bit removes a camera, unlike the absent words of the channel replies. A
            // mask of 0x0B with four cameras takes away the third.
            for (int n = 0; n < ra->cameras && n < 32; ++n)
                if (!(mask >> n & 1))
                    ra->channels[n].present = 0;
        }
        break;
    case kCmdVideoStandard:
        if (length >= 4)
            ra->ntsc = int32_t(le32(body));
        break;
    case kCmdPtzNames:
        vrk_ra_parse_ptz_names(ra, body, length);
        break;
    case kCmdCamNames:
        // handleModel asks for the names twice, with 1 and with 4. The first reply that has a body
        // is used, and a later one cannot overwrite it.
        if (!state->names_seen && length) {
            vrk_ra_parse_cam_names(ra, body, length);
            state->names_seen = 1;
        }
        break;
    case kCmdChannelInfo:
        vrk_ra_parse_chaninfo(ra, body, length);
        break;
    default:
        break;
    }
    if (r < 0)
        return -1;
    // Worked out after the frame is handled, because the handlers set protocol_mode and sent7. In
    // mode 1 an accepted answer ends the login at once if no rights were asked for, otherwise the
    // rights reply does.
    const int done = (ra->protocol_mode == 2 || ra->protocol_mode == 3) ? kCmdChannelInfo
                     : state->sent7                                      ? kCmdRights
                                                                         : kCmdLogin;
    return h.cmd == done ? 1 : 0;
}

int vrk_ra_login(vrk_ra *ra)
{
    if (!openLoginChannel(ra))
        return -2;
    LoginClose login(ra, vrk_ra_close_socket);
    uint8_t frame[300] = {};
    vrk_dvrs_hdr h{};
    memcpy(h.text, "DVRS PACKET1.0", 14);
    h.total = sizeof frame;
    h.kind = 2;
    h.cmd = kDvrsLoginCmd;
    memcpy(frame, &h, sizeof h);
    // This framing carries the credentials in clear: the DVR knows no other form.
    memcpy(frame + 28, ra->user, strnlen(ra->user, 127));
    memcpy(frame + 156, ra->password, strnlen(ra->password, 127));
    const int sent = vrk_ra_send_dvrs(ra, frame);
    memset(frame, 0, sizeof frame);
    if (sent < 0)
        return -1;
    const uint8_t *answer = vrk_ra_recv_frame(ra);
    if (!answer)
        return -1;
    vrk_dvrs_hdr ah;
    memcpy(&ah, answer, sizeof ah);
    // A refusal also gives -1, so vrk_ra_connect goes on to the 0x5AA5 login.
    if (vrk_ra_parse_dvrs_answer(ra, answer, ah.total) != 0)
        return -1;
    ra->logged_in = 1;
    return login.keep(0);
}

int vrk_ra_login_be(vrk_ra *ra)
{
    if (!openLoginChannel(ra))
        return -2;
    LoginClose login(ra, vrk_ra_close);
    const std::string user = scrambled(ra->user), password = scrambled(ra->password);
    std::vector<uint8_t> body;
    // Five big-endian words come first, the last two being the lengths of the texts that follow.
    // The user "admin" with the password "1234" makes a body of 20 + 5 + 4 = 29 bytes.
    putBe32(body, kBeLoginTag);
    putBe32(body, uint32_t(ra->kind));
    putBe32(body, uint32_t(ra->client_id));
    putBe32(body, uint32_t(user.size()));
    putBe32(body, uint32_t(password.size()));
    body.insert(body.end(), user.begin(), user.end());
    body.insert(body.end(), password.begin(), password.end());
    const int sent = sendBe(ra, kBeLogin, body);
    std::fill(body.begin(), body.end(), 0);
    if (sent < 0)
        return -1;
    const uint8_t *reply = vrk_ra_recv_be(ra);
    // No reply gives -1, which lets the 0x55AA login be tried on a new connection.
    if (!reply)
        return -1;
    vrk_hdr h;
    memcpy(&h, reply, sizeof h);
    Reader r(reply + kFrameHeader, h.len);
    // The result is preset to 1, so a body too short to hold it counts as refused. The other two
    // words may be missing and are then 0.
    uint32_t result = 1, loginWord = 0, authority = 0;
    const bool answered = r.u32be(result);
    r.u32be(loginWord);
    r.u32be(authority);
    if (!answered || result != 0) {
        vrk_ra_set_reason(ra, result == kBeConnectionFull ? kReasonConnectionFull : kReasonLogin);
        // The DVR understood this framing and said no, so -3 keeps vrk_ra_connect from trying the
        // next one.
        return -3;
    }
    ra->big_endian = 1;
    ra->login_word = loginWord;
    ra->authority = authority;
    const uint16_t asks[] = {kBeDevInfo, kBeChannels, kBeAudioLinks, kBeCounts};
    // The questions are sent together and their answers read afterwards, which saves waiting for
    // each in turn.
    for (uint16_t cmd : asks)
        if (sendBe(ra, cmd, {}) < 0)
            return -1;
    // Reads as many frames as there were questions and sorts them by command. An unknown one is
    // skipped but still counts as one of them.
    for (size_t i = 0; i < sizeof asks / sizeof asks[0]; ++i) {
        const uint8_t *frame = vrk_ra_recv_be(ra);
        if (!frame)
            return -1;
        vrk_hdr fh;
        memcpy(&fh, frame, sizeof fh);
        const uint8_t *b = frame + kFrameHeader;
        switch (fh.cmd) {
        case kBeDevInfo:
            vrk_ra_parse_devinfo(ra, b, fh.len);
            break;
        case kBeChannels:
            vrk_ra_parse_channels(ra, b, fh.len);
            break;
        case kBeAudioLinks:
            vrk_ra_parse_audio_links(ra, b, fh.len);
            break;
        case kBeCounts:
            vrk_ra_parse_counts(ra, b, fh.len);
            break;
        default:
            break;
        }
    }
    ra->protocol_mode = 4;
    ra->logged_in = 1;
    return login.keep(0);
}

int vrk_ra_login_le(vrk_ra *ra)
{
    // This framing is the last one tried, so a channel that does not open needs no result of its
    // own.
    if (!openLoginChannel(ra))
        return -1;
    LoginClose login(ra, vrk_ra_close_socket);
    // Cleared because replies may leave them untouched, and an earlier attempt may have filled
    // them.
    ra->oem_text[0] = 0;
    ra->authority = 0;
    ra->os_error = 0;
    ra->reason_text[0] = 0;
    if (sendLe(ra, kCmdModel, nullptr, 0) < 0 || sendLe(ra, kCmdOem, nullptr, 0) < 0 ||
        sendLe(ra, kCmdVersion, nullptr, 0) < 0)
        return -1;
    vrk_login_le_state state;
    // Replies are taken as they come, and commands the handler does not know are passed over. The
    // loop ends when a receive fails, a handler fails or the closing reply arrives.
    for (;;) {
        const uint8_t *frame = vrk_ra_recv_frame_le(ra);
        if (!frame)
            return -1;
        const int r = vrk_ra_login_le_frame(ra, &state, frame);
        if (r < 0)
            return login.keep(-1);  // the socket stays open for a refused model or version; the worker closes it
        if (r == 1) {
            ra->logged_in = 1;
            return login.keep(0);
        }
        dl_sleep_ms(1);
    }
}

int vrk_ra_connect(vrk_ra *ra)
{
    if (!vrk_ra_valid(ra))
        return -1;
    ra->big_endian = 0;
    // Without a TCP port the DVR is reached through the P2P client, and there the 0x5AA5 login is
    // the only one tried.
    if (ra->port <= 0) {
        if (!ra->p2p) {
            CP2PClient *client = CP2PClient::Create();
            // The client is made before the lock is taken, so that the lock covers just the store
            // of the pointer.
            std::lock_guard<std::mutex> lock(*ra->sock_lock);
            ra->p2p = client;
        }
        if (!ra->p2p) {
            vrk_ra_set_reason(ra, 1, "P2P connection is not available");
            return -1;
        }
        ra->p2p->SetServer(ra->p2p_path, ra->p2p_host, ra->p2p_port);
        return vrk_ra_login_be(ra);
    }
    // A client left from an earlier P2P connection has to go, or openLoginChannel would use it
    // instead of the socket. It is unhooked under the lock and deleted after its release.
    if (ra->p2p) {
        CP2PClient *old = nullptr;
        {
            // A stop on another thread may be ending the channel.
            std::lock_guard<std::mutex> lock(*ra->sock_lock);
            std::swap(old, ra->p2p);
        }
        delete old;
    }
    // The buffer is allocated on the first TCP connect and kept for later ones, along with any
    // growth.
    if (ra->recv_size == 0) {
        ra->recv_buffer = static_cast<uint8_t *>(malloc(kFirstRecvBuffer));
        if (!ra->recv_buffer) {
            vrk_ra_close_socket(ra);
            return -1;
        }
        ra->recv_size = kFirstRecvBuffer;
    }
    if (ra->oem) {
        const int r = vrk_ra_login(ra);
        if (r == 0)
            return 0;
        // -2 means that the socket did not open, so another framing would gain nothing.
        if (r <= -2)
            return -1;
    }
    const int r = vrk_ra_login_be(ra);
    if (r == 0)
        return 0;
    // This covers a socket that did not open (-2) and a refusal by the DVR (-3). Only a broken or
    // unanswered exchange (-1) leads on to the 0x55AA login.
    if (r <= -2)
        return -1;
    return vrk_ra_login_le(ra);
}

} // namespace qelint
