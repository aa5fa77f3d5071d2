// Plain records that cross the plug-in interface, defined once for the
// program and every plug-in.
//
// Every record but the filter items begins with its own size in bytes, set
// by its constructor. A reader treats the size as the number of valid bytes
// and copies at most the smaller of two sizes, so modules built with an
// older, shorter form of a record still interoperate. The records are
// standard-layout with native-width pointers; the static_asserts below pin
// the layout that both sides rely on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A plug-in object handle: a 32-bit id from the plug-in's handle table,
// 0 for "no object". Never an address.
typedef unsigned int PDIHANDLE;

// Kinds of plug-in object, the argument of PDICreate.
enum PDI_OBJECT_TYPE : unsigned int {
    PDI_TYPE_LIVE = 0,
    PDI_TYPE_SEARCH = 1,
    PDI_TYPE_DECODER = 2,
    PDI_TYPE_EXPORT = 3,
    PDI_TYPE_SETUP = 4,
    PDI_TYPE_ENCODER = 5,
};

// Handler kinds of the RegisterHandler exports.
enum PDI_HANDLER_KIND : int {
    PDI_HANDLER_NOTIFY = 0,
    PDI_HANDLER_STREAM = 1,
};

// Header shared by every size-first record.
struct _PDISTRUCTUREBASE
{
    std::int32_t size = sizeof(_PDISTRUCTUREBASE);
};

// Notification handed to notify handlers.
struct _PDINOTIFYMSG
{
    std::int32_t size = sizeof(_PDINOTIFYMSG);
    std::int32_t code = 0;
    // A pointer to a record or block that belongs to the sender, or a plain
    // value, by code.
    std::intptr_t payload = 0;
    std::int32_t value = 0;
    // Set to 1 by search and export objects when a stream opened or closed.
    std::uint8_t flags[18] = {};
};

// Payload of the live notifications "stream opened" (3) and "stream closed" (4).
struct _PDIMSGSTREAMPARAM
{
    std::int32_t size = sizeof(_PDIMSGSTREAMPARAM);
    std::int32_t channel = -1;
    std::int32_t streamDataType = 0;
};

// One media frame handed to stream handlers. The data and the media
// descriptor belong to the sender and are valid only during the call.
struct _PDISTREAMDATA
{
    std::int32_t size = sizeof(_PDISTREAMDATA);
    std::int32_t streamId = 0;     // 1 live, 2 playback
    std::int32_t mediaType = 0;    // 1 video, 2 audio
    std::int32_t channel = -1;     // the device's channel, from 0
    unsigned char *data = nullptr;
    std::int32_t dataLength = 0;
    std::int32_t reserved1 = 0;
    // _PDIDATAVIDEO for video, _PDIDATAAUDIO for audio.
    void *mediaHeader = nullptr;
    std::int64_t captureTime = 0;  // seconds since 1970-01-01 UTC
    std::uint16_t captureMs = 0;
    std::uint16_t captureDst = 0;  // 1: the capture seconds include one DST hour
    std::int32_t reserved2 = 0;
    std::int64_t localTime = 0;    // local wall-clock time counted as if UTC
    std::uint16_t localMs = 0;
    std::uint16_t reserved3 = 0;
    std::int32_t syncPlayback = 0;
    std::uint32_t endMark = 0;     // non-zero marks an end record
    std::int32_t reserved4 = 0;
    // The host attaches a video-analytics state record here for the
    // duration of one handler call.
    void *vaState = nullptr;
    std::uint64_t reserved5 = 0;
    std::uint8_t ownsBuffer = 1;   // 1: the payload belongs to the record
    std::uint8_t reserved6[7] = {};
};

struct _PDIDATAVIDEO
{
    std::int32_t size = sizeof(_PDIDATAVIDEO);
    std::int32_t codec = 0;        // 1 JPEG, 2 MPEG-4 Visual, 3 H.264, 4 H.265
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t display = 1;      // 0: decode but do not draw
    std::int32_t frameType = 0;    // 1 key frame
    std::int16_t reserved1 = 1;
    std::uint8_t reserved2 = 0;
    std::uint8_t reserved3 = 0;
};

