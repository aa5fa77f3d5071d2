// Readers on other threads look devices and policies up while the GUI
// thread adds, replaces and removes records.
#include "hubfixture.h"

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

TEST_F(HubTest, ReadersRaceNoWriter)
{
    QList<TySpDeviceInfo> cameras;
    for (int i = 1; i <= 20; ++i)
        cameras << makeDevice(i, ZELKOR_CAMERA);
    insertDevices(cameras);
    TySpUserInfo admin(new USER_STRUCT);
    admin->id = QStringLiteral("admin");
    admin->permission_level = 0;
    ASSERT_TRUE(db->insertUser(admin));
    loadAll();
    ASSERT_TRUE(hub.setLoginUser("admin", false));
    const TySpDeviceInfo watched = hub.getDeviceInfoByIndex(1);

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                hub.getDeviceList(false);
                hub.getDeviceInfoByIndex(5);
                hub.findEventPolicies(watched, 1, 0);
                hub.getUserInfo("admin");
                ++reads;
            }
        });
    for (int i = 0; i < 200; ++i) {
        TySpDeviceInfo d = makeDevice(100 + i, ZELKOR_CAMERA);
        ASSERT_TRUE(hub.addDevice(d, false, false));
        TySpEventPolicy p(new EVENTPOLICY_STRUCT);
        p->eventin_type = 1;
        p->eventin_devices << watched;
        ASSERT_TRUE(hub.addEventPolicy(p, false));
        ASSERT_TRUE(hub.modifyDevice(d, false));
        ASSERT_TRUE(hub.deleteDevice(d, false));
        ASSERT_TRUE(hub.deleteEventPolicy(p->key, false));
    }
    ASSERT_TRUE(orvtest::waitUntil([&] { return reads.load() > 10; }, 10000));
    stop = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(hub.getDeviceList(true).size(), 20);
}
