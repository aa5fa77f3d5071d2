// A device's answer to "tell me about yourself", read by the discovery
// library and turned into a device record. The first byte chooses the
// reader: 0 the CGI list of channel 0, 1 of channel 2, 2 the ONVIF device
// information, 3 the ONVIF interfaces, profiles, stream and media service
// addresses over the same bytes. The record's counts stay within the library's bounds.
#include <devices/modellist.h>
#include <devsearch/deviceanswers.h>
#include <setup/registration/devicerecord.h>

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // Read once: loading the catalogue cost more than the readers.
    static ModelListCatalog *const catalogue = [] {
        auto *c = new ModelListCatalog;
        if (!c->Load(QStringLiteral(ORV_MODEL_LIST_DIR "/ModelList.xml")))
            __builtin_trap();
        return c;
    }();
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QDeviceInfo info;
    _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
    switch (data[0] % 4) {
    case 0: status = devsearch::ReadCgiDeviceInfo(body, 0, &info); break;
    case 1: status = devsearch::ReadCgiDeviceInfo(body, 2, &info); break;
    case 2: status = devsearch::ReadOnvifDeviceInformation(body, &info); break;
    default: {
        devsearch::OnvifInterface itf;
        if (devsearch::ReadOnvifInterface(body, &itf) && itf.prefixLength > 32)
            __builtin_trap();
        const QList<devsearch::OnvifProfile> profiles = devsearch::ReadOnvifProfiles(body);
        if (profiles.size() > QDeviceInfo::kMaxStreams)
            __builtin_trap();
        for (const devsearch::OnvifProfile &p : profiles)
            info.addStreamInfo(p.stream);
        devsearch::ReadOnvifStreamUri(body);
        QString media;
        bool ptz = false;
        if (devsearch::ReadOnvifMediaAddress(body, &media, &ptz) && (media.isEmpty() || media.size() > 2048))
            __builtin_trap();
        info.setModelVendor(DEVICE_VENDOR_FAMILY);
        info.setModelTypeName(QStringLiteral("ONVIF"));
        info.setMaxChannel(1);
        status = RT_DEVICEINFO_OK;
    }
    }
    if (status != RT_DEVICEINFO_OK)
        return 0;
    if (info.getMaxChannel() > QDeviceInfo::kMaxChannels || info.getMaxMonitor() > QDeviceInfo::kMaxMonitors
        || info.getStreamInfoCount() > QDeviceInfo::kMaxStreams)
        __builtin_trap();
    const TySpDeviceInfo record = makeDeviceInfo(&info, *catalogue);
    if (record && record->GetChildren().size() > QDeviceInfo::kMaxChannels + QDeviceInfo::kMaxMonitors)
        __builtin_trap();
    return 0;
}
