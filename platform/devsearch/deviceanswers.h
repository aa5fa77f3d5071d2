// Readers of what a device answers when asked for its information.
//
// Channels 0 and 2: "/cgi-bin/deviceinfo.cgi" answers text/plain lines
// "key=value" (values percent-encoded), among them vendor, model,
// model_type_name, model_type, type, name, mac, ip, zeroconf, mask, gateway,
// firmware, http_port, https_port, rtsp_port, ssl, channels, monitors,
// options, ptz, ptz_options, fisheye, fisheye_lens, fisheye_lens_code, va,
// va_options, config, and per stream i from 0 below "streams" the keys
// stream<i>_url, _resolution, _codec, _width, _height, _fps, _bitrate, _gop,
// _id and _channel. Every pair is also kept as a parameter.
//
// Channel 1: the ONVIF device service's GetDeviceInformation,
// GetNetworkInterfaces and GetCapabilities, and the media service's
// GetProfiles and GetStreamUri.
#pragma once

#include "devsearch.h"
#include "qdeviceinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace devsearch {

constexpr int kMaxAnswerLines = 4096;
constexpr int kMaxValueBytes = 64 * 1024;

// Fills info from a CGI answer of channel 0 or 2: 0, 107 (a vendor class
// the channel does not serve, or no model name) or 109 (not such an answer).
_RT_DEVICEINFO ReadCgiDeviceInfo(const QByteArray &body, quint16 channel, QDeviceInfo *info);

// GetDeviceInformationResponse: 0 with the fields set, 107 without a model,
// 109 when the reply is not one.
_RT_DEVICEINFO ReadOnvifDeviceInformation(const QByteArray &xml, QDeviceInfo *info);

struct OnvifInterface {
    QString token;
    QString mac;
    QString address;
    int prefixLength = -1;
};
// The first network interface of a GetNetworkInterfacesResponse.
bool ReadOnvifInterface(const QByteArray &xml, OnvifInterface *out);

// Media service address and whether a PTZ service is named.
bool ReadOnvifMediaAddress(const QByteArray &xml, QString *mediaXAddr, bool *ptz);

struct OnvifProfile {
    QString token;
    _STREAMINFO stream;  // without its URL
};
// At most QDeviceInfo::kMaxStreams profiles with a video encoder.
QList<OnvifProfile> ReadOnvifProfiles(const QByteArray &xml);

// The URI of a GetStreamUriResponse.
QString ReadOnvifStreamUri(const QByteArray &xml);

// "255.255.255.0" for 24; empty outside 0..32.
QString MaskOfPrefix(int prefixLength);
// 24 for "255.255.255.0"; -1 for a text that is not a contiguous mask.
int PrefixOfMask(const QString &mask);

} // namespace devsearch
