// The device families every subsystem branches on: numbers, their stored text
// names and the two-way look-ups between them.
#pragma once

#include <QString>

enum DEVICE_TYPE {
    UNKNOWN = 0,
    VESTRA = 1,
    ZELKOR_CAMERA = 2,
    ONVIF_CAMERA = 3,
    ZELKOR_NVR = 4,
    ZELKOR_NVR_CAM = 5,
    NVR = 6,
    DVR = 7,
    CHILD_CAMERA = 8,
    UDP = 9,
    MIRDANE = 10,
    IDIS = 11,
    IDIS_NVR_CAM = 12,
    X4_RECODER = 13,
    X4_RECODER_CAM = 14,
    VK_DEVICE_ZELKAN_SDK_NVR = 15,
    VK_DEVICE_ZELKAN_SDK_NVR_CAM = 16,
    VK_DEVICE_ZELKAN_SDK_CAMERA = 17,
    VK_DEVICE_ZELKOR_SDK_DVR = 18,
    VK_DEVICE_ZELKOR_SDK_HYBRID = 19,
    VK_DEVICE_ZELKOR_SDK_MATRIX = 20,
    VK_DEVICE_ZELKOR_SDK_SATELLITE = 21,
    VK_DEVICE_ZELKOR_SDK_DECODER = 22,
    VK_DEVICE_ZELKOR_SDK_MONITOR = 23,
    VK_DEVICE_ZELKOR_SDK_NAS = 24,
    VK_DEVICE_ZELKOR_SDK_ENCODER = 25,
};

// The name of value, empty when no name has it.
QString GetDeviceTypeName(int value);
// The value of an exactly matching name, 0 (UNKNOWN) for any other text.
int GetDeviceTypeValue(const QString &name);
// False (value untouched) when name is not a device type name.
bool FindDeviceTypeValue(const QString &name, int &value);
// Device type of a discovered device by its model class and protocol family
// (0 native, 1 ONVIF, 2 SDK); 0 when the pair has none.
int DeviceTypeOfModel(int modelClass, int family);

// Set predicates over device type values; values outside 0-25 are false.
namespace DeviceTypes {
bool IsRecorderType(int type);
bool IsChildType(int type);
bool IsStandaloneType(int type);
bool IsCameraType(int type);
bool IsVideoChannelType(int type);
bool IsDecoderType(int type);
bool IsSdkType(int type);
bool IsOnvifType(int type);
bool IsSystemCommandType(int type);
bool IsZelkorCameraType(int type);
bool IsIdisType(int type);
bool IsX4Type(int type);
// Channel record type of a recorder's channels.
int ChannelTypeOf(int recorderType);
} // namespace DeviceTypes
