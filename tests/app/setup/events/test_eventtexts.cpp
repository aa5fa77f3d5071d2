// The policy table's device and target texts, as tables of cases.
#include <devices/deviceinfo.h>
#include <setup/events/qeventtblview.h>

#include <gtest/gtest.h>

namespace {

// Checks the two functions that turn a policy's devices and its output action into the strings
// shown in the table. device() builds shared records with just a type, a name and an address, and
// the tests compare whole strings, using the expected text as the failure message too.
TySpDeviceInfo device(int type, const QString &name, const QString &address = QStringLiteral("10.0.0.5"))
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetDeviceType(type);
    d->SetDeviceName(name);
    d->SetAddress(address);
    return d;
}

// One device gives name(address), with "Camera" standing in for the unnamed camera's missing name.
// Several give counts, recorders first whatever the list order, and a group with none is left out.
// A repeated device counts again: cam, unnamed, cam makes 3.
TEST(EventTexts, DeviceListText)
{
    const TySpDeviceInfo nvr1 = device(NVR, QStringLiteral("Store"));
    const TySpDeviceInfo nvr2 = device(ZELKOR_NVR, QStringLiteral("Yard"));
    const TySpDeviceInfo cam = device(ZELKOR_CAMERA, QStringLiteral("Gate"), QStringLiteral("192.168.1.20"));
    const TySpDeviceInfo unnamed = device(ZELKOR_CAMERA, QString(), QStringLiteral("192.168.1.21"));
    const struct {
        QList<TySpDeviceInfo> devices;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{cam}, "Gate(192.168.1.20)"},
        {{unnamed}, "Camera(192.168.1.21)"},
        {{nvr1, cam, nvr2}, "2 NVR(s), 1 Camera(s)"},
        {{nvr1, nvr2}, "2 NVR(s)"},
        {{cam, unnamed, cam}, "3 Camera(s)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(makeDeviceListText(c.devices), QString::fromUtf8(c.text)) << c.text;
}

// Stored indexes start at 0 and shown ones at 1, so preset "4" reads "Preset 5". Without a device,
// codes 0, 3 and 5 give an empty text. Code 4 ignores the device and keeps what follows the last
// slash, and code 6 stays empty even with one.
TEST(EventTexts, TargetText)
{
    const TySpDeviceInfo cam = device(ZELKOR_CAMERA, QStringLiteral("Dome"), QStringLiteral("10.1.1.9"));
    const struct {
        int code;
        const char *key;
        const char *value;
        bool withDevice;
        const char *text;
    } cases[] = {
        {0, "PTZ_PRESET", "4", true, "Dome(10.1.1.9) - Preset 5"},
        {0, nullptr, nullptr, true, "Dome(10.1.1.9) - Preset 1"},  // absent key reads as 0
        {0, "PTZ_PRESET", "4", false, ""},
        {1, "MONITOR", "1", true, "Dome(10.1.1.9) - Monitor 2"},
        {2, "WINDOW", "2", true, "Dome(10.1.1.9) - Live 3"},
        {3, "TRIGGER", "0", true, "Dome(10.1.1.9) - Trigger 1"},
        {3, "TRIGGER", "0", false, ""},
        {4, "SOUND_PATH", "qrc:/sound/alarm.wav", false, "alarm.wav"},
        {4, "SOUND_PATH", "/home/op/sounds/door bell.wav", true, "door bell.wav"},
        {5, nullptr, nullptr, true, "Dome(10.1.1.9)"},
        {5, nullptr, nullptr, false, ""},
        {6, nullptr, nullptr, true, ""},
    };
    for (const auto &c : cases) {
        TySpEventPolicy p(new EVENTPOLICY_STRUCT);
        p->eventout_type = c.code;
        if (c.key)
            p->eventout_map.insert(QString::fromLatin1(c.key), QString::fromUtf8(c.value));
        if (c.withDevice)
            p->eventout_devices << cam;
        EXPECT_EQ(makeTargetText(p), QString::fromUtf8(c.text)) << c.code << " " << c.text;
    }
    // A null policy must give an empty text, so the pointer has to be tested before any field is
    // read.
    EXPECT_EQ(makeTargetText(TySpEventPolicy()), QString());
}

} // namespace
