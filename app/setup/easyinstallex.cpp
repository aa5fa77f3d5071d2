// The program's Smart Discovery engine: what becomes of found and checked
// devices.
#include "easyinstall.h"

#include <config/globalconfig.h>
#include <devices/channelrecords.h>
#include <devices/devicetype.h>
#include <devices/modellist.h>

#include <QUuid>

#include <iterator>

namespace {

constexpr quint32 kBrandWithWideRecorders = 13;

// Looks for the name anywhere in the text, case-sensitively, in the order below. Text with none of
// the three names, such as "H265", gives 0.
int CodecIdOf(const QString &codec)
{
    if (codec.contains(QLatin1String("H264")))
        return 3;
    if (codec.contains(QLatin1String("MJPEG")))
        return 1;
    if (codec.contains(QLatin1String("MPEG4")))
        return 2;
    return 0;
}

struct FamilyRow {
    const char *modelType;
    int deviceType;
    int modelId;
    int protocolId;
};

// Matched on the whole model type, so "SModel2" needs a row of its own beside "SModel". The two
// numbers become the record's PDI model and protocol identifiers.
const FamilyRow kFamilies[] = {
    {"HModel", ZELKOR_CAMERA, 6, 1}, {"SModel", ZELKOR_CAMERA, 6, 1},  {"EModel", ZELKOR_CAMERA, 6, 1},
    {"SModel2", ZELKOR_CAMERA, 6, 1}, {"SModel3", ZELKOR_CAMERA, 6, 1}, {"SNModel", ZELKOR_NVR, 7, 2},
    {"SNModel2", NVR, 8, 3},          {"ONVIF", ONVIF_CAMERA, 9, 4},
};

// Device type of an SDK device by the kind it reports (0..8).
const int kSdkTypes[] = {
    VK_DEVICE_ZELKAN_SDK_CAMERA, VK_DEVICE_ZELKAN_SDK_NVR,  VK_DEVICE_ZELKOR_SDK_DVR,
    VK_DEVICE_ZELKOR_SDK_HYBRID, VK_DEVICE_ZELKOR_SDK_NAS,  VK_DEVICE_ZELKOR_SDK_MATRIX,
    VK_DEVICE_ZELKOR_SDK_ENCODER, VK_DEVICE_ZELKOR_SDK_SATELLITE, VK_DEVICE_ZELKOR_SDK_DECODER,
};

// Child records of a recorder: the one builder of every registration path
// gives each its own identifier and the parent's as parent identifier.
void AddChildRecords(const TySpDeviceInfo &parent, int count, int type, const QString &prefix)
{
    // Channel numbers start at 0 on each call, so a decoder's monitors are numbered from 0 again
    // after its cameras.
    for (int i = 0; i < count; ++i) {
        TySpDeviceInfo child = MakeChannelRecord(*parent, type, i, prefix);
        child->ClearChildren();
        child->SetProtocolType(3);
        child->SetDeviceChannel(i);
        child->SetStreamUrlXml(QString());
        child->SetConfigOptions(parent->GetConfigOptions());
        // ParsePtzOptions() takes no argument and works on the record, so the options have to be
        // set before it is called.
        child->SetPtzOptions(parent->GetPtzOptions());
        child->ParsePtzOptions();
        child->SetSupportFisheye(parent->IsSupportFisheye());
        child->SetFisheyeLensModel(parent->GetFisheyeLensModel());
        child->SetFisheyeLensModelCode(parent->GetFisheyeLensModelCode());
        parent->AddChild(child);
    }
}

} // namespace

