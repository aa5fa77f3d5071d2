// A camera's side of a live RTSP session: the input is everything the
// camera sends, read by the client in pieces. The first byte picks the
// piece size, the transport mode (tunnel or not) and whether a login is
// given; every request the client sends in answer is checked to be one
// whole RTSP (or tunnel) request.
#include <devport1/rtsp/rtspclient.h>

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace devport1;

namespace {

void Quiet()
{
    static bool done = false;
    if (!done) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        done = true;
    }
}

bool WholeRequest(const std::string &m)
{
    if (m.rfind("$", 0) == 0)
        return m.size() >= 16;  // back-channel audio
    static const char *const methods[] = {"OPTIONS ", "DESCRIBE ", "SETUP ", "PLAY ", "PAUSE ", "TEARDOWN ", "GET "};
    bool known = false;
    for (const char *p : methods)
        known = known || m.rfind(p, 0) == 0;
    return known && m.size() >= 4 && m.compare(m.size() - 4, 4, "\r\n\r\n") == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Quiet();
    if (size < 1)
        return 0;
    const size_t piece = 1 + (data[0] >> 2) * 37u;
    asio::io_context io;
    auto client = CRtspClient::Create(io, "fuzz_strm1");
    client->SetStateCallback([](const std::string &, int32_t, int32_t) {});
    uint8_t sum = 0;
    client->SetFrameCallback([&sum](const std::string &, const RtpFrame &f) {
        // Every byte is read, so a frame that points past its buffer shows.
        for (int i = 0; i < f.length; ++i)
            sum ^= f.data[i];
    });
    RtspOpenParams open;
    open.address = "127.0.0.1:554/live/main?x=1";
    open.mode = (data[0] & 1) ? 2 : 1;
    open.user = (data[0] & 2) ? "admin" : "";
    open.password = "secret";
    int requests = 0;
    client->AttachTransport(open, [&requests](const std::string &m) {
        if (!WholeRequest(m))
            std::abort();
        ++requests;
    });
    client->Play();  // posted: taken below, before the peer's bytes
    io.poll();
    io.restart();
    for (size_t pos = 1; pos < size;) {
        const size_t n = std::min(piece, size - pos);
        client->Receive(data + pos, n);
        pos += n;
    }
    if (client->EnableBackChannel(true)) {
        const uint8_t samples[160] = {};
        client->SendBackChannelAudio(samples, sizeof samples);
        io.poll();
    }
    io.stop();  // nothing runs the service: Close must not wait for it
    client->Close();
    (void)sum;
    return 0;
}
