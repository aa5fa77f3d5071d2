// RTP depacketiser core (RFC 3550): payload-type dispatch through the SDP
// and a table of payload handlers, sequence gaps, frame buffer, delivery and frame times. The payload formats
// live in rtp_h264.cpp, rtp_h265.cpp, rtp_jpeg.cpp, rtp_mpeg4.cpp and
// rtp_audio.cpp. Not supported: SSRC filtering, reordering, RTCP.
#include "rtp_depacketizer.h"

#include "rtp_jpeg.h"
#include "sdp.h"
#include "rtplog.h"

#include <QDateTime>

RtpDepacketizer::RtpDepacketizer(IRtpDepacketizerOwner *owner, int streamId)
    : m_owner(owner), m_streamId(streamId)
{
    m_record.streamId = streamId;
}

// Defined here because the header only forward-declares CDecodeMjpeg, and unique_ptr needs the
// complete type to delete it.
RtpDepacketizer::~RtpDepacketizer() = default;

void RtpDepacketizer::SetStreamCallback(RtpStreamCallback callback)
{
    m_callback = std::move(callback);
}

// Searched by codec number. Audio on a playback stream still finds its row, but LiveOnly then
// returns 0 without calling the handler.
const RtpDepacketizer::PayloadHandler RtpDepacketizer::kPayloadHandlers[] = {
    {kSdpCodecH264, kRtpMediaVideo, &Call<&RtpDepacketizer::HandleH264>},
    {kSdpCodecH265, kRtpMediaVideo, &Call<&RtpDepacketizer::HandleH265>},
    {kSdpCodecJpeg, kRtpMediaVideo, &Call<&RtpDepacketizer::HandleJpeg>},
    {kSdpCodecMpeg4, kRtpMediaVideo, &Call<&RtpDepacketizer::HandleMpeg4>},
    {kSdpCodecLinearPcm, kRtpMediaAudio, &LiveOnly<&RtpDepacketizer::HandleAudio>},
    {kSdpCodecPcmu, kRtpMediaAudio, &LiveOnly<&RtpDepacketizer::HandleAudio>},
    {kSdpCodecPcma, kRtpMediaAudio, &LiveOnly<&RtpDepacketizer::HandleAudio>},
    {kSdpCodecG726, kRtpMediaAudio, &LiveOnly<&RtpDepacketizer::HandleAudio>},
    {kSdpCodecAac, kRtpMediaAudio, &LiveOnly<&RtpDepacketizer::HandleAac>},
    {kSdpCodecOnvifMetadata, 0, &Ignore},
};

// Parses into m_packet, which the handlers read instead of taking the bytes as arguments. A
// payload type that the description does not list is ignored with 0 and not counted.
int RtpDepacketizer::InputPacket(const uint8_t *data, int length)
{
    if (!m_packet.Parse(data, length) || m_packet.version != 2)
        return -1;
    CSdpSession *sdp = m_owner ? m_owner->SdpSession() : nullptr;
    CSdpMedia *media = sdp ? sdp->FindMediaByPayloadType(m_packet.payloadType) : nullptr;
    if (!media)
        return 0;
    ++m_mediaPackets;
    media->lastPacketTime = QDateTime::currentSecsSinceEpoch();
    for (const PayloadHandler &h : kPayloadHandlers) {
        if (h.codec == media->codec) {
            // Every frame leaves with the kind of its own packet's row.
            m_record.mediaKind = h.mediaKind;
            return h.handle(*this, media);
        }
    }
    if (IsLive())
        qCDebug(lcRtp, "rtp meta");
    return 0;
}

// Any number other than the expected one is a gap, including a repeated or late packet. The very
// first packet counts as one too, so a stream that uses this check begins by waiting for a key
// frame.
void RtpDepacketizer::SequenceCheck()
{
    const uint32_t seq = m_packet.sequenceNumber;
    if (!m_haveExpectedSeq || seq != m_expectedSeq) {
        m_waiting = true;
        m_frame.clear();
        m_fragmentOpen = false;
    }
    m_haveExpectedSeq = true;
    // Sequence numbers have 16 bits: after 65535 the next expected one is 0.
    m_expectedSeq = (seq + 1) & 0xffffu;
}

void RtpDepacketizer::OpenFrame()
{
    // Handlers can call this for each packet; only the first one of a frame resets the state, so
    // later packets add to the same buffer.
    if (!m_frameOpen) {
        m_frame.clear();
        m_frameOpen = true;
        m_fragmentOpen = false;
        m_frameDamaged = false;
    }
}

bool RtpDepacketizer::DropDamagedFrame()
{
    if (!m_frameDamaged && !m_frame.empty())
        return false;
    ++m_droppedFrames;
    // Closing leaves the bytes in the buffer; the next OpenFrame clears them.
    CloseFrame();
    return true;
}

void RtpDepacketizer::Append(const uint8_t *data, size_t length)
{
    if (length == 0)
        return;
    // A frame whose marker never comes would grow without end: drop it and
    // wait for the next recovery point.
    if (m_frame.size() + length > kMaxFrameBytes) {
        qCDebug(lcRtp, "rtp frame over %zu bytes without a marker, dropped", kMaxFrameBytes);
        m_frame.clear();
        m_waiting = true;
        return;
    }
    m_frame.insert(m_frame.end(), data, data + length);
}

