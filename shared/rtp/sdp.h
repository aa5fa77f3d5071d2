// Parsed SDP description of one RTSP session (RFC 4566 line format) with the
// per-media transport state that the RTSP clients fill in during SETUP and
// PLAY and the depacketiser updates per packet.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CSdpSessionInfo
{
    std::string name;
    std::string address; // at most 15 characters
    int8_t ttl = 1;
    int32_t addressCount = 1;
    std::string control;
    std::vector<std::string> otherAttributes;
};

struct CSdpMedia
{
    CSdpMedia();

    int32_t interleavedBase = 0;
    std::string mediaType; // at most 11 characters
    std::string protocol;  // at most 19 characters
    int32_t port = 0;
    int32_t portCount = 1;
    std::vector<uint16_t> payloadTypes;
    std::string address; // at most 255 characters
    int32_t ttl = 0;
    int32_t addressCount = 0;
    std::vector<std::string> rtpmapLines;
    std::string control;
    bool sendOnly = false;
    std::vector<std::string> otherAttributes;
    bool multicast = false;
    uint32_t ssrc = 0;
    uint16_t serverPort = 0;
    uint16_t rtpInfoSeq = 0;
    int32_t channel1 = 0;
    int32_t channel2 = 1;
    std::string encodingName; // at most 31 characters
    int32_t mediaKind = -1;   // 0 video, 1 audio, 2 metadata
    int32_t codec = -1;       // see SdpCodec
    int32_t audioFigure = 0;
    int32_t clockRate = 0;
    int32_t width = 0;
    int32_t height = 0;
    // [0] every set in Annex B form (or the AAC configuration bytes); [1] H.264
    // SPS / H.265 VPS, [2] H.264 PPS / H.265 SPS, [3] H.265 PPS, each with the
    // start code in front.
    std::string parameterSets[4];
    bool donPresent = false;
    int32_t depackBufNalus = 0; // H.265 sprop-depack-buf-nalus
    std::string aacMode; // at most 34 characters
    int32_t sizeLength = 0;
    int32_t indexLength = 0;
    int32_t indexDeltaLength = 0;
    int32_t aacObjectType = 0;
    int32_t aacSampleRate = 0;
    int32_t aacChannels = 0;
    int64_t lastPacketTime = 0; // seconds since 1970
    int32_t setupSeq = 0;
    bool setUp = false;
};

// Values of CSdpMedia::codec.
enum SdpCodec {
    kSdpCodecUnknown = -1,
    kSdpCodecJpeg = 0,
    kSdpCodecMpeg4 = 1,
    kSdpCodecH264 = 2,
    kSdpCodecH265 = 3,
    kSdpCodecLinearPcm = 100,
    kSdpCodecPcmu = 101,
    kSdpCodecPcma = 102,
    kSdpCodecG726 = 103,
    kSdpCodecAac = 104,
    kSdpCodecOnvifMetadata = 200,
};

// Never rejects a description: unknown lines are skipped or kept as text and
// unreadable values keep the defaults. Not thread-safe; its RTSP client uses
// it from one thread. A new Parse invalidates every CSdpMedia pointer.
class CSdpSession
{
public:
    CSdpSession();
    explicit CSdpSession(const char *text);
    CSdpSession(const CSdpSession &) = delete;
    CSdpSession &operator=(const CSdpSession &) = delete;

    void Parse(const char *text);
    // Deletes info and media; times, tool, currentTime and contentBase stay.
    void Reset();
    void SetContentBase(const char *text);

    int GetMediaCount() const { return static_cast<int>(m_media.size()); }
    CSdpMedia *GetMedia(int index) const;
    CSdpMedia *FindMediaByPayloadType(int payloadType) const;
    // First media, in ascending payload-type order, whose setupSeq is cseq.
    CSdpMedia *FindMediaBySetupSeq(int cseq) const;
    CSdpMedia *FindMediaByControl(const std::string &url) const;
    // Keeps the media keep() accepts, in order, and drops the others; the
    // kept ones get the channel bases of their new places.
    void RetainMedia(const std::function<bool(const CSdpMedia &)> &keep);

    const CSdpSessionInfo *info() const { return m_info.get(); }
    uint32_t startTime() const { return m_startTime; }
    uint32_t stopTime() const { return m_stopTime; }
    const std::string &tool() const { return m_tool; }
    const std::string &currentTime() const { return m_currentTime; }
    const std::string &contentBase() const { return m_contentBase; }

private:
    void ParseMediaLine(const std::string &rest, CSdpMedia *media);
    void ParseConnection(const std::string &rest, CSdpMedia *media);
    void ParseAttribute(const std::string &attr, CSdpMedia *media);
    void ParseFmtp(const std::string &attr, CSdpMedia *media);

    std::unique_ptr<CSdpSessionInfo> m_info;
    std::vector<std::unique_ptr<CSdpMedia>> m_media;
    std::map<int, CSdpMedia *> m_byPayloadType;
    std::map<std::string, CSdpMedia *> m_byControl;
    uint32_t m_startTime = 0;
    uint32_t m_stopTime = 0;
    std::string m_tool;
    std::string m_currentTime;
    std::string m_contentBase;
};
