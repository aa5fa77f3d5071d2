// A datagram that answers the LAN search, on the channel the first byte
// chooses: every record it gives must be valid, of that channel and
// NUL-terminated in every text field.
#include <devsearch/devsearch.h>
#include <devsearch/probecodec.h>

#include <cstddef>
#include <cstdint>

namespace {

template <size_t N>
void CheckTerminated(const char (&field)[N])
{
    if (field[N - 1] != '\0')
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > devsearch::kMaxDatagram + 1)
        return 0;
    const quint16 channel = data[0] % DEVSEARCH_CHANNEL_COUNT;
    const QByteArray datagram(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QList<DEVICE_INFO_T> found = devsearch::ParseProbeMatches(datagram, channel, QStringLiteral("127.0.1.1"));
    if (found.size() > devsearch::kMaxMatches)
        __builtin_trap();
    for (const DEVICE_INFO_T &r : found) {
        if (r.channel != channel || r.valid != 1 || r.reportKind != 0)
            __builtin_trap();
        CheckTerminated(r.deviceName);
        CheckTerminated(r.modelName);
        CheckTerminated(r.macAddress);
        CheckTerminated(r.ipAddress);
        CheckTerminated(r.zeroConfAddress);
        CheckTerminated(r.subnetMask);
        CheckTerminated(r.gateway);
        CheckTerminated(r.firmware);
        CheckTerminated(r.modelType);
        CheckTerminated(r.secondId);
        if (DeviceInfoText(r.ipAddress).isEmpty() || devsearch::DeviceKey(r).isEmpty())
            __builtin_trap();
    }
    return 0;
}
