// Stand-in for the RTP depacketiser while the RTP library is not in the
// tree: the interface the RTSP client uses, splitting packets into frames at
// the marker bit (video) or per packet (audio). Built only without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSdpSession;

struct RtpFrameTime {
    int64_t seconds = 0;
    uint16_t milliseconds = 0;
};

enum RtpMediaKind { kRtpMediaVideo = 1, kRtpMediaAudio = 2 };

struct RtpVideoInfo {
    int codec = 0;
    int frameKind = 0;
    int width = 0;
    int height = 0;
};

struct RtpAudioInfo {
    int codec = 0;
    int clockRate = 0;
};

struct RtpFrame {
    int streamId = 0;
    int mediaKind = 0;
    const uint8_t *data = nullptr;
    int length = 0;
    RtpFrameTime utc;
    RtpFrameTime local;
    const RtpVideoInfo *video = nullptr;
    const RtpAudioInfo *audio = nullptr;
};

class IRtpDepacketizerOwner {
public:
    virtual ~IRtpDepacketizerOwner() = default;
    virtual bool IsConnected() const = 0;
    virtual std::string StreamName() const = 0;
    virtual bool CheckFrameTime(const RtpFrameTime *time) = 0;
    virtual CSdpSession *SdpSession() = 0;
};

using RtpStreamCallback = std::function<void(const std::string &streamName, const RtpFrame &frame)>;

class RtpDepacketizer {
public:
    enum StreamId { kLiveStream = 1, kPlaybackStream = 2 };
    static constexpr size_t kMaxFrameBytes = 16u << 20;

    RtpDepacketizer(IRtpDepacketizerOwner *owner, int streamId);
    RtpDepacketizer(const RtpDepacketizer &) = delete;
    RtpDepacketizer &operator=(const RtpDepacketizer &) = delete;

    void SetStreamCallback(RtpStreamCallback callback);
    int InputPacket(const uint8_t *data, int length);

private:
    void deliver(int kind);

    IRtpDepacketizerOwner *m_owner;
    int m_streamId;
    std::vector<uint8_t> m_frame;
    uint32_t m_timestamp = 0;
    RtpFrame m_record;
    RtpVideoInfo m_video;
    RtpAudioInfo m_audio;
    RtpStreamCallback m_callback;
};