// First stage for a device: turns a search answer into a bare record with device type 0 and no
// login, then announces it. The fuller record with login, streams and channels is made in
// makeDeviceInfo().
void QEasyInstallEx::onDeviceFound(TySpDeviceInfoT found)
{
    if (!found || isSearchFinished())
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    const QString mac = DeviceInfoText(found->macAddress);
    // A quiet run passes on only devices whose MAC address is already registered.
    if (isQuiet() && !hub->getDeviceInfoByMac(mac))
        return;
    // Written into the found data, not the record, and before enqueue(), so the queued entry
    // carries the model list's type. An unknown model keeps the type it reported.
    if (const MODEL_CAMERA_ENTRY *entry = hub->getModelList().FindModel(DeviceInfoText(found->modelName)))
        SetDeviceInfoText(found->modelType, QString::fromLatin1(entry->modelType.toLatin1()));

    TySpDeviceInfo record(new DEVICE_INFO);
    record->SetDiscoveryFamily(found->channel);
    record->SetDeviceType(0);
    record->SetModelName(DeviceInfoText(found->modelName));
    record->SetDeviceName(DeviceInfoText(found->deviceName));
    record->SetReportedName(DeviceInfoText(found->deviceName));
    record->SetAddress(DeviceInfoText(found->ipAddress));
    record->SetMacAddress(mac);
    record->SetFirmware(DeviceInfoText(found->firmware));
    record->SetSslEnable(found->ssl == 1);
    // With SSL on, ports 80 and 443 give 443 for both setup and web server; with SSL off they give
    // 80. Both original ports are still stored separately below.
    const quint16 webPort = found->ssl == 1 ? found->httpsPort : found->httpPort;
    record->SetSetupPort(webPort);
    record->SetWebserverPort(webPort);
    record->SetStreamPort(found->rtspPort);
    record->SetRtspPort(found->rtspPort);
    record->SetHttpPort(found->httpPort);
    record->SetHttpsPort(found->httpsPort);
    record->SetZeroConfAddress(DeviceInfoText(found->zeroConfAddress));

    // A device that enqueue() turns down is neither adopted nor announced.
    if (!enqueue(found))
        return;
    adopt(record);
    emit signalDiscoveryDevice(record);
}