struct _PDIDATAAUDIO
{
    std::int32_t size = sizeof(_PDIDATAAUDIO);
    std::int32_t codec = 0;        // 1 PCM, 2 G.711 u-law, 3 G.711 A-law, 4 G.726, 5 AAC
    std::int32_t channels = 0;
    std::int32_t rate = 0;         // bits per sample (PCM), 8000 (G.711), bit rate (G.726, AAC)
    std::int32_t clockRate = 0;    // sampling rate in Hz
    // A length byte followed by up to 63 bytes of codec configuration.
    std::uint8_t config[64] = {};
    unsigned char *extraData = nullptr;
    std::int32_t extraLength = 0;
};

// Payload of the live notification "device event" (50).
struct _PDIEVENTDATA
{
    std::int32_t size = sizeof(_PDIEVENTDATA);
    std::int32_t eventType = 0;
    std::int32_t value = 0;        // duration in milliseconds
    std::int32_t subKind = -1;     // alarm-input or relay number, or the VA flag
    std::int32_t channel = -1;
    // A number or the address of a block that belongs to the sender, by event type.
    std::intptr_t vaData = 0;
    std::int32_t vaData2 = 0;
    std::int32_t eventTime = 0;    // seconds since 1970 UTC, 0 = now
};

// PTZ records: a common head, then the fields of the kind.
enum PDI_PTZ_KIND : int {
    PDI_PTZ_PANTILT = 1,
    PDI_PTZ_PRESET = 2,
    PDI_PTZ_TOUR = 3,
    PDI_PTZ_AUX = 4,
};

struct _PDIPTZBASE
{
    std::int32_t size = sizeof(_PDIPTZBASE);
    std::int32_t channel = -1;
    std::int32_t ptzKind = 0;
    std::int32_t result = 0;       // written by the plug-in
};

struct _PDIPTZPANTILT
{
    std::int32_t size = sizeof(_PDIPTZPANTILT);
    std::int32_t channel = -1;
    std::int32_t ptzKind = PDI_PTZ_PANTILT;
    std::int32_t result = 0;
    std::int32_t direction = 0;    // 1 to 9; 0: the action codes apply
    std::int32_t action1 = 0;      // 0 none, 1 to 3
    std::int32_t action2 = 0;      // 0 none, 1 to 6
    std::int32_t action3 = 0;      // 0 none, 1 to 3
    std::int32_t panSpeed = 0;
    std::int32_t tiltSpeed = 0;
};

struct _PDIPTZPRESET
{
    std::int32_t size = sizeof(_PDIPTZPRESET);
    std::int32_t channel = -1;
    std::int32_t ptzKind = PDI_PTZ_PRESET;
    std::int32_t result = 0;
    std::int32_t action = 0;       // 1 move to the preset, 2 store it
    std::int32_t presetIndex = 0;
};

struct _PDIPTZTOUR
{
    std::int32_t size = sizeof(_PDIPTZTOUR);
    std::int32_t channel = -1;
    std::int32_t ptzKind = PDI_PTZ_TOUR;
    std::int32_t result = 0;
    std::int32_t action = 0;
    std::int32_t tourNumber = 0;
    std::int32_t on = 0;
};

struct _PDIPTZAUX
{
    std::int32_t size = sizeof(_PDIPTZAUX);
    std::int32_t channel = -1;
    std::int32_t ptzKind = PDI_PTZ_AUX;
    std::int32_t result = 0;
    std::int32_t action = 0;       // 0 auxiliary output, 1 wiper, 2 light
    std::int32_t auxNumber = 0;
    std::int32_t on = 0;
};

// Argument of PDILIVE_DoPTZActions: a list of PTZ records.
struct _PDIPTZLIST
{
    std::int32_t size = sizeof(_PDIPTZLIST);
    std::int32_t count = 0;
    _PDIPTZBASE **records = nullptr;
};

// Argument of PDILIVE_DoManualTrigger.
struct _PDITRIGGERBASE
{
    std::int32_t size = sizeof(_PDITRIGGERBASE);
    std::int32_t triggerNumber = 0;
    std::int32_t value2 = 0;
    std::int32_t result = 0;       // written by the plug-in
};

