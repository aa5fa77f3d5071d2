// The playback RTSP client's receive path once its session is set up:
// answers and interleaved media, cut into reads, through the framing, the
// playback depacketiser and the frame-time check of normal play. The first
// byte sets the read size, the next two the length of a session
// description taken from the input before the stream.
#include <devport1/rtsp/playbackrtsp.h>

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace devport1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool quiet = false;
    if (!quiet) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        quiet = true;
    }
    if (size < 3)
        return 0;
    const size_t chunk = 1 + data[0] * 16u;
    const size_t sdpLength = std::min(size - 3, size_t((data[1] << 8) | data[2]));
    std::string sdp(reinterpret_cast<const char *>(data + 3), sdpLength);
    if (sdp.empty())
        sdp = "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=control:trackID=1\n";

    CRTSP client(CRTSP::kPlaybackMode, nullptr);
    client.OnInitSlot();
    client.LoadDescription(sdp.c_str());
    client.SetPlayCommand(CRTSP::kPlayNormal);
    client.SetStartTime(QDateTime(QDate(2024, 3, 10), QTime(10, 20), Qt::UTC));
    size_t pos = 3 + sdpLength;
    while (pos < size) {
        const size_t n = std::min(chunk, size - pos);
        if (!client.InputStream(data + pos, n))
            break;
        pos += n;
    }
    client.OnDestroySlot();
    return 0;
}