// Second stage: turns the full answer of a device into a complete record. Filters come first and
// return without a signal; then the common fields are copied, the type is settled, and channels or
// streams are added according to that type.
void QEasyInstallEx::makeDeviceInfo(TySpQDeviceInfo info)
{
    if (!info)
        return;
    // Only the top byte decides: 0x0D020000 shifted by 24 gives 13, whatever the minor code is.
    const bool wideBrand = (m_brandCode >> 24) == kBrandWithWideRecorders;
    const int vendor = info->getModelVendor();
    // The two filters complement each other at 32 channels. A 64-channel device gets through as
    // DEVICE_VENDOR_SDK but not as DEVICE_VENDOR_PARAM, and a 16-channel one the other way round.
    // Other vendors are not filtered. For the wide brand nothing is dropped here, but a PARAM
    // device is capped at 32.
    if (!wideBrand) {
        if (vendor == DEVICE_VENDOR_PARAM
            && (info->getMaxChannel() > 32 || info->getModelName().contains(QLatin1String("ZWQ-"))))
            return;
        if (vendor == DEVICE_VENDOR_SDK && info->getMaxChannel() <= 32)
            return;
    } else if (vendor == DEVICE_VENDOR_PARAM && info->getMaxChannel() > 32) {
        info->setMaxChannel(32);
    }

    if (isQuiet()) {
        // In a quiet run a known device is of interest only if something moved. With the same
        // address, stream port and web port there is nothing to report.
        const TySpDeviceInfo registered = QGlobalConfig::instance()->getDeviceInfoByMac(info->getMacName());
        if (!registered)
            return;
        const quint16 webPort = info->getSSL() ? info->getHttpsPort() : info->getHttpPort();
        if (registered->GetAddress() == info->getIpAddress() && registered->GetStreamPort() == info->getRTSPPort()
            && registered->GetWebserverPort() == webPort)
            return;
    }

    TySpDeviceInfo record(new DEVICE_INFO);
    record->SetUuid(QUuid::createUuid().toString());
    record->SetDiscoveryFamily(vendor);
    record->SetProtocolType(3);
    record->SetDeviceChannel(0);
    record->SetModelName(info->getModelName());
    record->SetModelType(info->GetStringModelType());
    record->SetDeviceName(info->getModelFullName());
    record->SetAddress(info->getIpAddress());
    record->SetMacAddress(info->getMacName());
    record->SetID(info->getUserName());
    record->SetPassword(info->getUserPassword());
    record->SetHttpPort(info->getHttpPort());
    record->SetHttpsPort(info->getHttpsPort());
    record->SetRtspPort(info->getRTSPPort());
    const quint16 webPort = info->getSSL() ? info->getHttpsPort() : info->getHttpPort();
    record->SetWebserverPort(webPort);
    record->SetSetupPort(webPort);
    record->SetStreamPort(info->getRTSPPort());
    record->SetPtz(info->IsSupportPtz());
    record->SetSslEnable(info->getSSL());
    record->SetEventEnableAll(true);
    record->SetAudioEnable(true);
    record->SetZeroConfAddress(info->getZeroConfAddress());
    // A device reporting 0 channels counts as having one.
    record->SetDeviceMaxChannel(info->getMaxChannel() == 0 ? 1 : info->getMaxChannel());
    record->SetDeviceMaxMonitor(info->getMaxMonitor());
    record->SetConfigOptions(info->GetOptions());
    record->SetPtzOptions(info->GetPtzOptions());
    record->SetFirmware(info->getVersion());
    record->ParsePtzOptions();
    record->SetSupportFisheye(info->IsSupportFishEye());
    record->SetFisheyeLensModel(info->GetFishEyeLensModel());
    record->SetFisheyeLensModelCode(info->GetFishEyeLensModelCode());
    record->SetConfigTxt(info->GetConfigTxt());

    if (vendor == DEVICE_VENDOR_SDK) {
        const int kind = info->getModelType();
        // The kind is an index into the table, hence the range check. A kind outside 0 to 8 leaves
        // the device type as the new record had it.
        if (kind >= 0 && kind < int(std::size(kSdkTypes)))
            record->SetDeviceType(kSdkTypes[kind]);
        // Replaces the model type copied from the device above: SDK devices share one type and one
        // pair of PDI identifiers.
        record->SetModelType(QStringLiteral("SModel3"));
        record->SetPdiModelID(11);
        record->SetPdiProtocolID(6);
    } else {
        const QString modelType = record->GetModelType();
        // The type names in the table are distinct, so at most one row applies. When none does,
        // device type and identifiers keep their initial values.
        for (const FamilyRow &row : kFamilies) {
            if (modelType == QLatin1String(row.modelType)) {
                record->SetDeviceType(row.deviceType);
                record->SetPdiModelID(row.modelId);
                record->SetPdiProtocolID(row.protocolId);
            }
        }
    }
    record->SetManufactureID(1);

    // Read back only now, as both branches above may have set it and it decides between child
    // records and streams.
    const int type = record->GetDeviceType();
    if (DEVICE_INFO::IsRecorderType(type)) {
        // Uses the reported channel count, after the cap for the wide brand, so a count of 0 adds
        // no children.
        AddChildRecords(record, info->getMaxChannel(), DeviceTypes::ChannelTypeOf(type), QStringLiteral("Cam"));
        if (type == VK_DEVICE_ZELKOR_SDK_DECODER)
            AddChildRecords(record, info->getMaxMonitor(), VK_DEVICE_ZELKOR_SDK_MONITOR, QStringLiteral("Monitor"));
    } else {
        record->ClearStreams();
        for (int i = 0; i < info->getStreamInfoCount(); ++i) {
            _STREAMINFO s;
            // A stream that cannot be read is left out and the rest are still taken, so the record
            // may hold fewer than the count.
            if (!info->getStreamInfo(i, s))
                continue;
            DEVICE_STREAM_ENTRY e;
            e.url = s.url;
            e.resolution = s.resolution;
            e.codecText = s.codec;
            e.codecId = CodecIdOf(s.codec);
            e.fps = quint8(s.fps & 0xff);
            e.bitrate = s.bitrate;
            e.gop = s.gop;
            e.streamId = s.streamId;
            e.channelId = quint8(s.channel & 0xff);
            record->AddStream(e);
        }
        // Generated from the record itself, so it has to follow the loop that adds the streams.
        record->SetStreamUrlXml(MakeChannelStreamXml(record));
    }
    // Adopted before it is announced, in the same order as in onDeviceFound().
    adopt(record);
    emit signalGetDeviceInfo(record);
}
