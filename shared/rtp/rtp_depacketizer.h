// Turns the RTP packets of one RTSP session into whole media frames: H.264,
// H.265, MPEG-4 Visual and JPEG pictures, G.711, G.726, linear PCM and AAC
// audio. Frames leave through RtpStreamCallback as an RtpFrame of this
// library; the RTSP client turns them into the plug-in's stream records.
//
// Use: the client implements IRtpDepacketizerOwner, creates one depacketiser
// (kLiveStream or kPlaybackStream), sets the callback before PLAY and feeds
// every received RTP packet (interleaving prefix removed) to InputPacket, on
// one thread, in arrival order.
#pragma once

#include "picture_size.h"
#include "rtp_packet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSdpSession;
struct CSdpMedia;
class CDecodeMjpeg;

struct RtpFrameTime
{
    int64_t seconds = 0; // since 1970
    uint16_t milliseconds = 0;
};

// Media kinds of RtpFrame::mediaKind.
enum RtpMediaKind { kRtpMediaVideo = 1, kRtpMediaAudio = 2 };

// Codec numbers of RtpVideoInfo::codec and RtpAudioInfo::codec.
enum RtpVideoCodec { kRtpVideoJpeg = 1, kRtpVideoMpeg4 = 2, kRtpVideoH264 = 3, kRtpVideoH265 = 4 };
enum RtpAudioCodec { kRtpAudioPcm = 1, kRtpAudioPcmu = 2, kRtpAudioPcma = 3, kRtpAudioG726 = 4,
                     kRtpAudioAac = 5 };

// Frame kinds of RtpVideoInfo::frameKind (H.264 non-I slices give
// kRtpKindSliceBase + slice_type).
enum RtpFrameKind {
    kRtpKindOther = 0,
    kRtpKindKey = 1,
    kRtpKindPredicted = 2,  // H.265 TRAIL_R, MPEG-4 P-VOP
    kRtpKindBidir = 3,      // H.265 TRAIL_N, MPEG-4 B-VOP
    kRtpKindSps = 4,
    kRtpKindPps = 5,
    kRtpKindPpsAfterSps = 6,
    kRtpKindSei = 7,
    kRtpKindSliceBase = 8,
    kRtpKindVps = 18,
};

struct RtpVideoInfo
{
    int codec = 0;
    int frameKind = 0;
    int width = 0;
    int height = 0;
};

struct RtpAudioInfo
{
    int codec = 0;
    int channels = 0;
    int rate = 0;      // bits per sample, bit rate or sample rate, by codec
    int clockRate = 0;
    uint8_t config[64] = {}; // live AAC: length byte, then the configuration
    const uint8_t *extraData = nullptr;
    int extraLength = 0;
};

// One delivered frame. Every pointer refers to the depacketiser's reused
// buffers and is valid only during the callback.
struct RtpFrame
{
    int streamId = 0; // 1 live, 2 playback
    int mediaKind = 0;
    const uint8_t *data = nullptr;
    int length = 0;
    RtpFrameTime utc;
    RtpFrameTime local;
    const RtpVideoInfo *video = nullptr; // set for video frames
    const RtpAudioInfo *audio = nullptr; // set for audio frames
};

// What the depacketiser asks of the RTSP client that owns it.
class IRtpDepacketizerOwner
{
public:
    virtual ~IRtpDepacketizerOwner() = default;
    // Frames are handed over only while this is true.
    virtual bool IsConnected() const = 0;
    // Passed with every frame of the live variant.
    virtual std::string StreamName() const = 0;
    // time: the sender's NTP time from the header extension, or null. Returns
    // true when the frame is to be skipped (playback time jumps).
    virtual bool CheckFrameTime(const RtpFrameTime *time) = 0;
    // The session description whose media the packets belong to.
    virtual CSdpSession *SdpSession() = 0;
};

using RtpStreamCallback = std::function<void(const std::string &streamName, const RtpFrame &frame)>;

class RtpDepacketizer
{
public:
    enum StreamId { kLiveStream = 1, kPlaybackStream = 2 };

    // A frame that grows past this without a marker bit is dropped and the
    // stream waits for the next key frame.
    static constexpr size_t kMaxFrameBytes = 16u << 20;
    // Parameter-set frames collected in front of key frames.
    static constexpr size_t kMaxParameterSetBytes = 64u << 10;

    RtpDepacketizer(IRtpDepacketizerOwner *owner, int streamId);
    ~RtpDepacketizer();
    RtpDepacketizer(const RtpDepacketizer &) = delete;
    RtpDepacketizer &operator=(const RtpDepacketizer &) = delete;

    void SetStreamCallback(RtpStreamCallback callback);

    // One complete RTP packet. -1 when it is not RTP version 2 (or shorter
    // than its header says) or the JPEG handler dropped a malformed first
    // fragment; 0 otherwise.
    int InputPacket(const uint8_t *data, int length);

