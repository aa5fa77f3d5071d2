// One RTP packet (RFC 3550 5.1) read from the received bytes, and the
// builder for the packets the clients send (the audio back channel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RTPPacket
{
public:
    RTPPacket() = default;
    virtual ~RTPPacket() = default;

    // Reads the fixed header, the CSRC list, the header extension and the
    // padding, each checked against the bytes present. Returns false (and
    // leaves version 0) when the packet is shorter than what its header
    // announces; the version is not checked here.
    bool Parse(const uint8_t *data, int length);

    uint8_t extension = 0;
    uint8_t csrcCount = 0;
    uint8_t marker = 0;
    uint8_t payloadType = 0;
    uint16_t sequenceNumber = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    int32_t payloadLength = 0;
    const uint8_t *payload = nullptr;
    uint8_t version = 0;
    int32_t headerLength = 0;
    const uint8_t *raw = nullptr;
    int32_t rawLength = 0;
    uint8_t padding = 0;
    uint16_t extensionProfile = 0;
    uint16_t extensionLength = 0; // bytes
    const uint8_t *extensionData = nullptr;
    uint32_t extensionSeconds = 0;      // seconds since 1970
    uint32_t extensionMilliseconds = 0;
};

struct RtpBuildParams
{
    bool interleaved = false;
    uint8_t channel = 0;
    bool extension = false;
    bool marker = false;
    uint8_t payloadType = 0;
    const uint8_t *payload = nullptr;
    uint16_t payloadLength = 0;
    uint16_t sequenceNumber = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
};

// "$", channel and length first when interleaved, then the 12-byte header
// and the payload.
std::vector<uint8_t> BuildRtpPacket(const RtpBuildParams &params);
