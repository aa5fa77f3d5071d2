// The hardware decoder's own records as the session hands them to its
// plug-in and the plug-in to the device: byte images in the device's
// little-endian layout, passed through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

// The multi-byte fields are stored as the host keeps them.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the decoder's records are little-endian");

// The decoder's state block; the panel reads two fields of it.
struct DECODER_STATE {
    static constexpr std::size_t kBytes = 19268;
    static constexpr std::size_t kAudioChannelOffset = 19252;
    static constexpr std::size_t kAlarmOffset = 19254;

    unsigned char bytes[kBytes] = {};

    // The decoder channel whose audio the decoder outputs.
    std::int16_t audioChannel() const
    {
        return std::int16_t(bytes[kAudioChannelOffset] | (bytes[kAudioChannelOffset + 1] << 8));
    }
    bool alarmOutputOn() const { return (bytes[kAlarmOffset] & 0x1) != 0; }
};
static_assert(sizeof(DECODER_STATE) == DECODER_STATE::kBytes, "the device's state block");

// One source for one decoder channel. Texts are UTF-8 without a terminator
// when they fill their field.
struct DECODER_CHANNEL_CONFIG {
    std::int32_t sourceKind = 0;       // DecoderSourceKind
    std::int16_t decoderChannel = 0;   // 0-based channel that receives the source
    std::uint16_t streamPort = 0;
    std::uint8_t address[4] = {};      // IPv4 octets in text order
    std::uint8_t reserved1[12] = {};
    std::uint16_t webPort = 0;
    std::int16_t sourceChannel = 0;    // the source's channel on its recorder
    char loginId[32] = {};
    char password[32] = {};
    std::uint8_t inUse = 0;
    std::uint8_t reserved2[3] = {};
    char mainText[128] = {};           // file path, or a camera's high stream
    char subText[128] = {};            // a camera's low stream
    std::uint8_t reserved3[16] = {};
};
static_assert(sizeof(DECODER_CHANNEL_CONFIG) == 368, "the device's channel record");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, decoderChannel) == 4, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, streamPort) == 6, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, address) == 8, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, webPort) == 24, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, sourceChannel) == 26, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, loginId) == 28, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, password) == 60, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, inUse) == 92, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, mainText) == 96, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, subText) == 224, "layout");
static_assert(offsetof(DECODER_CHANNEL_CONFIG, reserved3) == 352, "layout");

enum DecoderSourceKind : std::int32_t {
    kDecoderSourceFile = 0,         // a file on the decoder's own storage
    kDecoderSourceSdkRecorder = 1,  // a channel of a recorder of the SDK family
    kDecoderSourceCamera = 2,       // a stand-alone camera
    kDecoderSourceRecorder = 3,     // a channel of an NVR or DVR
};

// What SetDivisionControl's pointer and SetChannelConfig's pointer carry
// across the plug-in boundary: const std::vector<int>* and
// std::vector<DECODER_CHANNEL_CONFIG>*.
