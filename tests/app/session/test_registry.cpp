// The session registry, the reconnect list and the hub's session services
// against the recording test plug-in.
#include "shellfixture.h"

#include <session/hubsessionservices.h>
#include <session/pdimanageregistry.h>
#include <session/reconnectmanager.h>

#include <atomic>
#include <chrono>
#include <thread>

class RegistryTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        registry.SetConfig(hub.get());
        hub->setPDIManageRegistry(&registry);
        reconnect()->SetClock([this] { return QDateTime::fromMSecsSinceEpoch(nowMs.load()); });
    }
    void TearDown() override
    {
        registry.DisconnectAll();
        reconnect()->Clear();
        reconnect()->SetEnabled(true);
        reconnect()->SetClock(nullptr);
        ShellTest::TearDown();
    }

    static QReconnectManager *reconnect() { return QReconnectManager::Instance(); }
    void Advance(qint64 ms) { nowMs += ms; }
    // Registers the device's session as the hub does.
    CPDIManage *Register(const TySpDeviceInfo &device)
    {
        CPDIManage *session = registry.Create(device->GetDeviceType(), device->GetUuid(),
                                              int(device->GetPdiModelID()), true);
        device->SetManageID(session->GetIndex());
        for (const TySpDeviceInfo &child : device->GetChildren())
            child->SetManageID(session->GetIndex());
        return session;
    }
    int ConnectCalls() const { return Calls("PDILIVE_Connect").size(); }

    CPDIManageRegistry registry;
    std::atomic<qint64> nowMs{QDateTime(QDate(2024, 5, 6), QTime(12, 0)).toMSecsSinceEpoch()};
};

// ------------------------------------------------------------------ registry

// Removing a session renumbers every session after it and the records they
// serve; a session whose record has left the hub is renumbered alone.
TEST_F(RegistryTest, RemovingASessionRenumbersTheSessionsAfterItAndTheirRecords)
{
    const TySpDeviceInfo first = AddCamera();
    const TySpDeviceInfo recorder = AddRecorder(2);
    const TySpDeviceInfo third = AddRecorder(2);
    const TySpDeviceInfo fourth = AddCamera();
    QList<CPDIManage *> made;
    for (const TySpDeviceInfo &d : {first, recorder, third, fourth})
        made << Register(d);
    for (int i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->GetIndex(), i);
    ASSERT_TRUE(hub->deleteDevice(fourth, false));
    const PDIHANDLE removedHandle = made[1]->GetLiveAdapter().GetHandle();

    registry.Remove(1);

    EXPECT_EQ(registry.GetAll().size(), 3u);
    EXPECT_EQ(registry.Find(0), made[0]);
    EXPECT_EQ(registry.Find(1), made[2]);
    EXPECT_EQ(registry.Find(2), made[3]);
    EXPECT_EQ(third->GetManageID(), 1);
    for (const TySpDeviceInfo &child : third->GetChildren())
        EXPECT_EQ(child->GetManageID(), 1);
    EXPECT_EQ(made[3]->GetIndex(), 2);
    EXPECT_EQ(fourth->GetManageID(), 3) << "a record no longer in the hub is not touched";
    bool disconnected = false;
    for (const PDITestCall &c : Calls("PDILIVE_Disconnect"))
        disconnected |= c.handle == removedHandle;
    EXPECT_TRUE(disconnected);
    EXPECT_EQ(Calls("PDIClose").size(), 4) << "the removed session is gone";

    EXPECT_EQ(Register(AddCamera())->GetIndex(), 3);
    EXPECT_EQ(registry.Find(-1), nullptr);
    registry.Remove(9);
    EXPECT_EQ(registry.GetAll().size(), 4u);
}

TEST_F(RegistryTest, DisconnectAllDisconnectsEverySessionAndForgetsItsReconnectEntry)
{
    registry.DisconnectAll();
    EXPECT_TRUE(registry.GetAll().empty());

    CPDIManage *camera = Register(AddCamera());
    Register(AddRecorder(1));
    reconnect()->Add({camera, reconnect()->Now()});
    registry.DisconnectAll();
    EXPECT_TRUE(registry.GetAll().empty());
    EXPECT_EQ(Calls("PDILIVE_Disconnect").size(), 4) << "once by the registry, once at teardown, each";
    EXPECT_EQ(objectCount(), 0);
    Advance(1);
    reconnect()->Reconnect(5);
    EXPECT_EQ(ConnectCalls(), 0);
}

// The flag guards the list only: a session that takes its time to
// disconnect holds up no other thread that looks sessions up.
TEST_F(RegistryTest, LookUpsGoOnWhileARemovedSessionDisconnects)
{
    Register(AddCamera());
    CPDIManage *kept = Register(AddCamera());
    // The disconnect is held until the look-up has been seen to return.
    setDelay("PDILIVE_Disconnect", 120000);
    std::thread remover([&] { registry.Remove(0); });
    ASSERT_TRUE(orvtest::waitUntil([&] { return !Calls("PDILIVE_Disconnect").isEmpty(); }));
    std::atomic<bool> found{false};
    std::thread reader([&] { found = registry.FindShared(0).get() == kept; });
    EXPECT_TRUE(orvtest::waitUntil([&] { return found.load(); }, 20000));
    setDelay("PDILIVE_Disconnect", 0);
    reader.join();
    remover.join();
}

