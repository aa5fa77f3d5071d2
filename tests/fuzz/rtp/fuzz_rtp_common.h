// Feeds a capture-shaped input (16-bit length, packet, ...) to one
// depacketiser, the live or playback variant by the input's parity.
#pragma once

#include <rtp/rtp_depacketizer.h>
#include <rtp/sdp.h>

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace fuzzrtp {

class Owner : public IRtpDepacketizerOwner
{
public:
    explicit Owner(const char *sdp) : m_sdp(sdp) {}
    bool IsConnected() const override { return true; }
    std::string StreamName() const override { return "fuzz"; }
    bool CheckFrameTime(const RtpFrameTime *time) override { return time && time->seconds % 2; }
    CSdpSession *SdpSession() override { return &m_sdp; }

private:
    CSdpSession m_sdp;
};

inline void Quiet()
{
    static bool done = false;
    if (!done) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        done = true;
    }
}

inline int Run(const char *sdp, const uint8_t *data, size_t size)
{
    Quiet();
    Owner owner(sdp);
    const int variant = size % 2 ? RtpDepacketizer::kPlaybackStream : RtpDepacketizer::kLiveStream;
    RtpDepacketizer d(&owner, variant);
    size_t delivered = 0;
    d.SetStreamCallback([&delivered](const std::string &, const RtpFrame &f) {
        // Touch every byte so ASan sees a frame that points past its buffer.
        uint8_t sum = 0;
        for (int i = 0; i < f.length; ++i)
            sum ^= f.data[i];
        if (f.audio && f.audio->extraData)
            for (int i = 0; i < f.audio->extraLength; ++i)
                sum ^= f.audio->extraData[i];
        delivered += sum;
    });
    size_t pos = 0;
    while (pos + 2 <= size) {
        size_t n = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
        pos += 2;
        if (n > size - pos)
            n = size - pos;
        // A copy, so a read past the packet is caught.
        std::vector<uint8_t> packet(data + pos, data + pos + n);
        d.InputPacket(packet.data(), static_cast<int>(packet.size()));
        pos += n;
    }
    return 0;
}

} // namespace fuzzrtp
