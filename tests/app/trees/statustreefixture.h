// What the device status tree's tests share: the real skin (the kit reads
// it from the hub and its own current skin), device records, and status
// records set through the device event manager's own update path.
#pragma once

#include <config/globalconfig.h>
#include <devices/devicestatus.h>
#include <devices/devicetype.h>
#include <session/deviceeventmanager.h>
#include <skin/skinentry.h>
#include <skin/skinids.h>
#include <widgets/skinholder.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <gtest/gtest.h>

namespace statustree {

inline GUI_SKIN::CSkinEntry *skin()
{
    static GUI_SKIN::CSkinEntry *const loaded = [] {
        GUI_SKIN::CSkinEntry *s = loadSkin(0, 0);
        return s && s->isLoad() ? s : nullptr;
    }();
    return loaded;
}

struct Figures {
    int bitrate = 0;
    int frameRate = 0;
    QString resolution;
    QString codec;
    bool record1 = false;
    bool record2 = false;
    bool online = true;
};

// A fresh status record for the device, handed to the manager as the
// sessions hand theirs.
inline void setStatus(const TySpDeviceInfo &device, const Figures &f)
{
    QDeviceEventManager *manager = QDeviceEventManager::instance();
    TySpDevStatus present;
    if (!manager->FindDeviceStatus(device->GetUuid(), present))
        manager->AddDeviceStatus(device);
    TySpDevStatus status(new _DEVSTATUS);
    status->SetDevice(device);
    status->SetBitrate(f.bitrate);
    status->SetFrameRate(f.frameRate);
    status->SetResolution(f.resolution);
    status->SetCodec(f.codec);
    status->SetRecordFlag1(f.record1);
    status->SetRecordFlag2(f.record2);
    status->SetOnline(f.online);
    ASSERT_TRUE(manager->UpdateDeviceStatus(device->GetUuid(), status));
}

inline TySpDeviceInfo record(const QString &key, const QString &name, int type = ZELKOR_NVR,
                             int connectStatus = 1)
{
    TySpDeviceInfo d(new DEVICE_INFO);
    d->SetUuid(key);
    d->SetDeviceName(name);
    d->SetDeviceType(type);
    d->SetModelName(QStringLiteral("NR-16"));
    d->SetAddress(QStringLiteral("127.0.0.1"));
    d->SetMacAddress(QStringLiteral("00:11:22:33:44:55"));
    d->SetFirmware(QStringLiteral("2.1"));
    d->SetConnectStatus(connectStatus);
    return d;
}

inline TySpDeviceInfo channelOf(const TySpDeviceInfo &device, int number, const QString &name,
                                int connectStatus = 1)
{
    TySpDeviceInfo c = record(device->GetUuid() + QStringLiteral("/%1").arg(number), name,
                              CHILD_CAMERA, connectStatus);
    c->SetDeviceChannel(number);
    c->SetParentUuid(device->GetUuid());
    return c;
}

// The real skin for the kit and the hub during one test.
class SkinnedTest : public ::testing::Test
{
protected:
    // Members built with the holder see the skin.
    SkinnedTest() { holder.setSkin(skin()); }
    void SetUp() override
    {
        ASSERT_TRUE(skin()) << "no OrvaliteV2.so beside the test program";
        holder.setSkin(skin());
        QGlobalConfig::instance()->setSkin(skin());
        UI::setCurrentSkin(skin());
    }
    void TearDown() override
    {
        QDeviceEventManager::instance()->ClearDeviceStatus();
        QGlobalConfig::instance()->setSkin(nullptr);
        UI::setCurrentSkin(nullptr);
    }

    UI::CSkinHolder holder;
};

} // namespace statustree
