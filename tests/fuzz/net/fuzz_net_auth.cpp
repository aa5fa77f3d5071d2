// WWW-Authenticate values from a peer, and Base64 text, both untrusted.
#include <net/base64.h>
#include <net/httpauth.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    CHttpAuth auth;
    auth.AddChallenge(text);
    auth.Authorization("user", "pass", "DESCRIBE", "rtsp://127.0.0.1/x");

    std::vector<char> b64(text.begin(), text.end());
    b64.push_back('\0');
    const int n = Base64Decode(b64.data(), int(size));
    if (n > int(size))
        __builtin_trap();
    return 0;
}
