// A device session's response dispatcher over any reply: the record names
// a handled code (or another) and a result, the block is 36 header bytes
// and exactly its data length, as the SDK hands one over; handlers and
// pending entries are registered, so every rule runs to its end.
//
// Input: [0] which code, [1] result, [2] owner kind, [3] bit 0 keeps the
// header's own code at offset 0, bit 1 makes offset 36 the current
// playback; then the data after the header.
#include <devport6/sdk/sdkdevice.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace devport6;

namespace {

const std::uint32_t kCodes[] = {
    0x80000001, 0x80000002, 0x80000003, 0x80000005, 0x80000007, 0x80000008, 0x80000009, 0x8000000A,
    0x80001000, 0x80001001, 0x80001002, 0x80001004, 0x80001100, 0x80002000, 0x80002100, 0x80002101,
    0x80002102, 0x80002200, 0x80002300, 0x80002400, 0x80004000, 0x80004001, 0x80004002, 0x80004100,
    0x80004101, 0x80005000, 0x80005002, 0x80005201, 0x80005800, 0x80007000, 0x80008000, 0x80009000,
    0x80020001, 0x80030000, 0, 1, 0x80000004, 0x7FFFFFFF, 0xFFFFFFFF,
};
const int kOwners[] = {SdkDevice::OwnerLive, SdkDevice::OwnerLive2, SdkDevice::OwnerSearch, SdkDevice::OwnerExport, 3};

std::size_t g_size = 0;
volatile unsigned g_sink = 0;

// A handler reads the whole block it was given.
void Touch(const unsigned char *payload)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < g_size; ++i)
        sum += payload[i];
    g_sink = g_sink + sum;
}
void Stream(const unsigned char *payload, void *) { Touch(payload); }
void Event(const unsigned char *payload, int, void *) { Touch(payload); }
void Stop(void *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const std::uint32_t code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    const char *result = data[1] < 224 ? "SUCCESSED" : (data[1] & 1) ? "FAILED" : nullptr;
    const int owner = kOwners[data[2] % (sizeof kOwners / sizeof kOwners[0])];
    const std::size_t length = size - 4;

    std::vector<unsigned char> block(36 + length);
    if (length)
        std::memcpy(block.data() + 36, data + 4, length);
    if (data[3] & 1)
        std::memcpy(block.data(), &code, 4);
    const std::uint32_t length32 = std::uint32_t(length);
    std::memcpy(block.data() + 4, &length32, 4);
    g_size = block.size();

    _KeyToValues record(20, 1024);
    char text[16];
    std::snprintf(text, sizeof text, "%u", code);
    record.Add("COMMAND", text);
    if (result)
        record.Add("RESULT", result);

    auto session = std::make_shared<SdkDevice>(owner);
    session->SetLiveHandlers(&Stream, &Event, session.get());
    session->SetSearchHandlers(&Stream, &Event, session.get());
    session->SetExportHandlers(&Stream, &Stream, session.get(), nullptr, 0, &Stop);
    std::int32_t key = 0;
    if (length >= 4)
        std::memcpy(&key, data + 4, 4);
    session->AddPendingReply(key);
    if (data[3] & 2)
        session->SetLastPBSeq(key);
    session->OnResponse(&record, block.data());

    for (const SdkReplyBuffer &b : session->TakeReply(key))
        if (b->size() != block.size())
            abort();  // a stored reply is the whole block, nothing more
    if (std::size_t(session->GetCameraCount()) * SdkDevice::kCameraEntrySize + 836 > block.size()
        && session->GetCameraCount())
        abort();
    return 0;
}