// Output record of PDIDECODER_Decode, built by the host. The picture
// description is the decoding library's own; on input outWidth and
// outHeight ask for a picture size (both non-zero to take effect).
struct _PDIDECODEDATA
{
    std::int32_t size = sizeof(_PDIDECODEDATA);
    std::int32_t reserved0 = 0;
    alignas(8) std::uint8_t picture[16] = {};
    std::int32_t outWidth = 0;
    std::int32_t outHeight = 0;
    alignas(8) std::uint8_t picture2[8] = {};
    std::int32_t cspType = 4;
    std::int32_t reserved = 0;
};

// Notify and stream handlers the host registers on a plug-in object.
typedef void (*PDINotifyHandler)(PDIHANDLE handle, _PDINOTIFYMSG *msg, void *user);
typedef void (*PDIStreamHandler)(PDIHANDLE handle, _PDISTREAMDATA *data, void *user);

// The RegisterHandler exports take either handler type as one opaque
// pointer; these convert without spelling reinterpret_cast at every call.
inline void *PDIHandlerPtr(PDINotifyHandler h) { return reinterpret_cast<void *>(h); }
inline void *PDIHandlerPtr(PDIStreamHandler h) { return reinterpret_cast<void *>(h); }
inline PDINotifyHandler PDIToNotifyHandler(void *p) { return reinterpret_cast<PDINotifyHandler>(p); }
inline PDIStreamHandler PDIToStreamHandler(void *p) { return reinterpret_cast<PDIStreamHandler>(p); }

// Copies min(source size, destination size) bytes from the start of src to
// the start of dst (sizes compared as signed ints; a size below 4 copies
// nothing). The destination's size field then holds the number of bytes
// copied: a shorter source marks the tail as not valid, and a longer one
// never leaves a size larger than the destination itself. Returns dst.
inline void *PDICopyTo(const void *src, void *dst)
{
    if (!src || !dst)
        return dst;
    std::int32_t srcSize = 0;
    std::int32_t dstSize = 0;
    std::memcpy(&srcSize, src, sizeof srcSize);
    std::memcpy(&dstSize, dst, sizeof dstSize);
    const std::int32_t n = srcSize < dstSize ? srcSize : dstSize;
    if (n < static_cast<std::int32_t>(sizeof(std::int32_t)))
        return dst;
    std::memmove(dst, src, static_cast<std::size_t>(n));
    std::memcpy(dst, &n, sizeof n);
    return dst;
}

// Reads a record of type T from a foreign one: a default T overlaid with
// the bytes both sides know. False (out left at its defaults) for a null
// pointer or a record shorter than its size field.
template <class T>
inline bool PDIReadRecord(const void *src, T *out)
{
    *out = T();
    if (!src)
        return false;
    std::int32_t srcSize = 0;
    std::memcpy(&srcSize, src, sizeof srcSize);
    if (srcSize < static_cast<std::int32_t>(sizeof(std::int32_t)))
        return false;
    const std::int32_t ownSize = out->size;
    const std::int32_t n = srcSize < ownSize ? srcSize : ownSize;
    std::memcpy(out, src, static_cast<std::size_t>(n));
    out->size = ownSize;
    return true;
}

// Whether a foreign record carries at least the bytes of T (its size field
// read without trusting anything else).
template <class T>
inline bool PDIHasFullRecord(const void *src)
{
    if (!src)
        return false;
    std::int32_t srcSize = 0;
    std::memcpy(&srcSize, src, sizeof srcSize);
    return srcSize >= static_cast<std::int32_t>(sizeof(T));
}

