#include "devicerow.h"

#include <common/seedcipher.h>

#include <algorithm>
#include <iterator>

namespace {

// A stored text that does not decipher is taken as clear text, so rows
// written before the field was enciphered still read.
QString DecryptOrClear(const QString &stored)
{
    if (stored.isEmpty())
        return stored;
    const QString clear = DecryptText(stored);
    if (!clear.isEmpty() || stored == EncryptText(QString()))
        return clear;
    return stored;
}

// One row per stored column, in load order: its name, the value the row
// holds for a record, and how a loaded value goes back into a record (null:
// stored but not read back).
struct DeviceColumn {
    const char *name;
    QVariant (*get)(const DEVICE_INFO &d);
    void (*set)(DEVICE_INFO &d, const QVariant &v);
};

#define DEVICE_COLUMN(name, get, set)                                    \
    {                                                                    \
        name, [](const DEVICE_INFO &d) -> QVariant { return get; },      \
            [](DEVICE_INFO &d, const QVariant &v) { set; }               \
    }

const DeviceColumn kDeviceColumns[] = {
    DEVICE_COLUMN("device_index", d.GetDeviceIndex(), d.SetDeviceIndex(v.toLongLong())),
    DEVICE_COLUMN("parent_device_index", d.GetParentDeviceIndex(), d.SetParentDeviceIndex(v.toLongLong())),
    DEVICE_COLUMN("device_channel", d.GetDeviceChannel(), d.SetDeviceChannel(v.toInt())),
    DEVICE_COLUMN("device_type", GetDeviceTypeName(d.GetDeviceType()),
                  d.SetDeviceType(GetDeviceTypeValue(v.toString()))),
    DEVICE_COLUMN("device_name", d.GetDeviceName(), d.SetDeviceName(v.toString())),
    DEVICE_COLUMN("model_name", d.GetModelName(), d.SetModelName(v.toString())),
    DEVICE_COLUMN("model_type", d.GetModelType(), d.SetModelType(v.toString())),
    DEVICE_COLUMN("shape_type", d.GetShapeType(), d.SetShapeType(v.toString())),
    DEVICE_COLUMN("protocol_type", d.GetProtocolType(), d.SetProtocolType(v.toInt())),
    DEVICE_COLUMN("address", d.GetAddress(), d.SetAddress(v.toString())),
    DEVICE_COLUMN("mac_address", d.GetMacAddress(), d.SetMacAddress(v.toString())),
    DEVICE_COLUMN("zero_conf_address", d.GetZeroConfAddress(), d.SetZeroConfAddress(v.toString())),
    DEVICE_COLUMN("id", d.GetID(), d.SetID(v.toString())),
    DEVICE_COLUMN("password", EncryptText(d.GetPassword()), d.SetPassword(DecryptText(v.toString()))),
    DEVICE_COLUMN("stream_url_xml", d.GetStreamUrlXml(), d.SetStreamUrlXml(v.toString())),
    DEVICE_COLUMN("audio_enable", d.IsAudioEnable(), d.SetAudioEnable(v.toBool())),
    // Derived from the options after loading: the column is not read.
    {"ptz_enable", [](const DEVICE_INFO &d) -> QVariant { return d.IsPtzEnable(); }, nullptr},
    DEVICE_COLUMN("ssl_enable", d.IsSslEnable(), d.SetSslEnable(v.toBool())),
    DEVICE_COLUMN("stream_port", d.GetStreamPort(), d.SetStreamPort(v.toInt())),
    DEVICE_COLUMN("setup_port", d.GetSetupPort(), d.SetSetupPort(v.toInt())),
    DEVICE_COLUMN("webserver_port", d.GetWebserverPort(), d.SetWebserverPort(v.toInt());
                  d.SetHttpPort(v.toInt())),
    DEVICE_COLUMN("onvif_url", d.GetOnvifUrl(), d.SetOnvifUrl(v.toString())),
    DEVICE_COLUMN("onvif_ptz", d.GetOnvifPtz(), d.SetOnvifPtz(v.toString())),
    DEVICE_COLUMN("enable_dvrns", d.IsEnableDvrns(), d.SetEnableDvrns(v.toBool())),
    DEVICE_COLUMN("dvrns_id", d.GetDvrnsID(), d.SetDvrnsID(v.toString())),
    DEVICE_COLUMN("dvrns_password", EncryptText(d.GetDvrnsPassword()),
                  d.SetDvrnsPassword(DecryptOrClear(v.toString()))),
    DEVICE_COLUMN("info_xml", d.GetInfoXml(), d.SetInfoXml(v.toString()); d.ParseInfoXml()),
    DEVICE_COLUMN("high_stream", d.GetHighStream(), d.SetHighStream(v.toInt())),
    DEVICE_COLUMN("low_stream", d.GetLowStream(), d.SetLowStream(v.toInt())),
    DEVICE_COLUMN("pdi_protocol_id", d.GetPdiProtocolID(), d.SetPdiProtocolID(v.toLongLong())),
    DEVICE_COLUMN("pdi_model_id", d.GetPdiModelID(), d.SetPdiModelID(v.toLongLong())),
    DEVICE_COLUMN("manufacture_id", d.GetManufactureID(), d.SetManufactureID(v.toLongLong())),
    DEVICE_COLUMN("device_max_channel", d.GetDeviceMaxChannel(), d.SetDeviceMaxChannel(v.toInt())),
    DEVICE_COLUMN("config_options", d.GetConfigOptions(), d.SetConfigOptions(v.toString())),
    DEVICE_COLUMN("ptz_options", d.GetPtzOptions(), d.SetPtzOptions(v.toString())),
    DEVICE_COLUMN("firmware", d.GetFirmware(), d.SetFirmware(v.toString())),
    DEVICE_COLUMN("search_port", d.GetSearchPort(), d.SetSearchPort(v.toInt())),
    DEVICE_COLUMN("unique_key", d.GetUniqueKey(), d.SetUniqueKey(v.toString())),
    DEVICE_COLUMN("sequence", d.GetSequence(), d.SetSequence(v.toInt())),
    DEVICE_COLUMN("support_fisheye", d.IsSupportFisheye(), d.SetSupportFisheye(v.toBool())),
    DEVICE_COLUMN("fisheye_lens_model", d.GetFisheyeLensModel(), d.SetFisheyeLensModel(v.toString())),
    DEVICE_COLUMN("fisheye_lens_model_code", d.GetFisheyeLensModelCode(),
                  d.SetFisheyeLensModelCode(v.toInt())),
    DEVICE_COLUMN("enable_p2p", d.IsEnableP2p(), d.SetEnableP2p(v.toBool())),
    DEVICE_COLUMN("p2p_peer_id", d.GetP2pPeerID(), d.SetP2pPeerID(v.toString())),
    DEVICE_COLUMN("config_txt", d.GetConfigTxt(), d.SetConfigTxt(v.toString())),
    DEVICE_COLUMN("device_max_monitor", d.GetDeviceMaxMonitor(), d.SetDeviceMaxMonitor(v.toInt())),
    DEVICE_COLUMN("certificate_sha256", d.GetCertificatePin(), d.SetCertificatePin(v.toString())),
};

#undef DEVICE_COLUMN

} // namespace

const QStringList &DeviceColumns()
{
    static const QStringList columns = [] {
        QStringList names;
        for (const DeviceColumn &c : kDeviceColumns)
            names.append(QLatin1String(c.name));
        return names;
    }();
    return columns;
}

TySpDeviceInfo DeviceInfoFromRow(const QVariantList &row)
{
    TySpDeviceInfo sp(new DEVICE_INFO);
    DEVICE_INFO &d = *sp;
    // Event settings are not stored: every loaded device starts with all enabled.
    d.SetEventEnableAll(true);
    const int n = std::min(row.size(), int(std::size(kDeviceColumns)));
    for (int i = 0; i < n; ++i) {
        if (kDeviceColumns[i].set)
            kDeviceColumns[i].set(d, row.at(i));
    }
    return sp;
}

QVariantList DeviceInfoToRow(const DEVICE_INFO &d)
{
    QVariantList row;
    row.reserve(int(std::size(kDeviceColumns)));
    for (const DeviceColumn &c : kDeviceColumns)
        row.append(c.get(d));
    return row;
}
