/*
 * Turns a device's report into a record in a fixed order: the model type is chosen first, then the
 * device type and ids, then the reported fields, and last the streams or channel records. Later
 * steps read what earlier ones left in the record, such as the device type that decides between a
 * recorder and a camera. A report that gives no record yields an empty pointer, so callers test
 * the result.
 */
#include "devicerecord.h"

#include <devices/channelrecords.h>
#include <devices/modellist.h>
#include <devsearch/qdeviceinfo.h>

#include <QCoreApplication>
#include <QUuid>

#include <cctype>
#include <iterator>

namespace {

struct FamilyRow {
    const char *modelType;
    int deviceType;
    int modelId;
    int protocolId;
};

// Each model type appears once, so the search in applyModelFamily, which runs to the end of the
// table, finds at most one row.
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

// Every result is a row of kFamilies, so a device that gets this far is not turned down for its
// family: "N2" gives SNModel, an empty or unknown parameter SModel3.
QString FamilyOfParam(const QString &modelType)
{
    if (modelType == QLatin1String("PNVR"))
        return QStringLiteral("SNModel2");
    if (modelType == QLatin1String("N1") || modelType == QLatin1String("N2"))
        return QStringLiteral("SNModel");
    return QStringLiteral("SModel3");
}

// The name may stand anywhere in the text, but case counts: "h264" gives 0.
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

} // namespace

TySpDeviceInfo makeDeviceInfo(const QDeviceInfo *info, const QString &appDir)
{
    if (!info)
        return {};
    ModelListCatalog catalogue;
    const QString dir = appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir;
    if (!catalogue.Load(dir + QStringLiteral("/ModelList.xml")))
        return {};
    return makeDeviceInfo(info, catalogue);
}

TySpDeviceInfo makeDeviceInfo(const QDeviceInfo *info, const ModelListCatalog &catalogue)
{
    if (!info || !catalogue.IsLoaded())
        return {};
    TySpDeviceInfo record(new DEVICE_INFO);
    QString modelType;
    // The catalogue comes first; the device's own type name counts only for the family vendor, and
    // the model_type parameter is the last resort.
    if (const MODEL_CAMERA_ENTRY *entry = catalogue.FindModel(info->getModelName()))
        modelType = entry->modelType;
    else if (info->getModelVendor() == DEVICE_VENDOR_FAMILY)
        modelType = info->getModelTypeName();
    else
        modelType = FamilyOfParam(info->getParamValueToString(QStringLiteral("model_type")));
    record->SetModelType(modelType);

    // A single-channel device of an unlisted family still passes as a camera with ids 6 and 1; any
    // other channel count ends here, before the SDK case below.
    if (!applyModelFamily(*record, modelType)) {
        if (info->getMaxChannel() != 1)
            return {};
        record->SetDeviceType(ZELKOR_CAMERA);
        record->SetPdiModelID(6);
        record->SetPdiProtocolID(1);
    }
    // Overrides what the family set, so it comes after it, and before copyReportedFields, whose
    // PTZ step depends on the device type.
    if (info->getModelVendor() == DEVICE_VENDOR_SDK) {
        record->SetDeviceType(sdkDeviceType(info->getModelType()));
        record->SetPdiModelID(11);
        record->SetPdiProtocolID(6);
    }
    record->SetManufactureID(1);

    // Options first: the channel records copy them from the parent.
    copyReportedFields(*record, *info);
    record->SetMacAddress(!info->getMacName().isEmpty() ? info->getMacName() : formatMacAddress(info->getMacAdress()));
    record->SetStreamUrlXml(QString());
    record->SetDeviceMaxChannel(info->getMaxChannel());
    record->SetSupportVA(info->IsSupportVA());
    record->SetVAOptions(info->GetVAOptions());

    if (DEVICE_INFO::IsRecorderType(record->GetDeviceType()))
        addChannelRecords(record);
    else
        addReportedStreams(record, *info);
    return record;
}

void copyReportedFields(DEVICE_INFO &record, const QDeviceInfo &info)
{
    // New on every call, so two records of one device differ until a caller puts a known
    // identifier back.
    record.SetUuid(QUuid::createUuid().toString());
    record.SetProtocolType(3);
    record.SetModelName(info.getModelName());
    record.SetDeviceName(info.getModelFullName());
    record.SetAddress(info.getIpAddress());
    record.SetID(info.getUserName());
    record.SetPassword(info.getUserPassword());
    record.SetHttpPort(info.getHttpPort());
    record.SetHttpsPort(info.getHttpsPort());
    record.SetRtspPort(info.getRTSPPort());
    record.SetStreamPort(info.getRTSPPort());
    record.SetSslEnable(info.getSSL());
    // With SSL on and ports 80 and 443, both the web server port and the setup port become 443.
    const int webPort = info.getSSL() ? info.getHttpsPort() : info.getHttpPort();
    record.SetWebserverPort(webPort);
    record.SetSetupPort(webPort);
    record.SetFirmware(info.getVersion());
    record.SetDeviceMaxMonitor(info.getMaxMonitor());
    record.SetConfigOptions(info.GetOptions());
    record.SetPtzOptions(info.GetPtzOptions());
    record.ParsePtzOptions();
    record.SetSupportFisheye(info.IsSupportFishEye());
    record.SetFisheyeLensModel(info.GetFishEyeLensModel());
    record.SetFisheyeLensModelCode(info.GetFishEyeLensModelCode());
    record.SetConfigTxt(info.GetConfigTxt());
}

bool applyModelFamily(DEVICE_INFO &record, const QString &modelType)
{
    const FamilyRow *family = nullptr;
    for (const FamilyRow &row : kFamilies) {
        if (modelType == QLatin1String(row.modelType))
            family = &row;
    }
    if (!family)
        return false;
    record.SetDeviceType(family->deviceType);
    record.SetPdiModelID(family->modelId);
    record.SetPdiProtocolID(family->protocolId);
    return true;
}

// Kinds 0 to 8 index the table; -1 or 9 gives 0 instead of reading outside it.
int sdkDeviceType(int kind)
{
    return kind >= 0 && kind < int(std::size(kSdkTypes)) ? kSdkTypes[kind] : 0;
}

void addReportedStreams(const TySpDeviceInfo &record, const QDeviceInfo &info)
{
    // Old entries go first, so a second call replaces the streams instead of doubling them.
    record->ClearStreams();
    for (int i = 0; i < info.getStreamInfoCount(); ++i) {
        _STREAMINFO s;
        if (!info.getStreamInfo(i, s))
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
    // Comes last, since the XML is made from the record, which must hold its streams by then.
    record->SetStreamUrlXml(MakeChannelStreamXml(record));
}

void addChannelRecords(const TySpDeviceInfo &record)
{
    AddChannelRecords(record);
}

QString formatMacAddress(const QString &text)
{
    // The ASCII test comes first because isxdigit is undefined for negative char values, which
    // toLatin1 can yield for other characters.
    auto hex = [](QChar c) { return c.unicode() < 0x80 && std::isxdigit(c.toLatin1()); };
    QStringList pairs;
    // An odd last character is dropped: "00112" gives "00:11".
    for (int i = 0; i < text.size() / 2; ++i) {
        const QString pair = text.mid(2 * i, 2);
        // Added before the test, so the pair that ends the cut stays in the result.
        pairs << pair;
        if (!hex(pair.at(0)) || !hex(pair.at(1)))
            break;
    }
    return pairs.join(QLatin1Char(':'));
}
