#include "channelrecords.h"

#include <QUuid>

TySpDeviceInfo MakeChannelRecord(const DEVICE_INFO &parent, int type, int index,
                                 const QString &prefix)
{
    TySpDeviceInfo child(new DEVICE_INFO);
    const QString name = QStringLiteral("%1 %2").arg(prefix).arg(index + 1, 2, 10, QLatin1Char('0'));
    child->SetDeviceType(type);
    child->SetModelName(name);
    child->SetDeviceName(name);
    child->SetDeviceChannel(index);
    child->SetUuid(QUuid::createUuid().toString());
    child->SetParentUuid(parent.GetUuid());
    child->SetStreamUrlXml(QString());
    child->SetModelType(parent.GetModelType());
    child->SetAddress(parent.GetAddress());
    child->SetStreamPort(parent.GetStreamPort());
    child->SetSetupPort(parent.GetSetupPort());
    child->SetWebserverPort(parent.GetWebserverPort());
    child->SetSearchPort(parent.GetSearchPort());
    child->SetRtspPort(parent.GetRtspPort());
    child->SetHttpPort(parent.GetHttpPort());
    child->SetHttpsPort(parent.GetHttpsPort());
    child->SetProtocolType(parent.GetProtocolType());
    child->SetSslEnable(parent.IsSslEnable());
    child->SetID(parent.GetID());
    child->SetPassword(parent.GetPassword());
    child->SetMacAddress(parent.GetMacAddress());
    child->SetFirmware(parent.GetFirmware());
    child->SetDeviceMaxChannel(parent.GetDeviceMaxChannel());
    child->SetManufactureID(parent.GetManufactureID());
    child->SetConfigOptions(parent.GetConfigOptions());
    child->SetPtzOptions(parent.GetPtzOptions());
    child->ParsePtzOptions();
    child->SetSupportFisheye(parent.IsSupportFisheye());
    child->SetFisheyeLensModel(parent.GetFisheyeLensModel());
    child->SetFisheyeLensModelCode(parent.GetFisheyeLensModelCode());
    return child;
}

void AddChannelRecords(const TySpDeviceInfo &parent)
{
    if (!parent)
        return;
    const int type = parent->GetDeviceType();
    if (!DEVICE_INFO::IsRecorderType(type))
        return;
    const int channelType = DeviceTypes::ChannelTypeOf(type);
    const int channels = parent->GetDeviceMaxChannel();
    for (int i = 0; i < channels; ++i)
        parent->AddChild(MakeChannelRecord(*parent, channelType, i, QStringLiteral("Cam")));
    if (type != VK_DEVICE_ZELKOR_SDK_DECODER)
        return;
    const int monitors = parent->GetDeviceMaxMonitor();
    for (int i = 0; i < monitors; ++i)
        parent->AddChild(MakeChannelRecord(*parent, VK_DEVICE_ZELKOR_SDK_MONITOR, i,
                                           QStringLiteral("Monitor")));
}
