// The record of a device found on the LAN, as the search reports it through
// IDeviceInfoCallback and as the program copies it byte for byte. Its text
// fields come from any host on the LAN: they are written cut to the field
// width less one and NUL-terminated, and read only through
// DeviceInfoText(), which never reads past the field.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <cstdint>

struct DEVICE_INFO_T {
    char deviceName[64];       // the full model name the device reports
    char modelName[64];        // key of the model catalogue
    char macAddress[32];       // upper case, colon-separated
    char ipAddress[64];
    char zeroConfAddress[64];  // link-local address, empty when none
    char subnetMask[64];
    char gateway[64];
    char firmware[32];
    char loginId[64];
    char password[64];
    char modelType[64];        // model family ("SModel", "ONVIF")
    char secondId[256];        // the device's own identifier (its endpoint address)
    uint16_t rtspPort;
    uint16_t httpPort;
    uint16_t httpsPort;
    uint8_t ssl;               // 1: HTTPS
    uint8_t valid;             // reports with 0 are ignored
    uint8_t unused1;
    uint8_t reportKind;        // 1 first report of a device, 2 a repeated one
    uint8_t channel;           // search channel that found the device
    uint8_t unused2;
    uint16_t registered;       // low byte 1: the device is already registered
};

static_assert(sizeof(DEVICE_INFO_T) == 910, "DEVICE_INFO_T is 910 bytes");
static_assert(offsetof(DEVICE_INFO_T, deviceName) == 0, "deviceName");
static_assert(offsetof(DEVICE_INFO_T, modelName) == 64, "modelName");
static_assert(offsetof(DEVICE_INFO_T, macAddress) == 128, "macAddress");
static_assert(offsetof(DEVICE_INFO_T, ipAddress) == 160, "ipAddress");
static_assert(offsetof(DEVICE_INFO_T, zeroConfAddress) == 224, "zeroConfAddress");
static_assert(offsetof(DEVICE_INFO_T, subnetMask) == 288, "subnetMask");
static_assert(offsetof(DEVICE_INFO_T, gateway) == 352, "gateway");
static_assert(offsetof(DEVICE_INFO_T, firmware) == 416, "firmware");
static_assert(offsetof(DEVICE_INFO_T, loginId) == 448, "loginId");
static_assert(offsetof(DEVICE_INFO_T, password) == 512, "password");
static_assert(offsetof(DEVICE_INFO_T, modelType) == 576, "modelType");
static_assert(offsetof(DEVICE_INFO_T, secondId) == 640, "secondId");
static_assert(offsetof(DEVICE_INFO_T, rtspPort) == 896, "rtspPort");
static_assert(offsetof(DEVICE_INFO_T, httpPort) == 898, "httpPort");
static_assert(offsetof(DEVICE_INFO_T, httpsPort) == 900, "httpsPort");
static_assert(offsetof(DEVICE_INFO_T, ssl) == 902, "ssl");
static_assert(offsetof(DEVICE_INFO_T, valid) == 903, "valid");
static_assert(offsetof(DEVICE_INFO_T, unused1) == 904, "unused1");
static_assert(offsetof(DEVICE_INFO_T, reportKind) == 905, "reportKind");
static_assert(offsetof(DEVICE_INFO_T, channel) == 906, "channel");
static_assert(offsetof(DEVICE_INFO_T, unused2) == 907, "unused2");
static_assert(offsetof(DEVICE_INFO_T, registered) == 908, "registered");

namespace devsearch_detail {
QString ReadText(const char *field, size_t width);
void WriteText(char *field, size_t width, const QByteArray &utf8);
} // namespace devsearch_detail

// A text field of the record, read up to its first NUL or its width.
template <size_t N>
QString DeviceInfoText(const char (&field)[N])
{
    return devsearch_detail::ReadText(field, N);
}

// Writes text into a field: cut to N - 1 bytes (never inside a UTF-8
// sequence) and NUL-filled to the end.
template <size_t N>
void SetDeviceInfoText(char (&field)[N], const QString &text)
{
    devsearch_detail::WriteText(field, N, text.toUtf8());
}

// A zeroed record.
DEVICE_INFO_T MakeEmptyDeviceInfoT();

Q_DECLARE_METATYPE(DEVICE_INFO_T)
