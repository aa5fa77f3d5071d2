// Whether a registered device answers, as the Devices page checks it: ONVIF
// cameras and the SDK types through the search library, every other type
// through its model's network page. The result is a probe code: 0 answered,
// 102 no answer (or nothing to ask), 103 login refused, 109 another HTTP
// status, else the search library's code. Blocking; GUI thread.
#pragma once

#include <common/httprequest.h>
#include <devices/deviceinfo.h>

#include <QString>

class DevSearch;
struct DEVICE_INFO_T;

namespace deviceprobe {

constexpr int kProbeTimeoutMs = 3000;

// The device's web login: its address, the HTTPS port with SSL, else the
// HTTP port, and its login ID and password.
_CONNECTION_INFO_T webConnection(const DEVICE_INFO &device);
// The login of a device the search found: its address and MAC address, the
// RTSP port when asked for, else the HTTPS port with SSL or the HTTP port.
_CONNECTION_INFO_T foundConnection(const DEVICE_INFO_T &found, bool rtspPort, const QString &loginId,
                                   const QString &password);
// The login a found device is registered with: at its zero-conf address
// while it has one, at its address after falling back (and without one).
struct FoundLogin {
    FoundLogin(const DEVICE_INFO_T &found, const QString &loginId, const QString &password);
    // The zero-conf address did not answer: the address is tried next.
    void fallBack();
    // A record registered at the zero-conf address keeps that as its address.
    void stamp(const TySpDeviceInfo &record) const;

    _CONNECTION_INFO_T plain;
    _CONNECTION_INFO_T used;
    bool atZeroConf = false;
};
// The network page a model type answers on; empty for an unknown type.
QString probePath(const QString &modelType);
// The HTTP probe's connection: the HTTPS port with SSL, else the HTTP port.
int checkDeviceConnection(const TySpDeviceInfo &device, DevSearch *search);
int checkOnvifDevice(const TySpDeviceInfo &device, DevSearch *search);
// The login of a device about to be registered, tried on its model's web
// page: ONVIF and SDK types pass unasked (their login was the search
// library's), an empty record or address gives 102.
int checkWebLogin(const TySpDeviceInfo &device, int timeoutMs);

} // namespace deviceprobe
