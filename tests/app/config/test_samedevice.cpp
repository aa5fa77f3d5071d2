// Whether a live device record and its working copy hold the same stored
// configuration: their run-time keys always differ, so only stored fields
// may decide.
#include <config/globalconfig.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Builds pairs of device records that agree in what storedDevice writes and differ in the run-time
// key passed in, then asks QGlobalConfig whether the two still hold the same configuration. Each
// changed record is built afresh and altered in one field, so a wrong answer names that field. The
// camera and recorder pairs together show that the device type decides whether the RTSP port
// counts.
TySpDeviceInfo storedDevice(int type, const QString &runtimeKey)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceIndex(4);
    d->SetDeviceType(type);
    d->SetDeviceName(QStringLiteral("Gate"));
    d->SetAddress(QStringLiteral("127.0.0.1"));
    d->SetHttpPort(8080);
    d->SetRtspPort(554);
    d->SetPassword(QStringLiteral("pw"));
    d->SetUniqueKey(QStringLiteral("{stored-key}"));
    d->SetUuid(runtimeKey);
    return d;
}
} // namespace

TEST(SameDevice, RunTimeKeysAndStatesDoNotCountStoredFieldsDo)
{
    const TySpDeviceInfo live = storedDevice(ONVIF_CAMERA, QStringLiteral("{live}"));
    const TySpDeviceInfo copy = storedDevice(ONVIF_CAMERA, QStringLiteral("{copy}"));
    // The manage ID is set on one side only, so besides the key a second run-time value differs:
    // isEqualDevice must notice, isSameDevice must not.
    copy->SetManageID(7);
    EXPECT_FALSE(QGlobalConfig::isEqualDevice(live, copy));
    EXPECT_TRUE(QGlobalConfig::isSameDevice(live, copy));

    struct Change {
        const char *field;
        std::function<void(DEVICE_INFO &)> apply;
    };
    const Change changes[] = {
        {"name", [](DEVICE_INFO &d) { d.SetDeviceName(QStringLiteral("Gate 2")); }},
        {"address", [](DEVICE_INFO &d) { d.SetAddress(QStringLiteral("127.0.0.2")); }},
        {"http port", [](DEVICE_INFO &d) { d.SetHttpPort(8081); }},
        {"password", [](DEVICE_INFO &d) { d.SetPassword(QStringLiteral("other")); }},
        {"rtsp port of a camera", [](DEVICE_INFO &d) { d.SetRtspPort(8554); }},
        {"type", [](DEVICE_INFO &d) { d.SetDeviceType(VESTRA); }},
    };
    for (const Change &change : changes) {
        // A fresh record per round keeps changes from adding up: the port round compares 8080 with
        // 8081 and no other stored field differs.
        const TySpDeviceInfo changed = storedDevice(ONVIF_CAMERA, QStringLiteral("{copy}"));
        change.apply(*changed);
        EXPECT_FALSE(QGlobalConfig::isSameDevice(live, changed)) << change.field;
    }

    // A recorder's RTSP port is not part of its configuration.
    const TySpDeviceInfo recorder = storedDevice(NVR, QStringLiteral("{a}"));
    const TySpDeviceInfo recorderCopy = storedDevice(NVR, QStringLiteral("{b}"));
    recorderCopy->SetRtspPort(8554);
    EXPECT_TRUE(QGlobalConfig::isSameDevice(recorder, recorderCopy));

    // A null record matches no real one; both orders are tried because either argument may be the
    // null one.
    EXPECT_FALSE(QGlobalConfig::isSameDevice(live, TySpDeviceInfo()));
    EXPECT_FALSE(QGlobalConfig::isSameDevice(TySpDeviceInfo(), live));
}
