// Configuration replies as a device may send them.
#include <devport1/event/deviceconfig.h>

#include <cstddef>
#include <cstdint>

using namespace devport1;

// Hands the whole input to the parser as one reply and traps unless it returns -1 for an empty
// input, 0 otherwise, with analyticsKind within 0..2.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DeviceCheckInfo info;
    bool trigger = false;
    const int r = ParseDeviceConfig(reinterpret_cast<const char *>(data), int(size), info, trigger);
    if (r != (size ? 0 : -1))
        __builtin_trap();
    if (info.analyticsKind < 0 || info.analyticsKind > 2)
        __builtin_trap();
    return 0;
}