    bool IsWaitingForKeyFrame() const { return m_waiting; }
    // Frames dropped as damaged: no payload, or begun without their first
    // fragment (a lost or truncated fragmentation unit).
    uint64_t DroppedFrames() const { return m_droppedFrames; }
    // Packets that belonged to a media of the description.
    uint64_t MediaPackets() const { return m_mediaPackets; }
    const RTPPacket &CurrentPacket() const { return m_packet; }

private:
    bool IsLive() const { return m_streamId != kPlaybackStream; }
    void SequenceCheck();
    void OpenFrame();
    void CloseFrame()
    {
        m_frameOpen = false;
        m_fragmentOpen = false;
        m_frameDamaged = false;
    }
    // A fragment that continues a unit whose start was not seen: the frame
    // is damaged and will not be delivered.
    void FragmentWithoutStart() { m_frameDamaged = true; }
    // At a marker: true (counted, frame closed) when the frame is empty or
    // damaged.
    bool DropDamagedFrame();
    void Append(const uint8_t *data, size_t length);
    void AppendStartCode();
    // STAP-A / AP: the units from pos on, each with a start code, into an
    // emptied frame buffer; with DON a DOND byte precedes later units.
    void AppendAggregatedUnits(size_t pos, bool dondBeforeLaterUnits);
    void SetCache(const uint8_t *data, size_t length);
    void AppendCache(const uint8_t *data, size_t length);
    void UpdateSize(CSdpMedia *media, const PictureSize &size);
    bool StampFrameTime();
    void Deliver(const uint8_t *data, size_t length, bool video);
    // The tail of an H.264 or H.265 frame: the description's parameter
    // sets first when asked, or the cached ones in front of a key frame
    // that lacks its own; then the frame, and the frame buffer is closed.
    int DeliverVideoFrame(CSdpMedia *media, bool sendDescriptionSets, bool prependCache);
    H264SpsWorkspace *SpsWorkspace();

    // One row per payload format, as FFmpeg's RTPDynamicProtocolHandler.
    struct PayloadHandler {
        int codec;      // kSdpCodec...
        int mediaKind;  // of the frames it delivers; 0 for none
        int (*handle)(RtpDepacketizer &d, CSdpMedia *media);
    };
    static const PayloadHandler kPayloadHandlers[];
    template <int (RtpDepacketizer::*Handle)(CSdpMedia *)>
    static int Call(RtpDepacketizer &d, CSdpMedia *media)
    {
        return (d.*Handle)(media);
    }
    // Formats that playback streams do not carry.
    template <int (RtpDepacketizer::*Handle)(CSdpMedia *)>
    static int LiveOnly(RtpDepacketizer &d, CSdpMedia *media)
    {
        return d.IsLive() ? (d.*Handle)(media) : 0;
    }
    // Carried in the session, not decoded.
    static int Ignore(RtpDepacketizer &, CSdpMedia *) { return 0; }

    int HandleH264(CSdpMedia *media);
    bool DepayH264();
    int ClassifyH264(CSdpMedia *media, bool *deliver);
    bool ScanH264ParameterSets(CSdpMedia *media, size_t from);
    int H264SliceKind(const uint8_t *nalPayload, size_t length) const;

    struct H265Units;
    int HandleH265(CSdpMedia *media);
    bool DepayH265(CSdpMedia *media, uint8_t header1);
    void ScanH265Units(CSdpMedia *media, H265Units *units);
    bool ClassifyH265(const H265Units &units, bool *deliverWhileWaiting);
    // The frame is a key frame: the wait for one ends.
    void TakeKeyFrame()
    {
        m_video.frameKind = kRtpKindKey;
        m_waiting = false;
    }

    int HandleMpeg4(CSdpMedia *media);
    int HandleJpeg(CSdpMedia *media);
    int HandleAudio(CSdpMedia *media);
    int HandleAac(CSdpMedia *media);

    IRtpDepacketizerOwner *m_owner;
    std::vector<uint8_t> m_frame;
    std::vector<uint8_t> m_parameterSets;
    std::vector<uint8_t> m_audioConfig;
    RTPPacket m_packet;
    RtpFrame m_record;
    RtpVideoInfo m_video;
    RtpAudioInfo m_audio;
    uint32_t m_expectedSeq = 0;
    bool m_haveExpectedSeq = false;
    bool m_frameOpen = false;
    bool m_fragmentOpen = false;  // a fragmentation unit's start was taken, its end not yet
    bool m_frameDamaged = false;
    bool m_waiting = false;
    uint64_t m_droppedFrames = 0;
    uint64_t m_mediaPackets = 0;
    int m_streamId;
    std::unique_ptr<CDecodeMjpeg> m_jpeg;
    std::unique_ptr<H264SpsWorkspace> m_spsWorkspace;
    std::vector<int32_t> m_auSizes;
    std::vector<int32_t> m_auIndexes;
    bool m_h265ParameterSetsSeen = false;
    int64_t m_offsetSecond = -1;  // second of the cached zone offset
    int m_utcOffset = 0;
    RtpStreamCallback m_callback;
};
