// The program's Smart Discovery engine: what becomes of found and checked
// devices.
#include "easyinstall.h"

#include <config/hubinterfaces.h>
#include <devices/channelrecords.h>
#include <devices/devicetype.h>
#include <devices/modellist.h>
#include <setup/registration/devicerecord.h>

namespace {

// Top byte of the brand code for which makeDeviceInfo limits large recorders to 32 channels
// instead of dropping them.
constexpr quint32 kBrandWithWideRecorders = 13;

// Child records of a recorder, as many as the device reported.
void AddChildRecords(const TySpDeviceInfo &parent, int count, int type, const QString &prefix)
{
    for (int i = 0; i < count; ++i)
        parent->AddChild(MakeChannelRecord(*parent, type, i, prefix));
}

} // namespace

// Runs on a library thread: builds a provisional record from the report alone, queues the report
// for the login check and announces the record, so a device can be shown before its check ends.
void QEasyInstallEx::onDeviceFound(TySpDeviceInfoT found)
{
    // Dropping late reports lets the queue run empty, which finishIfDone needs to end the run.
    if (!found || isSearchFinished())
        return;
    const IHubDevices *hub = m_devices;
    const QString mac = DeviceInfoText(found->macAddress);
    if (isQuiet() && !hub->getDeviceInfoByMac(mac))
        return;
    // Written into the report itself: the worker later passes this type to checkDevice, where it
    // decides the login page.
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
    // With ssl 1, HTTP port 80 and HTTPS port 443, both the setup and the web server port become
    // 443.
    const quint16 webPort = found->ssl == 1 ? found->httpsPort : found->httpPort;
    record->SetSetupPort(webPort);
    record->SetWebserverPort(webPort);
    record->SetStreamPort(found->rtspPort);
    record->SetRtspPort(found->rtspPort);
    record->SetHttpPort(found->httpPort);
    record->SetHttpsPort(found->httpsPort);
    record->SetZeroConfAddress(DeviceInfoText(found->zeroConfAddress));

    // A duplicate ends here unannounced. After this call a worker may read the report, so changes
    // to it belong above.
    if (!enqueue(found))
        return;
    adopt(record);
    emit signalDiscoveryDevice(record);
}

// Runs on a worker's thread: filters the checked device by brand and, in a quiet run, by change,
// then builds the complete record with its children or streams.
void QEasyInstallEx::makeDeviceInfo(TySpQDeviceInfo info)
{
    if (!info)
        return;
    const bool wideBrand = (m_brandCode >> 24) == kBrandWithWideRecorders;
    const int vendor = info->getModelVendor();
    if (!wideBrand) {
        // For other brands a 64-channel PARAM device is dropped, and an SDK device is kept only
        // from 33 channels up.
        if (vendor == DEVICE_VENDOR_PARAM
            && (info->getMaxChannel() > 32 || info->getModelName().contains(QLatin1String("ZWQ-"))))
            return;
        if (vendor == DEVICE_VENDOR_SDK && info->getMaxChannel() <= 32)
            return;
    } else if (vendor == DEVICE_VENDOR_PARAM && info->getMaxChannel() > 32) {
        // Changed in info itself, because both the record's channel count and the number of
        // children are read from it below: 64 becomes 32.
        info->setMaxChannel(32);
    }

    if (isQuiet()) {
        const TySpDeviceInfo registered = m_devices->getDeviceInfoByMac(info->getMacName());
        if (!registered)
            return;
        const quint16 webPort = info->getSSL() ? info->getHttpsPort() : info->getHttpPort();
        // Nothing moved, so there is nothing to announce; one differing value is enough to go on.
        if (registered->GetAddress() == info->getIpAddress() && registered->GetStreamPort() == info->getRTSPPort()
            && registered->GetWebserverPort() == webPort)
            return;
    }

    TySpDeviceInfo record(new DEVICE_INFO);
    record->SetDiscoveryFamily(vendor);
    record->SetDeviceChannel(0);
    record->SetModelType(info->GetStringModelType());
    record->SetMacAddress(info->getMacName());
    // Set before the options: the PTZ flags they give take its place.
    record->SetPtz(info->IsSupportPtz());
    record->SetEventEnableAll(true);
    record->SetAudioEnable(true);
    record->SetZeroConfAddress(info->getZeroConfAddress());
    record->SetDeviceMaxChannel(info->getMaxChannel() == 0 ? 1 : info->getMaxChannel());
    copyReportedFields(*record, *info);

    if (vendor == DEVICE_VENDOR_SDK) {
        // A result of 0 leaves the device type as it was.
        if (const int type = sdkDeviceType(info->getModelType()))
            record->SetDeviceType(type);
        record->SetModelType(QStringLiteral("SModel3"));
        record->SetPdiModelID(11);
        record->SetPdiProtocolID(6);
    } else {
        applyModelFamily(*record, record->GetModelType());
    }
    record->SetManufactureID(1);

    // Read only now, since the branches above may set the type, and it decides between child
    // records and streams.
    const int type = record->GetDeviceType();
    if (DEVICE_INFO::IsRecorderType(type)) {
        AddChildRecords(record, info->getMaxChannel(), DeviceTypes::ChannelTypeOf(type), QStringLiteral("Cam"));
        if (type == VK_DEVICE_ZELKOR_SDK_DECODER)
            AddChildRecords(record, info->getMaxMonitor(), VK_DEVICE_ZELKOR_SDK_MONITOR, QStringLiteral("Monitor"));
    } else {
        addReportedStreams(record, *info);
    }
    // Comes after the children are added, because adopt moves them along with the record.
    adopt(record);
    emit signalGetDeviceInfo(record);
}
