// The search object's reply callback over any command, length and payload,
// and the O2 record maps with any start, span and daylight-saving window:
// bytes 0-3 pick the command (a byte below 0xF0 one of the eight replies,
// otherwise the word itself), 4-7 the payload length, 8-15 the map's start,
// 16-19 its span, 20 the flags (bit 0 daylight saving, bit 1 zero-padding up
// to the length, bits 2-7 the record-status unit read back, in the host's
// XML text from 60 on), 21-36 the
// window, 37 the channel read back; the rest is the payload, held in a
// buffer readable to exactly the length given, so that AddressSanitizer sees any
// read past it. Every map handed on has its full shape, and every status
// answer its unit's size with values 0, 1 or the repeated-hour mark.
#include <common/serialization.h>
#include <devport3/core/devport3search.h>
#include <devport3/pwt/iopool.h>
#include <pdi/pdiparams.h>
#include <pdi/pdirecordmaps.h>

#include <QtGlobal>

#include <sanitizer/asan_interface.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace devport3;

namespace {

constexpr int kReplies[] = {33, 48, 51, 53, 89, 90, 91, 92};
constexpr size_t kHead = 38;
constexpr size_t kMaxLength = 400000;

bool g_dst = false;

template <class T>
T Read(const uint8_t *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void OnNotify(PDIHANDLE, _PDINOTIFYMSG *msg, void *)
{
    if (msg->code != PDI_NOTIFY_MINUTE_MAP)
        return;
    const auto *map = reinterpret_cast<const MinuteRecordMap *>(msg->payload);
    if (map->entries.size() != 32)
        std::abort();
    for (const MinuteRecordEntry &e : map->entries) {
        if (e.minutes.size() != 1440 || e.second.size() != 1440)
            std::abort();
        // Without daylight-saving data no overlap is reported.
        static const int32_t none[1440] = {};
        if (!g_dst && std::memcmp(e.second.data(), none, sizeof none) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CPDISearch *search = nullptr;
    if (!search) {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        IoServicePool().SetWorkersPerStart(1);
        StartIoServicePool();
        search = new CPDISearch;
        search->RegisterNotifyHandler(&OnNotify, nullptr);
    }
    if (size < kHead)
        return 0;
    const int command = data[0] < 0xF0 ? kReplies[data[0] % 8] : Read<int32_t>(data);
    const uint8_t flags = data[20];
    const size_t held = size - kHead;
    const size_t length = std::min<size_t>(Read<uint32_t>(data + 4), flags & 2 ? kMaxLength : held);
    // One buffer serves every input: what lies past the length is poisoned,
    // so AddressSanitizer sees any read past it; no length hands on nothing.
    // Only what lies between the last input's length and this one's changes.
    static std::vector<uint8_t> buffer(kMaxLength);
    static size_t readable = kMaxLength;
    if (length > readable)
        ASAN_UNPOISON_MEMORY_REGION(buffer.data() + readable, length - readable);
    else
        ASAN_POISON_MEMORY_REGION(buffer.data() + length, readable - length);
    readable = length;
    uint8_t *const payload = length ? buffer.data() : nullptr;
    if (length) {
        const size_t copied = std::min(held, length);
        std::memcpy(payload, data + kHead, copied);
        std::memset(payload + copied, 0, length - copied);
    }
    g_dst = flags & 1;
    search->SetDstValid(g_dst);
    search->SetDstWindow(Read<int64_t>(data + 21), Read<int64_t>(data + 29));
    PwtRecordMapRequest request;
    request.requestTime = Read<int64_t>(data + 8);
    request.range = Read<uint32_t>(data + 16);
    request.payload = payload;
    const bool map = command == 90 || command == 91 || command == 92;
    search->HandleCommandReply(map ? static_cast<void *>(&request) : payload, length, command);

    const int unit = (flags >> 2) % 10;
    CPDISearchRecStatusParam param;
    param.Set(unit, int8_t(data[37]));
    param.SetRequestTime(QDateTime::fromSecsSinceEpoch(int64_t(Read<uint32_t>(data + 8)), Qt::UTC));
    param.SetRead(true);
    // The unit field's top four values (units 0-3 again) ask in the host's
    // XML text; the others hand the request over read (the text's reading
    // and writing would take most of the time of every input).
    CPDISearchRecStatusParam answer;
    const CPDISearchRecStatusParam *out = &param;
    if (flags >= 0xF0) {
        QString reply;
        if (!search->GetRecordStatus(CXmlSerializer::ToText(param), &reply))
            return unit == 0 ? 0 : (std::abort(), 0);
        if (!CXmlSerializer::FromText(reply, answer))
            std::abort();
        out = &answer;
    } else if (!search->FillRecordStatus(param)) {
        return unit == 0 ? 0 : (std::abort(), 0);
    }
    const int want = unit == 2 ? 31 : unit == 3 ? 24 : unit == 4 ? 60 : 0;
    if (out->GetStatus().size() != want)
        std::abort();
    for (quint16 v : out->GetStatus()) {
        if (v != 0 && v != 1 && v != CPDISearch::kRepeatedHourMark)
            std::abort();
    }
    return 0;
}
