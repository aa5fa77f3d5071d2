// A device's side of one HTTP exchange of the plug-in's client: the input
// is everything the device sends, read in pieces, then its close. The
// first byte picks a keep-alive (stream) or one-shot request, whether a
// login is given (so that a 401 is answered once), and the piece size.
// Every request must be whole, and a one-shot body never over its bound.
#include <devport1/http/asynchttpclient.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace devport1;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool keepAlive = data[0] & 1;
    const size_t piece = 1 + (data[0] >> 2) * 13u;
    HttpClientTimings timings;
    timings.maxBody = 64 * 1024;
    asio::io_context io;
    auto client = std::make_shared<CAsyncHttpClient>(io, "fuzz", timings);
    uint8_t sum = 0;
    client->SetCallbacks(
        [&](const std::string &, const char *d, int32_t n, const std::string &) {
            if (n < 0 || (!keepAlive && std::size_t(n) > timings.maxBody))
                std::abort();
            for (int32_t i = 0; i < n; ++i)
                sum ^= uint8_t(d[i]);
        },
        [](const std::string &, int32_t, int32_t) {});
    if (data[0] & 2)
        client->SetCredentials("admin", "secret");
    const auto write = [](const std::string &request) {
        if (request.rfind("GET http://127.0.0.1/config.txt HTTP/1.1\r\n", 0) != 0
            || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0)
            std::abort();
    };
    if (!client->AttachTransport("127.0.0.1", 80, "/config.txt", keepAlive, write))
        std::abort();
    for (size_t pos = 1; pos < size;) {
        const size_t n = std::min(piece, size - pos);
        client->Receive(reinterpret_cast<const char *>(data) + pos, n, false);
        pos += n;
    }
    client->Receive(nullptr, 0, true);
    client->MarkClosed();
    (void)sum;
    return 0;
}
