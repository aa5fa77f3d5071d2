// A device session's cache over any reply block, as the SDK hands one over
// (36 header bytes and exactly the data length at offset 4): counted
// entries stay inside the block, and what is read back stays in range.
#include <devport6/sdk/sdkdevice.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "../fuzz_flags.h"

using namespace devport6;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzflags::noLeakCheckPerInput(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> reply(36 + size, 0);
    const std::uint32_t length = std::uint32_t(size);
    std::memcpy(reply.data() + 4, &length, 4);
    if (size)
        std::memcpy(reply.data() + 36, data, size);
    auto session = std::make_shared<SdkDevice>(SdkDevice::OwnerLive);
    session->StoreDeviceInformation(reply.data());
    session->StoreMediaInformation(reply.data());
    session->StoreSetupBlock(reply.data());
    session->AddPendingReply(size >= 4 ? int(data[0] | data[1] << 8 | data[2] << 16 | std::uint32_t(data[3]) << 24) : 0);
    session->StorePendingReply(reply.data());
    if (std::size_t(session->GetCameraCount()) * SdkDevice::kCameraEntrySize + 836 > reply.size() && session->GetCameraCount())
        abort();
    for (int c = 0; c < 512; c += 37)
        session->SetLiveChannel(c);
    for (int c : session->GetLiveChannels())
        if (c >= session->GetCameraCount())
            abort();
    // A name runs to its NUL, at most to the end of its 444-byte entry.
    for (int stream = 0; stream < 9; ++stream) {
        const std::size_t room = stream < 8 ? SdkDevice::kMediaEntrySize - 104 - 44 * std::size_t(stream) : 0;
        if (session->GetStreamName(0, stream).size() > room)
            abort();
    }
    return 0;
}
