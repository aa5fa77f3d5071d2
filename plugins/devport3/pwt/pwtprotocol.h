// The PWT DVR wire format: the 76-byte record header, the login forms, the
// frame record handed to owners, the packed date-time, and the cutting of a
// received byte stream into records (socket-free, so tests and fuzzers run it
// on any span). Every integer on the wire is little-endian.
#pragma once

#include <common/credentialmask.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct _PDINOTIFYMSG;

namespace devport3 {

namespace pwt {

constexpr size_t kHeaderSize = 76;
constexpr uint8_t kMagic[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// A record (header included) longer than this takes the failure path: the
// length comes from the peer and would otherwise size the receive buffer.
constexpr uint64_t kMaxRecordBytes = 16u * 1024u * 1024u;
constexpr size_t kMaskSize = kCredentialMaskSize;

// The DVRs have at most 32 channels (the requests' channel masks are 32-bit);
// a channel number past them in a frame is the peer's fault and is dropped.
constexpr uint32_t kChannels = 32;
inline bool ValidChannel(uint32_t channel) { return channel < kChannels; }

// The mask bit of a channel, modulo 32, as the live, search and export
// sessions select channels; a negative channel selects none.
inline uint32_t ChannelBit(int channel) { return channel < 0 ? 0u : 1u << (unsigned(channel) & 31u); }

enum Kind : uint32_t {
    kKindLogin = 1,
    kKindVideo = 2,
    kKindAudio = 3,
    kKindPtz = 4,
    kKindControl = 5,
    kKindMedia = 16,
    kKindSetup = 17,
    kKindAudio2 = 18,
    kKindPlayVideo = 19,
};

constexpr uint32_t kLoginCommand = 1;
constexpr uint32_t kLoginAccepted = 0x1001;
constexpr uint32_t kLoginInfoResult = 99;
constexpr uint8_t kScrambledMarker = 11;

inline uint32_t U32(const uint8_t *p, size_t off)
{
    return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
}

inline int32_t I32(const uint8_t *p, size_t off)
{
    return int32_t(U32(p, off));
}

inline void PutU32(uint8_t *p, size_t off, uint32_t v)
{
    p[off] = uint8_t(v);
    p[off + 1] = uint8_t(v >> 8);
    p[off + 2] = uint8_t(v >> 16);
    p[off + 3] = uint8_t(v >> 24);
}

// The 50-byte exclusive-or sequence of scrambled logins and key frames: the
// setting "Devport3/CredentialMask" (100 hex digits), read once; absent or
// malformed gives zero bytes.
const std::array<uint8_t, kMaskSize> &CredentialMask();
// The mask of a setting's text; false (and zero bytes) when it is not
// exactly 100 hex digits.
bool ParseCredentialMask(const QString &hex, std::array<uint8_t, kMaskSize> &mask);
// XORs the first min(size, 50) bytes with the mask.
void ApplyMask(uint8_t *data, size_t size, const std::array<uint8_t, kMaskSize> &mask = CredentialMask());

// A request record: magic, kind and command, the rest zero; extra payload
// bytes follow the header.
std::vector<uint8_t> NewRequest(uint32_t kind, uint32_t command, size_t extra = 0);

struct LoginParams {
    std::string user;      // UTF-8
    std::string password;  // UTF-8
    uint32_t sessionCode = 100;
    uint32_t field44 = 1;  // 1, or 0 for the event session
    uint32_t oemCode = 0;
};

// The 76-byte login request; the scrambled form masks the three credential
// fields, padding included.
std::vector<uint8_t> BuildLoginRecord(const LoginParams &params, bool scrambled,
                                      const std::array<uint8_t, kMaskSize> &mask = CredentialMask());

struct LoginInfo {
    uint8_t flags[4] = {1, 1, 1, 1};
    uint8_t flag = 1;
    uint32_t masks[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

struct LoginReply {
    bool accepted = false;
    bool infoPresent = false;  // result 99: the information is the DVR's
    uint8_t marker = 0;        // byte 73: 11 when the DVR knows the scrambled form
    uint32_t channels = 0;
    LoginInfo info;            // the DVR's, or the defaults
};

// Reads the first 76 bytes of a login reply.
LoginReply ParseLoginReply(const uint8_t *record);

// Fills the code-1 notification: presence, four flag bytes, flag byte, the
// three masks.
void FillConnectedNotify(_PDINOTIFYMSG &msg, const LoginInfo &info, bool present);

struct DateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
uint32_t PackDateTime(const DateTime &t);
// The fields of a date-time as the DVR reads them (wall clock, whatever the
// time's zone).
DateTime ToDateTime(const QDateTime &t);
// The six date bytes of a request: the year less 2000, month, day, hour,
// minute, second.
void PutDate(uint8_t *r, size_t off, const DateTime &t);
// The recorder's calendar fields of a video header (the frame record's
// video bytes) counted as UTC; 0 for bytes that make no date.
qint64 VideoDeviceSeconds(const uint8_t *video);

// The bytes a record occupies once its total length is known: total when
// it is buffered, 0 to wait for more, kFail when it is over the cap.
constexpr int64_t kFail = -1;
inline int64_t RecordLength(uint64_t total, size_t available)
{
    if (total > kMaxRecordBytes)
        return kFail;
    return total <= available ? int64_t(total) : 0;
}

// The text of a record from offset to its first zero byte or the record's end.
QByteArray TextAt(const uint8_t *record, size_t offset, size_t recordLength);

} // namespace pwt

// The frame record a session hands to its owner's frame callback; all zero
// between frames.
struct _PWTFRAMEDATA {
    uint8_t header[76];
    uint8_t video[64];  // header bytes 12..75 for video records
    uint8_t audio[24];  // header bytes 12..35 for audio and other media records
    const uint8_t *payload;
};

namespace pwt {

// A media record's payload length (header bytes 12..15) and the bytes the
// whole record occupies, as RecordLength gives them.
inline int64_t MediaRecordLength(const uint8_t *record, size_t available, uint32_t *length)
{
    *length = U32(record, 12);
    return RecordLength(uint64_t(kHeaderSize) + *length, available);
}

// The frame record's header parts of a video record, and of an audio or
// other media record.
inline void TakeVideoHeader(_PWTFRAMEDATA &frame, const uint8_t *record)
{
    std::memcpy(frame.header, record, kHeaderSize);
    std::memcpy(frame.video, record + 12, sizeof frame.video);
}

// An audio or other media record taken into the frame record: the bytes it
// occupies, as RecordLength gives them; *taken false when it is not complete
// or its payload is shorter than the 4-byte descriptor the owner skips.
inline int64_t TakeMediaRecord(_PWTFRAMEDATA &frame, const uint8_t *record, size_t available, bool *taken)
{
    uint32_t length;
    const int64_t used = MediaRecordLength(record, available, &length);
    *taken = used > 0 && length >= 4;
    if (*taken) {
        std::memcpy(frame.header, record, kHeaderSize);
        std::memcpy(frame.audio, record + 12, sizeof frame.audio);
        frame.payload = record + kHeaderSize;
    }
    return used;
}

} // namespace pwt

// Owner's frame callback: the record and its payload are valid only during
// the call.
typedef void (*PwtFrameCallback)(_PWTFRAMEDATA *frame, void *owner);

// What cuts records out of received bytes calls for each record that starts
// with the magic: returns the bytes the record occupies, 0 when it is not
// complete yet, or pwt::kFail. record may be changed in place.
class IPwtRecordHandler {
public:
    virtual ~IPwtRecordHandler() = default;
    virtual int64_t HandleRecord(uint8_t *record, size_t available, uint32_t kind) = 0;
};

struct PwtCutResult {
    size_t consumed = 0;  // bytes the caller drops from the front
    bool failed = false;  // the connection takes its failure path
};

// Cuts every complete record out of data: bytes that do not start the magic
// are skipped one at a time, a record that has not fully arrived stays.
PwtCutResult CutPwtRecords(uint8_t *data, size_t size, IPwtRecordHandler &handler);

} // namespace devport3
