// A camera's SOAP answers to the Onvif stand-in: every reader of the
// device-information, capability, profile, encoder-configuration,
// subscription and PullMessages replies over the same document.
#include <onvif/onvifreplies.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const QByteArray xml(reinterpret_cast<const char *>(data), int(size));
    onvif::DeviceInformation info;
    onvif::ReadDeviceInformation(xml, &info);
    QString media, events, profile, encoder, address;
    if (onvif::ReadServiceAddresses(xml, &media, &events) && media.isEmpty())
        __builtin_trap();
    if (onvif::ReadFirstProfile(xml, &profile, &encoder) && profile.isEmpty())
        __builtin_trap();
    QList<onvif::EncoderConfiguration> configs;
    if (onvif::ReadEncoderConfigurations(xml, &configs)) {
        if (configs.isEmpty() || configs.size() > onvif::kMaxEncoders)
            __builtin_trap();
        for (const onvif::EncoderConfiguration &c : configs)
            if (c.width < 0 || c.height < 0 || c.frameRate < 0 || c.bitRate < 0)
                __builtin_trap();
    }
    QDateTime until;
    if (onvif::ReadSubscription(xml, &address, &until) && address.isEmpty())
        __builtin_trap();
    QList<onvif::EventMessage> messages;
    if (onvif::ReadPullMessages(xml, &messages)) {
        if (messages.size() > onvif::kMaxMessages)
            __builtin_trap();
        for (const onvif::EventMessage &m : messages) {
            const char flag = onvif::TopicFlag(m.topic);
            if (flag != 'A' && flag != 'B' && flag != 'C')
                __builtin_trap();
        }
    }
    return 0;
}
