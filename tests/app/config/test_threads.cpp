// Readers on other threads look devices and policies up while the GUI
// thread adds, replaces and removes records.
#include "hubfixture.h"

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

// Three reader threads take snapshots from the hub in a loop while this thread runs 200 rounds of
// add, modify and delete. The readers make no gtest assertions themselves. They count bad
// snapshots in an atomic, which is checked once they have been joined.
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
    // What a reader saw that no state of the hub ever held: the twenty
    // cameras and at most one record in passing.
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QList<TySpDeviceInfo> devices = hub.getDeviceList(false);
                // Camera 100 + i exists only between addDevice() and deleteDevice() of its own
                // round, so a list holds 20 or 21 entries.
                bool ok = devices.size() == 20 || devices.size() == 21;
                for (const TySpDeviceInfo &d : devices)
                    ok = ok && d;
                const TySpDeviceInfo five = hub.getDeviceInfoByIndex(5);
                ok = ok && five && five->GetDeviceIndex() == 5;
                const QList<TySpEventPolicy> policies = hub.findEventPolicies(watched, 1, 0);
                // A round deletes its policy before the next round adds one, so a second match
                // would mean a stale record. The same holds for the favorites below.
                ok = ok && policies.size() <= 1;
                for (const TySpEventPolicy &p : policies)
                    ok = ok && p && p->eventin_type == 1;
                const TySpUserInfo user = hub.getUserInfo("admin");
                ok = ok && user && user->id == QLatin1String("admin");
                ok = ok && hub.getFavoriteList(false).size() <= 1;
                ok = ok && hub.isFavoriteAllowed("admin", QStringLiteral("{none}"));  // an administrator sees all
                if (!ok)
                    ++torn;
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
        // The test sets no key on p or f, so the keys used for deleting are those the hub filled
        // in during the add.
        ASSERT_TRUE(hub.deleteEventPolicy(p->key, false));
        TySpFavoriteInfo f(new FAVORITE_STRUCT);
        ASSERT_TRUE(hub.addFavorite(f, false));
        ASSERT_TRUE(hub.deleteFavorite(f->favorite_key, false));
    }
    // The 200 rounds may finish before the readers get going. Waiting for more than 10 reads keeps
    // a zero in torn from meaning that nothing was read.
    ASSERT_TRUE(orvtest::waitUntil([&] { return reads.load() > 10; }, 10000));
    stop = true;
    for (std::thread &t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(hub.getDeviceList(true).size(), 20);
}

TEST_F(HubTest, DeviceEventsFromTheEventThreadReachTheGuiThreadAsCopies)
{
    QList<VKDEVICE_EVENT_INFO_T> received;
    QObject receiver;
    // With a queued connection the slot runs in the receiver's thread, when that thread's event
    // loop gets to it, and works on a copy of the argument. The emitting loop's e is long gone by
    // then.
    QObject::connect(&hub, &QGlobalConfig::SignalDeviceEvent, &receiver,
                     [&](const VKDEVICE_EVENT_INFO_T &e) {
                         EXPECT_EQ(QThread::currentThread(), receiver.thread());
                         received << e;
                     },
                     Qt::QueuedConnection);
    std::thread events([&] {
        for (int i = 0; i < 50; ++i) {
            VKDEVICE_EVENT_INFO_T e;
            e.type = 3;
            e.value = i;
            e.device = QStringLiteral("{unique}");
            e.policyKeys << QStringLiteral("{policy %1}").arg(i);
            hub.emitDeviceEvent(e);
        }
    });
    // Joining first means that all 50 events are posted before this thread handles one. The list
    // is touched by this thread alone and needs no lock.
    events.join();
    ASSERT_TRUE(orvtest::waitUntil([&] { return received.size() == 50; }, 10000));
    // Events posted from one thread to one receiver keep their order, so position 49 holds value
    // 49.
    EXPECT_EQ(received.at(49).value, 49);
    EXPECT_EQ(received.at(49).policyKeys, QStringList{"{policy 49}"});
}
