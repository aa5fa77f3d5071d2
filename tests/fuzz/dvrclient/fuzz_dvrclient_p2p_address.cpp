// The P2P road's "a.b.c.d|port" texts over any bytes (up to their first
// NUL): one that parses names a port above 0 and prints back to a text that
// parses to the same address. No text ever starts a name lookup.
#include <p2p_framework.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace qelint;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 256)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    RakNet::SystemAddress a;
    if (!p2p_parse_address(text.c_str(), &a))
        return 0;
    if (a.port == 0)
        abort();
    RakNet::SystemAddress again;
    if (!p2p_parse_address(a.ToString(true, '|').c_str(), &again) || again != a)
        abort();
    return 0;
}