void RtpDepacketizer::AppendStartCode()
{
    static const uint8_t startCode[4] = {0, 0, 0, 1};
    Append(startCode, 4);
}

// Replaces the whole cache. An oversized set leaves it empty rather than holding a truncated set.
void RtpDepacketizer::SetCache(const uint8_t *data, size_t length)
{
    if (length > kMaxParameterSetBytes)
        length = 0;
    m_parameterSets.assign(data, data + length);
}

void RtpDepacketizer::AppendCache(const uint8_t *data, size_t length)
{
    // Senders that repeat parameter-set frames would grow the cache forever.
    if (m_parameterSets.size() + length > kMaxParameterSetBytes) {
        // Starts over with the new data alone: with 65000 bytes cached, 1000 more would pass the
        // limit of 65536, so only those 1000 remain.
        SetCache(data, length);
        return;
    }
    m_parameterSets.insert(m_parameterSets.end(), data, data + length);
}

// The size goes both to the description's media and to the video details that accompany each
// picture.
void RtpDepacketizer::UpdateSize(CSdpMedia *media, const PictureSize &size)
{
    media->width = size.width;
    media->height = size.height;
    m_video.width = size.width;
    m_video.height = size.height;
}

// Created at the first request and reused afterwards, so streams that never ask for it do not pay
// for it.
H264SpsWorkspace *RtpDepacketizer::SpsWorkspace()
{
    if (!m_spsWorkspace)
        m_spsWorkspace = std::make_unique<H264SpsWorkspace>();
    return m_spsWorkspace.get();
}

// Sets both times of the record and returns whether the owner wants the frame skipped. Only a
// sender time can lead to true; with the system clock the result is false.
bool RtpDepacketizer::StampFrameTime()
{
    // Without two extension words there is no sender time to read.
    if (m_packet.extension && m_packet.extensionLength >= 8) {
        m_record.utc.seconds = m_packet.extensionSeconds;
        m_record.utc.milliseconds = static_cast<uint16_t>(m_packet.extensionMilliseconds);
        // The sender's time is used for both fields, with no zone offset added.
        m_record.local = m_record.utc;
        return m_owner && m_owner->CheckFrameTime(&m_record.utc);
    }
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    m_record.utc.seconds = msecs / 1000;
    m_record.utc.milliseconds = static_cast<uint16_t>(msecs % 1000);
    if (IsLive()) {
        // The zone offset costs a look at the zone file: once a second is
        // enough to follow a daylight-saving change.
        if (m_record.utc.seconds != m_offsetSecond) {
            m_offsetSecond = m_record.utc.seconds;
            m_utcOffset = QDateTime::fromSecsSinceEpoch(m_offsetSecond).offsetFromUtc();
        }
        m_record.local.seconds = m_record.utc.seconds + m_utcOffset;
        m_record.local.milliseconds = m_record.utc.milliseconds;
    } else {
        m_record.local = m_record.utc;
    }
    // Null tells the owner that this frame has no sender time; its answer is ignored.
    if (m_owner)
        m_owner->CheckFrameTime(nullptr);
    return false;
}

int RtpDepacketizer::DeliverVideoFrame(CSdpMedia *media, bool sendDescriptionSets, bool prependCache)
{
    if (sendDescriptionSets) {
        // The description's sets replace whatever was cached and leave as a record of their own
        // before the frame, with the skip answer ignored.
        SetCache(reinterpret_cast<const uint8_t *>(media->parameterSets[0].data()),
                 media->parameterSets[0].size());
        StampFrameTime();
        Deliver(m_parameterSets.data(), m_parameterSets.size(), true);
    } else if (prependCache && !m_parameterSets.empty()) {
        // Here the sets become part of the frame itself, so the receiver gets one record with them
        // in front.
        m_frame.insert(m_frame.begin(), m_parameterSets.begin(), m_parameterSets.end());
    }
    const bool skip = StampFrameTime();
    // Live frames go out even when the owner asks to skip; only playback obeys. The frame is
    // closed either way, so the next packet starts a new one.
    if (IsLive() || !skip)
        Deliver(m_frame.data(), m_frame.size(), true);
    CloseFrame();
    return 0;
}

void RtpDepacketizer::Deliver(const uint8_t *data, size_t length, bool video)
{
    // A frame without payload is nothing a decoder can use.
    if (length == 0) {
        ++m_droppedFrames;
        return;
    }
    // The record points at the caller's buffer without copying, so that buffer must stay unchanged
    // until the callback returns.
    m_record.data = data;
    m_record.length = static_cast<int>(length);
    // Exactly one of the two pointers is set, and the other is reset because the record is reused
    // between frames.
    m_record.video = video ? &m_video : nullptr;
    m_record.audio = video ? nullptr : &m_audio;
    if (!m_callback || !m_owner || !m_owner->IsConnected())
        return;
    static const std::string noName;
    m_callback(IsLive() ? m_owner->StreamName() : noName, m_record);
}
