// The SDK's wire messages (the protocol is described in g2clientgdk.h):
// the framing, the frame reader the connections feed with what they receive,
// and one encoder and decoder per message. The device simulator of the
// tests speaks through the same functions from the device's side.
#pragma once

#include "g2clientgdk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace g2wire {

constexpr std::size_t kMaxPayload = 4u << 20;
constexpr std::size_t kChallengeSize = 16;
constexpr std::size_t kDigestSize = 32;

enum Type : std::uint16_t {
    // Device to client.
    Hello = 1,          // challenge
    LoginOk = 2,        // product model text, device record
    LoginRefused = 3,   // i32 code
    Frame = 4,          // u16 camera, codec, type, width, height; time; data
    Event = 5,          // i32 kind, i32 channel; time
    Status = 6,         // 64 x (text name, i32 state, i32 flag, i32 level)
    PresetList = 7,     // u16 camera; preset list
    PtzResult = 8,      // u16 camera, i32 code
    RecordDates = 9,    // u16 count, count x time
    Records = 10,       // u16 count, count x record
    TimeRanges = 11,    // u16 count, count x range
    PlaybackFrame = 12, // spot; frame
    Stop = 13,
    RecordChunk = 14,   // record
    RecordDone = 15,    // i32 kind
    Notice = 16,        // i32 code
    PlayStatus = 17,    // i32 status (1 playing, 0 not)
    // Client to device.
    Login = 101,        // u8 family, text user, digest
    CameraList = 102,   // u32 mask
    StatusRequest = 103,
    PtzCommand = 104,   // u16 camera, i32 code, i32 parameter
    PresetRequest = 105,// u16 camera
    PresetSet = 106,    // u16 camera; preset list
    SearchRequest = 110,// u16 operation, u16 count, count x i64 words
};

// Search requests; a time goes as its seconds since 1970, a spot as four
// words (seconds, two position words, valid), a range as four (begin, end,
// camera, flags), a camera list as its count and numbers.
enum Operation : std::uint16_t {
    OpSetCameraList = 1,     // mask
    OpReloadCurrent = 2,     // mask
    OpPlayback = 3,          // mode, spot
    OpPause = 4,             // spot
    OpRecordDate = 5,
    OpRecordTime = 6,        // day
    OpRecordHour = 7,        // count, ranges
    OpG2Interest = 20,       // list
    OpG2CameraList = 21,     // flag, spot, list
    OpG2Play = 22,           // mode, value, spot
    OpG2Pause = 23,          // flag, value, spot
    OpG2MoveToSpot = 24,     // mode, flag, spot
    OpG2MoveToLast = 25,
    OpG2PlayControl = 26,    // command
    OpG2RecordInfo = 27,     // kind, a, from, to, limit, b, c
};
// The operation's name in the simulator's log; null for an unknown one.
const char *OperationName(std::uint16_t op);

constexpr std::size_t kMaxWords = 4 * 512 + 8;
constexpr std::size_t kMaxRanges = 4096;
constexpr std::size_t kMaxRecords = 64;

enum Family : std::uint8_t { Watch = 0, Search = 1, SearchG2 = 2, DeviceInfo = 3 };

typedef std::vector<std::uint8_t> Bytes;

// Reads framed messages out of the bytes fed to it.
class FrameReader {
public:
    enum Result { Need, Message, Error };
    void Feed(const std::uint8_t *data, std::size_t size);
    // Message: type and payload of the next whole message. Error: a length
    // beyond the limit; the stream cannot be read further.
    Result Next(std::uint16_t *type, Bytes *payload);
    std::size_t Buffered() const { return m_buffer.size() - m_start; }

private:
    Bytes m_buffer;
    std::size_t m_start = 0;
    bool m_failed = false;
};

// A message of type with payload, framed.
Bytes Framed(std::uint16_t type, const Bytes &payload);

// Payload builders and readers. A reader returns false when the payload is
// short, long, or a count passes its field.
Bytes EncodeHello(const std::uint8_t *challenge);
bool DecodeHello(const Bytes &p, std::uint8_t *challenge);

Bytes EncodeLogin(std::uint8_t family, const std::u16string &user, const std::uint8_t *digest);
bool DecodeLogin(const Bytes &p, std::uint8_t *family, std::u16string *user, std::uint8_t *digest);
// SHA-256 of the challenge and the password's UTF-8 bytes.
void LoginDigest(const std::uint8_t *challenge, const std::u16string &password, std::uint8_t *digest);

Bytes EncodeLoginOk(const std::u16string &model, const g2_device_record &record);
bool DecodeLoginOk(const Bytes &p, g2_product_info *info, g2_device_record *record);

Bytes EncodeCode(std::int32_t code);
bool DecodeCode(const Bytes &p, std::int32_t *code);

// The frame's data points into p.
Bytes EncodeFrame(const g2_frame &frame);
bool DecodeFrame(const Bytes &p, g2_frame *frame);

Bytes EncodeEvent(const g2_event &event);
bool DecodeEvent(const Bytes &p, g2_event *event);

Bytes EncodeStatus(const g2_device_status &status);
bool DecodeStatus(const Bytes &p, g2_device_status *status);

Bytes EncodePresetList(std::uint16_t camera, const g2_ptz_preset_list &list);
bool DecodePresetList(const Bytes &p, std::uint16_t *camera, g2_ptz_preset_list *list);

Bytes EncodeCameraCode(std::uint16_t camera, std::int32_t code);
bool DecodeCameraCode(const Bytes &p, std::uint16_t *camera, std::int32_t *code);

Bytes EncodeU32(std::uint32_t value);
bool DecodeU32(const Bytes &p, std::uint32_t *value);

Bytes EncodeU16(std::uint16_t value);
bool DecodeU16(const Bytes &p, std::uint16_t *value);

Bytes EncodePtz(std::uint16_t camera, const g2_ptz_command &command);
bool DecodePtz(const Bytes &p, std::uint16_t *camera, g2_ptz_command *command);

Bytes EncodeWords(std::uint16_t op, const std::vector<std::int64_t> &words);
bool DecodeWords(const Bytes &p, std::uint16_t *op, std::vector<std::int64_t> *words);

Bytes EncodeDates(const g2_date_array &dates);
bool DecodeDates(const Bytes &p, g2_date_array *dates);

Bytes EncodeRanges(const g2_time_range *ranges, std::size_t count);
bool DecodeRanges(const Bytes &p, std::vector<g2_time_range> *ranges);

Bytes EncodeRecord(const g2_record_info &record);
bool DecodeRecord(const Bytes &p, g2_record_info *record);

Bytes EncodeRecords(const std::vector<g2_record_info> &records);
bool DecodeRecords(const Bytes &p, std::vector<g2_record_info> *records);

// The frame's data points into p.
Bytes EncodePlaybackFrame(const g2_spot &spot, const g2_frame &frame);
bool DecodePlaybackFrame(const Bytes &p, g2_spot *spot, g2_frame *frame);

// A zero-terminated UTF-16 field of capacity units as text (at most up to
// its terminator or its end).
std::u16string FieldText(const std::uint16_t *field, std::size_t capacity);

} // namespace g2wire
