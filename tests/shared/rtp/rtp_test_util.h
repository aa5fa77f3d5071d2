// Shared pieces of the RTP tests: capture files, a recording owner and a
// libavcodec decoder for the delivered frames.
#pragma once

#include <rtp/rtp_depacketizer.h>
#include <rtp/sdp.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rtptest {

using Bytes = std::vector<uint8_t>;

// Packets of an RFC 4571 capture (16-bit length, packet) as rtpstreampay writes.
std::vector<Bytes> ReadCapture(const QString &path);
QString FixturePath(const char *name);
Bytes ReadFile(const QString &path);

// One RTP packet around a payload.
Bytes Packet(uint16_t seq, bool marker, const Bytes &payload, uint8_t pt = 96, uint32_t ts = 0);

struct Frame
{
    std::string streamName;
    int mediaKind = 0;
    Bytes data;
    RtpVideoInfo video;
    RtpAudioInfo audio;
    Bytes audioExtra;
    RtpFrameTime utc;
};

// Owner that records every delivered frame.
class RecordingOwner : public IRtpDepacketizerOwner
{
public:
    explicit RecordingOwner(const char *sdp, int streamId = RtpDepacketizer::kLiveStream);

    bool IsConnected() const override { return connected; }
    std::string StreamName() const override { return "cam_strm1"; }
    bool CheckFrameTime(const RtpFrameTime *time) override;
    CSdpSession *SdpSession() override { return &sdp; }

    CSdpSession sdp;
    RtpDepacketizer depacketizer;
    std::vector<Frame> frames;
    bool connected = true;
    bool skipTimedFrames = false;
    int timeChecks = 0;
};

struct DecodeResult
{
    int decoded = 0;
    int errors = 0;
    int width = 0;
    int height = 0;
};

// Decodes the frames with libavcodec ("h264", "hevc", "mjpeg") and counts
// pictures and errors; a flush at the end drains delayed pictures.
DecodeResult Decode(const char *codecName, const std::vector<Frame> &frames);

struct ProbeFrame
{
    bool key = false;
    char pictType = '?';
    int width = 0;
    int height = 0;
};

// ffprobe's view of the frames of an elementary stream file.
std::vector<ProbeFrame> Probe(const QString &path);

// Leading NAL type of an Annex B frame (H.264 or H.265 numbering).
int FirstNalType(const Bytes &frame, bool h265);
// Every NAL type of an Annex B frame, in order.
std::vector<int> NalTypes(const Bytes &frame, bool h265);

} // namespace rtptest
