#include "devicerow.h"

#include "seedcipher.h"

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

} // namespace

const QStringList &DeviceColumns()
{
    static const QStringList columns = {
        "device_index", "parent_device_index", "device_channel", "device_type", "device_name",
        "model_name", "model_type", "shape_type", "protocol_type", "address", "mac_address",
        "zero_conf_address", "id", "password", "stream_url_xml", "audio_enable", "ptz_enable",
        "ssl_enable", "stream_port", "setup_port", "webserver_port", "onvif_url", "onvif_ptz",
        "enable_dvrns", "dvrns_id", "dvrns_password", "info_xml", "high_stream", "low_stream",
        "pdi_protocol_id", "pdi_model_id", "manufacture_id", "device_max_channel",
        "config_options", "ptz_options", "firmware", "search_port", "unique_key", "sequence",
        "support_fisheye", "fisheye_lens_model", "fisheye_lens_model_code", "enable_p2p",
        "p2p_peer_id", "config_txt", "device_max_monitor",
    };
    return columns;
}

TySpDeviceInfo DeviceInfoFromRow(const QVariantList &row)
{
    TySpDeviceInfo sp(new DEVICE_INFO);
    DEVICE_INFO &d = *sp;
    const int n = row.size();
    auto has = [n](int i) { return i < n; };
    auto text = [&row](int i) { return row.at(i).toString(); };
    auto num = [&row](int i) { return row.at(i).toInt(); };
    auto num64 = [&row](int i) { return row.at(i).toLongLong(); };
    auto flag = [&row](int i) { return row.at(i).toBool(); };

    if (has(0)) d.SetDeviceIndex(num64(0));
    if (has(1)) d.SetParentDeviceIndex(num64(1));
    if (has(2)) d.SetDeviceChannel(num(2));
    if (has(3)) d.SetDeviceType(GetDeviceTypeValue(text(3)));
    if (has(4)) d.SetDeviceName(text(4));
    if (has(5)) d.SetModelName(text(5));
    if (has(6)) d.SetModelType(text(6));
    if (has(7)) d.SetShapeType(text(7));
    if (has(8)) d.SetProtocolType(num(8));
    if (has(9)) d.SetAddress(text(9));
    if (has(10)) d.SetMacAddress(text(10));
    if (has(11)) d.SetZeroConfAddress(text(11));
    if (has(12)) d.SetID(text(12));
    if (has(13)) d.SetPassword(DecryptText(text(13)));
    if (has(14)) d.SetStreamUrlXml(text(14));
    // Event settings are not stored: every loaded device starts with all enabled.
    d.SetEventEnableAll(true);
    if (has(15)) d.SetAudioEnable(flag(15));
    // 16 ptz_enable: derived from the options after loading, the column is not read.
    if (has(17)) d.SetSslEnable(flag(17));
    if (has(18)) d.SetStreamPort(num(18));
    if (has(19)) d.SetSetupPort(num(19));
    if (has(20)) {
        d.SetWebserverPort(num(20));
        d.SetHttpPort(num(20));
    }
    if (has(21)) d.SetOnvifUrl(text(21));
    if (has(22)) d.SetOnvifPtz(text(22));
    if (has(23)) d.SetEnableDvrns(flag(23));
    if (has(24)) d.SetDvrnsID(text(24));
    if (has(25)) d.SetDvrnsPassword(DecryptOrClear(text(25)));
    if (has(26)) {
        d.SetInfoXml(text(26));
        d.ParseInfoXml();
    }
    if (has(27)) d.SetHighStream(num(27));
    if (has(28)) d.SetLowStream(num(28));
    if (has(29)) d.SetPdiProtocolID(num64(29));
    if (has(30)) d.SetPdiModelID(num64(30));
    if (has(31)) d.SetManufactureID(num64(31));
    if (has(32)) d.SetDeviceMaxChannel(num(32));
    if (has(33)) d.SetConfigOptions(text(33));
    if (has(34)) d.SetPtzOptions(text(34));
    if (has(35)) d.SetFirmware(text(35));
    if (has(36)) d.SetSearchPort(num(36));
    if (has(37)) d.SetUniqueKey(text(37));
    if (has(38)) d.SetSequence(num(38));
    if (has(39)) d.SetSupportFisheye(flag(39));
    if (has(40)) d.SetFisheyeLensModel(text(40));
    if (has(41)) d.SetFisheyeLensModelCode(num(41));
    if (has(42)) d.SetEnableP2p(flag(42));
    if (has(43)) d.SetP2pPeerID(text(43));
    if (has(44)) d.SetConfigTxt(text(44));
    if (has(45)) d.SetDeviceMaxMonitor(num(45));
    return sp;
}

QVariantList DeviceInfoToRow(const DEVICE_INFO &d)
{
    return {
        d.GetDeviceIndex(), d.GetParentDeviceIndex(), d.GetDeviceChannel(),
        GetDeviceTypeName(d.GetDeviceType()), d.GetDeviceName(), d.GetModelName(),
        d.GetModelType(), d.GetShapeType(), d.GetProtocolType(), d.GetAddress(),
        d.GetMacAddress(), d.GetZeroConfAddress(), d.GetID(), EncryptText(d.GetPassword()),
        d.GetStreamUrlXml(), d.IsAudioEnable(), d.IsPtzEnable(), d.IsSslEnable(),
        d.GetStreamPort(), d.GetSetupPort(), d.GetWebserverPort(), d.GetOnvifUrl(),
        d.GetOnvifPtz(), d.IsEnableDvrns(), d.GetDvrnsID(),
        EncryptText(d.GetDvrnsPassword()), d.GetInfoXml(),
        d.GetHighStream(), d.GetLowStream(), d.GetPdiProtocolID(), d.GetPdiModelID(),
        d.GetManufactureID(), d.GetDeviceMaxChannel(), d.GetConfigOptions(), d.GetPtzOptions(),
        d.GetFirmware(), d.GetSearchPort(), d.GetUniqueKey(), d.GetSequence(),
        d.IsSupportFisheye(), d.GetFisheyeLensModel(), d.GetFisheyeLensModelCode(),
        d.IsEnableP2p(), d.GetP2pPeerID(), d.GetConfigTxt(), d.GetDeviceMaxMonitor(),
    };
}