// ------------------------------------------------------------------ reconnect list

// Each due entry leaves the list; only a session still down connects again.
TEST_F(RegistryTest, DueEntriesReconnectOnlySessionsThatAreStillDown)
{
    const struct {
        const char *name;
        qint64 dueInMs;
        bool connected;
        qint64 stepAtMs;
        int reconnects;
        bool listedAfter;
    } cases[] = {
        {"due now, down", 0, false, 1, 1, false},
        {"due in 10 s, asked just before", 10000, false, 9999, 0, true},
        {"due in 10 s, asked just after", 10000, false, 10001, 1, false},
        {"due, but connected meanwhile", 0, true, 1, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        setReturn("PDILIVE_IsConnected", c.connected ? 1 : 0);
        CPDIManage *session = Register(AddCamera());
        reconnect()->Add({session, reconnect()->Now().addMSecs(c.dueInMs)});
        Advance(c.stepAtMs);
        reconnect()->Reconnect(5);
        EXPECT_EQ(ConnectCalls(), c.reconnects);
        EXPECT_EQ(reconnect()->FindEntry(session), c.listedAfter);
        registry.DisconnectAll();
    }
}

TEST_F(RegistryTest, TheFirstEntryOfASessionStaysAndADisabledListTakesNoNewOnes)
{
    setReturn("PDILIVE_IsConnected", 0);
    CPDIManage *first = Register(AddCamera());
    CPDIManage *second = Register(AddCamera());
    reconnect()->Add({first, reconnect()->Now().addSecs(10)});
    reconnect()->Add({first, reconnect()->Now()});
    reconnect()->Remove(second);  // not listed: nothing changes
    Advance(1000);
    reconnect()->Reconnect(5);
    EXPECT_EQ(ConnectCalls(), 0) << "the first due time holds";
    EXPECT_TRUE(reconnect()->FindEntry(first));

    reconnect()->SetEnabled(false);
    reconnect()->Add({second, reconnect()->Now()});
    EXPECT_FALSE(reconnect()->FindEntry(second));
    Advance(10000);
    reconnect()->Reconnect(5);
    EXPECT_EQ(ConnectCalls(), 1) << "a disabled list still serves its entries";
}

// Entries belong to the session object: a recording session made with the
// index of a registered session, or a session removed before a renumbered
// one, takes no other session's entry with it.
TEST_F(RegistryTest, ASessionGoingTakesOnlyItsOwnReconnectEntry)
{
    const TySpDeviceInfo device = AddCamera();
    CPDIManage *registered = Register(device);
    CPDIManage *later = Register(AddCamera());
    reconnect()->Add({registered, reconnect()->Now()});
    reconnect()->Add({later, reconnect()->Now()});
    {
        CPDIManage recording(registered->GetIndex(), device->GetDeviceType(), device->GetUuid(),
                             int(device->GetPdiModelID()), hub.get(), false);
    }
    EXPECT_TRUE(reconnect()->FindEntry(registered));

    registry.Remove(0);  // later becomes index 0
    EXPECT_EQ(later->GetIndex(), 0);
    EXPECT_TRUE(reconnect()->FindEntry(later));
}

// The step does not hold the list while a session connects: another
// session is listed meanwhile, and the session being connected, when it is
// torn down, waits until its connect has returned (AddressSanitizer sees a
// call into a freed session).
TEST_F(RegistryTest, TheStepHoldsNoLockWhileASessionConnects)
{
    setReturn("PDILIVE_IsConnected", 0);
    const TySpDeviceInfo slowDevice = AddCamera();
    CPDIManage *slow = MakeSession(slowDevice);
    CPDIManage *other = MakeSession(AddCamera());
    reconnect()->Add({slow, reconnect()->Now()});
    // The connect is held until the test lets it go.
    setDelay("PDILIVE_Connect", 120000);
    Advance(1);
    std::thread step([] { reconnect()->Reconnect(5); });
    ASSERT_TRUE(orvtest::waitUntil([&] { return ConnectCalls() == 1; }));
    std::atomic<bool> listed{false};
    std::thread adder([&] {
        reconnect()->Add({other, reconnect()->Now()});
        listed = true;
    });
    const bool listedMeanwhile = orvtest::waitUntil([&] { return listed.load(); }, 20000);
    EXPECT_TRUE(listedMeanwhile);
    // The connect goes on shortly after the slow session's teardown has begun.
    std::thread releaser([&] {
        if (listedMeanwhile)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        setDelay("PDILIVE_Connect", 0);
    });
    adder.join();
    sessions.erase(sessions.begin());  // the slow one, while it connects
    releaser.join();
    step.join();
    EXPECT_TRUE(reconnect()->FindEntry(other));
    reconnect()->Remove(other);
}

// Due sessions connect side by side: a device that keeps its connect
// waiting (here until the test lets it go) holds up no other session of the
// step, and the step returns once every connect has.
TEST_F(RegistryTest, DueSessionsConnectSideBySide)
{
    setReturn("PDILIVE_IsConnected", 0);
    CPDIManage *first = MakeSession(AddCamera());
    CPDIManage *second = MakeSession(AddCamera());
    reconnect()->Add({first, reconnect()->Now()});
    reconnect()->Add({second, reconnect()->Now()});
    setDelay("PDILIVE_Connect", 120000);
    Advance(1);
    std::atomic<bool> stepped{false};
    std::thread step([&] {
        reconnect()->Reconnect(5);
        stepped = true;
    });
    const bool both = orvtest::waitUntil([&] { return ConnectCalls() == 2; }, 20000);
    EXPECT_FALSE(stepped.load()) << "the step returned while its connects were held";
    setDelay("PDILIVE_Connect", 0);
    step.join();
    EXPECT_TRUE(both) << "the second connect waited behind the first";
    EXPECT_EQ(ConnectCalls(), 2);
    EXPECT_FALSE(reconnect()->FindEntry(first));
    EXPECT_FALSE(reconnect()->FindEntry(second));
}

// ------------------------------------------------------------------ the hub's services

// Logging in makes a session per camera and recorder (the channels share
// the recorder's), files a status record for every record and lists every
// session that is down, due at once, with its device's address, ports and
// login; logging out disconnects and forgets them all.
TEST_F(RegistryTest, LoginMakesAndQueuesTheSessionsAndLogoutReleasesThem)
{
    CHubSessionServices services(hub.get());
    hub->setServices(&services);
    const TySpDeviceInfo camera = AddCamera();
    camera->SetStreamPort(8554);
    camera->SetWebserverPort(8080);
    camera->SetID(QStringLiteral("admin"));
    camera->SetPassword(QStringLiteral("p&ss"));
    const TySpDeviceInfo recorder = AddRecorder(2);
    for (const TySpDeviceInfo &d : {camera, recorder})
        d->SetManageID(-1);
    setReturn("PDILIVE_IsConnected", 0);

    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("operator"), true));

    ASSERT_EQ(registry.GetAll().size(), 2u);
    const TySpPDIManage cameraSession = registry.FindShared(camera->GetManageID());
    const TySpPDIManage recorderSession = registry.FindShared(recorder->GetManageID());
    ASSERT_TRUE(cameraSession && recorderSession);
    EXPECT_EQ(cameraSession->GetDeviceKey(), camera->GetUuid());
    for (const TySpDeviceInfo &child : recorder->GetChildren())
        EXPECT_EQ(child->GetManageID(), recorder->GetManageID());
    TySpDevStatus status;
    for (const TySpDeviceInfo &d : QList<TySpDeviceInfo>{camera, recorder} + recorder->GetChildren())
        EXPECT_TRUE(QDeviceEventManager::instance()->FindDeviceStatus(d->GetUuid(), status));
    EXPECT_TRUE(reconnect()->FindEntry(cameraSession.get()));
    EXPECT_TRUE(reconnect()->FindEntry(recorderSession.get()));

    Advance(1);
    reconnect()->Reconnect(5);
    QString cameraLogin;
    for (const PDITestCall &c : Calls("PDILIVE_Connect")) {
        if (c.handle == cameraSession->GetLiveAdapter().GetHandle())
            cameraLogin = c.documents.value(0);
    }
    EXPECT_EQ(DocField(cameraLogin, "Port"), "8554");
    EXPECT_EQ(DocField(cameraLogin, "Webport"), "8080");
    EXPECT_EQ(DocField(cameraLogin, "User"), "admin");
    EXPECT_EQ(DocField(cameraLogin, "Password"), "p&ss");
    // A camera's session asks its device for events.
    const PDIHANDLE cameraHandle = cameraSession->GetLiveAdapter().GetHandle();
    QList<qint64> eventChannel;
    for (const PDITestCall &c : Calls("PDILIVE_SetEventChannel")) {
        if (c.handle == cameraHandle)
            eventChannel << c.values.value(0);
    }
    EXPECT_EQ(eventChannel, QList<qint64>{1});

    reconnect()->Add({cameraSession.get(), reconnect()->Now()});
    ASSERT_TRUE(hub->setLoginUser(QString(), true));
    EXPECT_TRUE(registry.GetAll().empty());
    EXPECT_EQ(camera->GetManageID(), -1);
    EXPECT_EQ(recorder->GetManageID(), -1);
    EXPECT_FALSE(reconnect()->FindEntry(cameraSession.get()));
    EXPECT_TRUE(reconnect()->IsEnabled());
    EXPECT_FALSE(QDeviceEventManager::instance()->FindDeviceStatus(camera->GetUuid(), status));
    bool disconnected = false;
    for (const PDITestCall &c : Calls("PDILIVE_Disconnect"))
        disconnected |= c.handle == cameraHandle;
    EXPECT_TRUE(disconnected);
    hub->setServices(nullptr);
}
