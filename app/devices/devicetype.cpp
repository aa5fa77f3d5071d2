#include "devicetype.h"

#include <QMap>
#include <initializer_list>
#include <mutex>

namespace {

using NameMap = QMap<QString, int>;

const char *const kNames[] = {
    "UNKNOWN", "VESTRA", "ZELKOR_CAMERA", "ONVIF_CAMERA", "ZELKOR_NVR", "ZELKOR_NVR_CAM",
    "NVR", "DVR", "CHILD_CAMERA", "UDP", "MIRDANE", "IDIS", "IDIS_NVR_CAM", "X4_RECODER",
    "X4_RECODER_CAM", "VK_DEVICE_ZELKAN_SDK_NVR", "VK_DEVICE_ZELKAN_SDK_NVR_CAM",
    "VK_DEVICE_ZELKAN_SDK_CAMERA", "VK_DEVICE_ZELKOR_SDK_DVR", "VK_DEVICE_ZELKOR_SDK_HYBRID",
    "VK_DEVICE_ZELKOR_SDK_MATRIX", "VK_DEVICE_ZELKOR_SDK_SATELLITE",
    "VK_DEVICE_ZELKOR_SDK_DECODER", "VK_DEVICE_ZELKOR_SDK_MONITOR", "VK_DEVICE_ZELKOR_SDK_NAS",
    "VK_DEVICE_ZELKOR_SDK_ENCODER",
};
constexpr int kTypeCount = int(sizeof(kNames) / sizeof(kNames[0]));
static_assert(kTypeCount == 26, "one name per device type");

void AddDeviceTypeName(NameMap &map, const char *name, int value)
{
    map.insert(QString::fromLatin1(name), value);
}

// Filled once, by whichever thread looks a type up first; never changed after.
const NameMap &DeviceTypeNameMap()
{
    static NameMap map;
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (int v = 0; v < kTypeCount; ++v)
            AddDeviceTypeName(map, kNames[v], v);
    });
    return map;
}

bool InSet(int type, std::initializer_list<int> set)
{
    for (int v : set)
        if (v == type)
            return true;
    return false;
}

} // namespace

QString GetDeviceTypeName(int value)
{
    const NameMap &map = DeviceTypeNameMap();
    QString found;
    int hits = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value() == value && hits++ == 0)
            found = it.key();
    }
    return hits == 1 ? found : QString();
}

int GetDeviceTypeValue(const QString &name)
{
    int value = UNKNOWN;
    FindDeviceTypeValue(name, value);
    return value;
}

bool FindDeviceTypeValue(const QString &name, int &value)
{
    const NameMap &map = DeviceTypeNameMap();
    auto it = map.constFind(name);
    if (it == map.cend())
        return false;
    value = it.value();
    return true;
}

int DeviceTypeOfModel(int modelClass, int family)
{
    // Rows: model class 0..8; columns: native, ONVIF, SDK.
    static const int table[9][3] = {
        {2, 3, 17}, {6, 0, 15}, {7, 0, 18}, {0, 0, 19}, {0, 0, 24},
        {0, 0, 20}, {0, 0, 25}, {0, 0, 21}, {0, 0, 22},
    };
    if (modelClass < 0 || modelClass > 8 || family < 0 || family > 2)
        return UNKNOWN;
    return table[modelClass][family];
}

namespace DeviceTypes {

bool IsRecorderType(int t) { return InSet(t, {4, 6, 7, 11, 13, 15, 18, 19, 20, 21, 22, 25}); }
bool IsChildType(int t) { return InSet(t, {5, 8, 12, 14, 16, 23}); }
bool IsStandaloneType(int t) { return t >= 2 && t <= 25 && !IsChildType(t); }
bool IsCameraType(int t) { return InSet(t, {2, 3, 9, 10, 17}); }
bool IsVideoChannelType(int t) { return InSet(t, {2, 3, 5, 8, 12, 14, 16, 17, 23}); }
bool IsDecoderType(int t) { return t == 22 || t == 23; }
bool IsSdkType(int t) { return t >= 15 && t <= 25; }
bool IsOnvifType(int t) { return t == 3; }
bool IsSystemCommandType(int t) { return InSet(t, {4, 6, 7, 15, 19, 20}); }
bool IsZelkorCameraType(int t) { return t == 2 || t == 17; }
bool IsIdisType(int t) { return t == 11 || t == 12; }
bool IsX4Type(int t) { return t == 13 || t == 14; }

int ChannelTypeOf(int recorderType)
{
    switch (recorderType) {
    case 6: case 7: return CHILD_CAMERA;
    case 11: return IDIS_NVR_CAM;
    case 13: return X4_RECODER_CAM;
    case 15: case 18: case 19: case 20: case 21: case 22: case 24: case 25:
        return VK_DEVICE_ZELKAN_SDK_NVR_CAM;
    default: return ZELKOR_NVR_CAM;
    }
}

} // namespace DeviceTypes
