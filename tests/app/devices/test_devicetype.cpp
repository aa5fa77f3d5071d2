#include <devices/deviceinfo.h>
#include <devices/devicetype.h>

#include "qtprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(DeviceType, NamesAndValuesLookUpBothWays)
{
    EXPECT_EQ(GetDeviceTypeValue("ZELKOR_CAMERA"), 2);
    EXPECT_EQ(GetDeviceTypeValue("zelkor_camera"), 0);
    EXPECT_EQ(GetDeviceTypeValue(""), 0);
    EXPECT_EQ(GetDeviceTypeValue("VK_DEVICE_ZELKAN_SDK_NVR_CAM"), 16);
    EXPECT_EQ(GetDeviceTypeValue("VK_DEVICE_ZELKOR_SDK_ENCODER"), 25);
    EXPECT_EQ(GetDeviceTypeName(0), "UNKNOWN");
    EXPECT_EQ(GetDeviceTypeName(13), "X4_RECODER");
    EXPECT_EQ(GetDeviceTypeName(26), "");
    EXPECT_EQ(GetDeviceTypeName(-1), "");
    for (int v = 0; v <= 25; ++v)
        EXPECT_EQ(GetDeviceTypeValue(GetDeviceTypeName(v)), v) << v;

    int value = 77;
    EXPECT_FALSE(FindDeviceTypeValue("NOPE", value));
    EXPECT_EQ(value, 77);
    EXPECT_TRUE(FindDeviceTypeValue("DVR", value));
    EXPECT_EQ(value, 7);
}

TEST(DeviceType, DiscoveryModelClassAndFamilyGiveTheTableType)
{
    struct Case { int modelClass, family, type; };
    const Case cases[] = {
        {0, 0, 2}, {0, 1, 3}, {0, 2, 17}, {1, 0, 6}, {1, 1, 0}, {1, 2, 15}, {2, 0, 7},
        {2, 2, 18}, {3, 2, 19}, {4, 2, 24}, {5, 2, 20}, {6, 2, 25}, {7, 2, 21}, {8, 2, 22},
        {8, 0, 0}, {9, 2, 0}, {-1, 0, 0}, {0, 3, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DeviceTypeOfModel(c.modelClass, c.family), c.type) << c.modelClass << "," << c.family;
}

TEST(DeviceType, PredicatesMatchTheirSets)
{
    using Pred = bool (*)(int);
    struct Case { const char *name; Pred pred; std::vector<int> members; };
    const Case cases[] = {
        {"recorder", DEVICE_INFO::IsRecorderType, {4, 6, 7, 11, 13, 15, 18, 19, 20, 21, 22, 25}},
        {"child", DEVICE_INFO::IsChildType, {5, 8, 12, 14, 16, 23}},
        {"camera", DEVICE_INFO::IsCameraType, {2, 3, 9, 10, 17}},
        {"video", DEVICE_INFO::IsVideoChannelType, {2, 3, 5, 8, 12, 14, 16, 17, 23}},
        {"decoder", DEVICE_INFO::IsDecoderType, {22, 23}},
        {"sdk", DEVICE_INFO::IsSdkType, {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25}},
        {"onvif", DEVICE_INFO::IsOnvifType, {3}},
        {"system", DEVICE_INFO::IsSystemCommandType, {4, 6, 7, 15, 19, 20}},
        {"zelkor", DEVICE_INFO::IsZelkorCameraType, {2, 17}},
        {"idis", DEVICE_INFO::IsIdisType, {11, 12}},
        {"x4", DEVICE_INFO::IsX4Type, {13, 14}},
    };
    for (const Case &c : cases) {
        for (int t = -2; t <= 27; ++t) {
            const bool member = std::find(c.members.begin(), c.members.end(), t) != c.members.end();
            EXPECT_EQ(c.pred(t), member) << c.name << " " << t;
        }
    }
    for (int t = -1; t <= 26; ++t) {
        const bool inRange = t >= 2 && t <= 25;
        EXPECT_EQ(DEVICE_INFO::IsStandaloneType(t), inRange && !DEVICE_INFO::IsChildType(t)) << t;
        if (!inRange) {
            EXPECT_FALSE(DEVICE_INFO::IsChildType(t)) << t;
        }
    }
}