// Layout checks: what the other side reads by offset.
#define PDI_ASSERT_RECORD(T)                                                        \
    static_assert(std::is_standard_layout<T>::value, #T " must be standard-layout"); \
    static_assert(offsetof(T, size) == 0, #T " must begin with its size")

PDI_ASSERT_RECORD(_PDISTRUCTUREBASE);
PDI_ASSERT_RECORD(_PDINOTIFYMSG);
PDI_ASSERT_RECORD(_PDIMSGSTREAMPARAM);
PDI_ASSERT_RECORD(_PDISTREAMDATA);
PDI_ASSERT_RECORD(_PDIDATAVIDEO);
PDI_ASSERT_RECORD(_PDIDATAAUDIO);
PDI_ASSERT_RECORD(_PDIEVENTDATA);
PDI_ASSERT_RECORD(_PDIPTZBASE);
PDI_ASSERT_RECORD(_PDIPTZPANTILT);
PDI_ASSERT_RECORD(_PDIPTZPRESET);
PDI_ASSERT_RECORD(_PDIPTZTOUR);
PDI_ASSERT_RECORD(_PDIPTZAUX);
PDI_ASSERT_RECORD(_PDIPTZLIST);
PDI_ASSERT_RECORD(_PDITRIGGERBASE);
PDI_ASSERT_RECORD(_PDIDECODEDATA);

static_assert(sizeof(PDIHANDLE) == 4, "handles are 32-bit ids");

// The PTZ head is read from every PTZ record: its fields sit at the same
// offsets in each.
#define PDI_ASSERT_PTZ_HEAD(T)                                                   \
    static_assert(offsetof(T, channel) == offsetof(_PDIPTZBASE, channel), #T);   \
    static_assert(offsetof(T, ptzKind) == offsetof(_PDIPTZBASE, ptzKind), #T);   \
    static_assert(offsetof(T, result) == offsetof(_PDIPTZBASE, result), #T);     \
    static_assert(sizeof(T) >= sizeof(_PDIPTZBASE), #T)
PDI_ASSERT_PTZ_HEAD(_PDIPTZPANTILT);
PDI_ASSERT_PTZ_HEAD(_PDIPTZPRESET);
PDI_ASSERT_PTZ_HEAD(_PDIPTZTOUR);
PDI_ASSERT_PTZ_HEAD(_PDIPTZAUX);
#undef PDI_ASSERT_PTZ_HEAD

// The 64-bit layout, pinned so that a change shows up as a build error on
// both sides at once.
static_assert(sizeof(_PDISTRUCTUREBASE) == 4, "");
static_assert(sizeof(_PDINOTIFYMSG) == 40 && offsetof(_PDINOTIFYMSG, payload) == 8
              && offsetof(_PDINOTIFYMSG, value) == 16 && offsetof(_PDINOTIFYMSG, flags) == 20, "");
static_assert(sizeof(_PDIMSGSTREAMPARAM) == 12, "");
static_assert(sizeof(_PDISTREAMDATA) == 104 && offsetof(_PDISTREAMDATA, data) == 16
              && offsetof(_PDISTREAMDATA, dataLength) == 24
              && offsetof(_PDISTREAMDATA, mediaHeader) == 32
              && offsetof(_PDISTREAMDATA, captureTime) == 40
              && offsetof(_PDISTREAMDATA, captureMs) == 48
              && offsetof(_PDISTREAMDATA, localTime) == 56
              && offsetof(_PDISTREAMDATA, endMark) == 72
              && offsetof(_PDISTREAMDATA, vaState) == 80
              && offsetof(_PDISTREAMDATA, ownsBuffer) == 96, "");
static_assert(sizeof(_PDIDATAVIDEO) == 28, "");
static_assert(sizeof(_PDIDATAAUDIO) == 104 && offsetof(_PDIDATAAUDIO, config) == 20
              && offsetof(_PDIDATAAUDIO, extraData) == 88, "");
static_assert(sizeof(_PDIEVENTDATA) == 40 && offsetof(_PDIEVENTDATA, vaData) == 24, "");
static_assert(sizeof(_PDIPTZBASE) == 16 && sizeof(_PDIPTZPANTILT) == 40 && sizeof(_PDIPTZPRESET) == 24
              && sizeof(_PDIPTZTOUR) == 28 && sizeof(_PDIPTZAUX) == 28, "");
static_assert(sizeof(_PDITRIGGERBASE) == 16, "");
static_assert(sizeof(_PDIDECODEDATA) == 48 && offsetof(_PDIDECODEDATA, picture) == 8
              && offsetof(_PDIDECODEDATA, outWidth) == 24 && offsetof(_PDIDECODEDATA, cspType) == 40, "");
