// The DVR connection behind every session: login settings, the TCP socket
// (or the P2P client), the receive buffer, what the login learned, and the
// three framings of the DVR family:
//   0x55AA  8-byte header, little-endian: u16 magic, u16 command, u32 body length
//   0x5AA5  the same fields in network byte order
//   DVRS    28 bytes: "DVRS PACKET1.0", NUL, 0, u32 total length, u32 kind,
//           u32 command (little-endian)
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include <sys/socket.h>

namespace qelint {

class CP2PClient;

constexpr int kVrkRaValidity = 20448;
constexpr uint16_t kMagicLe = 0x55AA;
constexpr uint16_t kMagicBe = 0x5AA5;
constexpr int kFrameHeader = 8;
constexpr int kDvrsHeader = 28;
// Receive buffers grow on demand up to this frame size.
constexpr uint64_t kMaxFrameBytes = 16u << 20;
constexpr size_t kFirstRecvBuffer = 262144;
// The extra room a grown buffer takes beyond the frame that needed it.
constexpr uint64_t kGrowSlackLe = 2056;
constexpr uint64_t kGrowSlackDvrs = 1052;

// Connection kinds: the client type and the 0x5AA5 login say which.
enum : int { kConnWatch = 1, kConnSearch = 2, kConnSetup = 3, kConnBackup = 4, kConnDiscovery = 6 };

// Reason codes the connection and the login set.
enum : int {
    kReasonSocket = 2,
    kReasonHostLookup = 4,
    kReasonAddress = 15,
    kReasonSend = 16,
    kReasonShortSend = 17,
    kReasonRecvHeader = 18,
    kReasonMagic = 19,
    kReasonGrow = 20,
    kReasonRecvBody = 21,
    kReasonModel = 22,
    kReasonOldVersion = 23,
    kReasonLogin = 24,
    kReasonUserId = 25,
    kReasonPassword = 26,
    kReasonNoAuthority = 27,
    kReasonTooMany = 33,
    kReasonConnectionFull = 103,
};

#pragma pack(push, 1)
struct vrk_hdr {
    uint16_t magic;
    uint16_t cmd;
    uint32_t len;
};
struct vrk_dvrs_hdr {
    char text[16];
    uint32_t total;
    uint32_t kind;
    uint32_t cmd;
};
#pragma pack(pop)
static_assert(sizeof(vrk_hdr) == kFrameHeader, "8-byte header");
static_assert(sizeof(vrk_dvrs_hdr) == kDvrsHeader, "28-byte header");

struct vrk_channel {
    int32_t present;
    char name[256];
    int32_t ptz;
    char ptz_driver[256];
};

struct vrk_ra {
    char host[256];
    int32_t port;
    char p2p_host[256];
    int32_t p2p_port;
    char p2p_path[256];
    int32_t connect_timeout;
    int32_t client_id;
    char client_type[256];
    int32_t kind;
    int32_t big_endian;
    int32_t oem;
    int32_t dvrs;
    CP2PClient *p2p;
    char user[256];
    char password[256];
    int32_t protocol_mode;
    int32_t generation;
    int32_t ntsc;
    char product[256];
    char model[256];
    char oem_text[256];
    char dvr_name[256];
    int32_t cameras;
    int32_t audios;
    int32_t audio_channels;
    int32_t sensors;
    int32_t alarms;
    int32_t textins;
    uint32_t authority;
    uint32_t version;
    uint32_t login_word;
    uint32_t device_words[2];
    int32_t version_parts[4];
    vrk_channel channels[32];
    int32_t audio_links[32];
    int sock;
    int32_t failures;
    int32_t sends;
    int32_t recvs;
    double bytes_sent;
    double bytes_received;
    uint8_t *recv_buffer;
    uint64_t recv_size;
    int32_t logged_in;
    int32_t reason;
    char reason_text[256];
    int32_t reason_detail;
    int32_t os_error;
    int32_t secure_login;
    int32_t live_generation;
    int32_t mode1_login;
    int32_t mode2_login;
    int32_t mode3_login;
    int32_t time_sync;
    // The socket may be closed from another thread while the worker blocks
    // on it: it is shut down at once and closed when its last user leaves.
    std::mutex *sock_lock;
    int32_t sock_busy;
    int32_t sock_close_pending;
    // Read-ahead of 8-byte framed streams (the live loop turns it on): the
    // receive buffer holds bytes [ahead_start, ahead_end) taken from the
    // socket but not yet handed out, so a burst of frames costs a few
    // receives instead of two per frame. Bytes left over are handed out
    // first even once it is off; a new socket drops them.
    int32_t read_ahead;
    uint32_t ahead_start;
    uint32_t ahead_end;
    int32_t validity;
    int32_t spare;
};

vrk_ra *vrk_ra_new(int kind, int client_id);
void vrk_ra_delete(vrk_ra *ra);
bool vrk_ra_valid(const vrk_ra *ra);
int vrk_ra_set_login(vrk_ra *ra, const char *host, int port, const char *user, const char *password,
                     int connect_timeout);
int vrk_ra_set_p2p(vrk_ra *ra, const char *host, int port, const char *path);
void vrk_ra_set_reason(vrk_ra *ra, int code, const char *text = nullptr, int detail = 0);

int vrk_ra_open_socket(vrk_ra *ra);
int vrk_ra_connect_tcp(vrk_ra *ra, const sockaddr *address, socklen_t length, int sock, int timeout_s);
int vrk_ra_close_socket(vrk_ra *ra);
int vrk_ra_close(vrk_ra *ra);
// The socket kept open for one transfer or wait (fd -1 when there is none
// or it is closing): a close asked for meanwhile is done by the last holder.
struct vrk_ra_socket_hold {
    explicit vrk_ra_socket_hold(vrk_ra *ra);
    ~vrk_ra_socket_hold();
    vrk_ra_socket_hold(const vrk_ra_socket_hold &) = delete;
    vrk_ra_socket_hold &operator=(const vrk_ra_socket_hold &) = delete;
    vrk_ra *const ra;
    const int fd;
};
// Takes a connected socket (tests and the login's own sockets).
void vrk_ra_adopt_socket(vrk_ra *ra, int sock);
bool vrk_ra_has_socket(vrk_ra *ra);

// Frames: header at the start, body right after it.
int vrk_ra_send(vrk_ra *ra, const void *frame);
uint8_t *vrk_ra_recv(vrk_ra *ra);
// Turns the read-ahead of 8-byte framed receives on or off (the receiving
// thread only, between receives).
void vrk_ra_set_read_ahead(vrk_ra *ra, bool on);
int vrk_ra_send_frame(vrk_ra *ra, const void *frame);
uint8_t *vrk_ra_recv_frame_le(vrk_ra *ra);
int vrk_ra_send_frame_be(vrk_ra *ra, const void *frame);
uint8_t *vrk_ra_recv_frame_be(vrk_ra *ra);
int vrk_ra_send_be(vrk_ra *ra, const void *frame);
uint8_t *vrk_ra_recv_be(vrk_ra *ra);
int vrk_ra_send_dvrs(vrk_ra *ra, const void *frame);
uint8_t *vrk_ra_recv_frame(vrk_ra *ra);
int vrk_ra_recv_exact(int sock, int count, void *destination, int *socket_error);

// Builds the 8-byte header of the connection's framing (0x5AA5 after a
// 0x5AA5 login, else 0x55AA) before body and sends through the dispatch.
int vrk_ra_send_cmd(vrk_ra *ra, uint16_t cmd, const void *body, uint32_t length);

// Login and model detection.
int vrk_ra_connect(vrk_ra *ra);
int vrk_ra_login(vrk_ra *ra);
int vrk_ra_login_be(vrk_ra *ra);
int vrk_ra_login_le(vrk_ra *ra);

// The login replies, each on its body alone (bounded by length).
void vrk_ra_parse_devinfo(vrk_ra *ra, const uint8_t *body, size_t length);    // 0x5AA5 0x0120
void vrk_ra_parse_channels(vrk_ra *ra, const uint8_t *body, size_t length);   // 0x5AA5 0x0121
void vrk_ra_parse_audio_links(vrk_ra *ra, const uint8_t *body, size_t length);  // 0x5AA5 0x0127
void vrk_ra_parse_counts(vrk_ra *ra, const uint8_t *body, size_t length);     // 0x5AA5 0x0122
void vrk_ra_parse_ptz_names(vrk_ra *ra, const uint8_t *body, size_t length);  // 0x55AA 0x1010
void vrk_ra_parse_cam_names(vrk_ra *ra, const uint8_t *body, size_t length);  // 0x55AA 0x1205
void vrk_ra_parse_chaninfo(vrk_ra *ra, const uint8_t *body, size_t length);   // 0x55AA 0x1300
int vrk_ra_parse_dvrs_answer(vrk_ra *ra, const uint8_t *frame, size_t length);
// The 0x55AA login's handling of one received frame: 0 go on, 1 logged in,
// -1 failed (the reason is set). State carried between frames.
struct vrk_login_le_state {
    int sent7 = 0;
    int names_seen = 0;
};
int vrk_ra_login_le_frame(vrk_ra *ra, vrk_login_le_state *state, const uint8_t *frame);

} // namespace qelint
