// The device status manager's passes and reconnect ticks at injected times
// over a registry of sessions on the recording test plug-in.
#include "statusfixture.h"

#include <atomic>
#include <thread>

// Nothing runs while nobody is logged in; the first pass after the login
// writes each device's state into its record and its status record, asks
// every connected device for its channel status, and ends with the refresh
// signal and a rename of every view.
TEST_F(StatusTest, AFirstPassWritesEveryDevicesStateAndSignalsAtItsEnd)
{
    // A recorder of the family that names its channels through the plug-in
    // (which gives no names here): no device page is read.
    const TySpDeviceInfo recorder = AddRecorder(2);
    recorder->SetDeviceType(11);
    const QList<TySpDeviceInfo> channels = recorder->GetChildren();
    const TySpDeviceInfo camera = AddCamera();
    const TySpDeviceInfo down = AddCamera(kModelBroken);  // its plug-in never loads: never connected
    down->SetConnectStatus(1);
    AddStatus(recorder);
    for (const TySpDeviceInfo &c : channels)
        AddStatus(c);
    const TySpDevStatus cameraStatus = AddStatus(camera);
    const TySpDevStatus downStatus = AddStatus(down);
    downStatus->SetOnline(true);
    Register(recorder);
    Register(camera);
    Register(down);
    const auto recorderUpdates = CountUpdates(recorder);
    const auto channelUpdates = CountUpdates(channels[0]);
    const auto downUpdates = CountUpdates(down);

    manager.StatusPass(t0, false);
    EXPECT_EQ(Walked(), 0);
    EXPECT_TRUE(refreshes.isEmpty());

    LogIn();
    manager.StatusPass(t0, false);
    EXPECT_EQ(recorder->GetConnectStatus(), 1);
    EXPECT_EQ(camera->GetConnectStatus(), 1);
    EXPECT_TRUE(cameraStatus->GetFlagC());
    EXPECT_EQ(down->GetConnectStatus(), 0);
    EXPECT_FALSE(downStatus->GetFlagC());
    EXPECT_EQ(*recorderUpdates, 1);
    EXPECT_EQ(*channelUpdates, 1);
    EXPECT_EQ(*downUpdates, 1);
    EXPECT_EQ(Calls("PDILIVE_GetChannelStatus").size(), 2);
    EXPECT_EQ(refreshes, QList<bool>{false});
    EXPECT_EQ(panel.Renames(), QStringList{"all"});
}

// Passes are more than 5 s apart; the refresh signal waits for the user's
// status interval (30 s).
TEST_F(StatusTest, PassesAndTheRefreshSignalKeepTheirIntervals)
{
    LogIn();
    Register(AddCamera());
    ASSERT_EQ(hub->m_preference.status_check, 30);
    const struct {
        qint64 at;
        bool walks;
        int signalsAfter;
    } cases[] = {
        {0, true, 1}, {5000, false, 1}, {5001, true, 1}, {29999, true, 1}, {30000, false, 1}, {35001, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        const int before = Walked();
        manager.StatusPass(t0 + c.at, false);
        EXPECT_EQ(Walked() > before, c.walks);
        EXPECT_EQ(refreshes.size(), c.signalsAfter);
    }
}

// A logout waits for the session being updated, and the walk stops after
// it; the next pass after the login walks every session again.
TEST_F(StatusTest, ALogoutStopsTheWalkAfterTheCurrentSession)
{
    LogIn();
    for (int i = 0; i < 3; ++i)
        Register(AddCamera());
    setDelay("PDILIVE_IsConnected", 400);
    std::thread pass([&] { manager.StatusPass(t0, false); });
    ASSERT_TRUE(orvtest::waitUntil([&] { return Walked() == 1; }));
    manager.slotChangeLogginStatus(false);
    EXPECT_EQ(Calls("PDILIVE_GetChannelStatus").size(), 1) << "the logout waited for the first session";
    pass.join();
    EXPECT_EQ(Walked(), 1);
    EXPECT_TRUE(refreshes.isEmpty()) << "an interrupted walk is no pass";

    setDelay("PDILIVE_IsConnected", 0);
    manager.StatusPass(t0 + 1000, false);
    manager.StatusPass(t0 + 1000, true);
    EXPECT_EQ(Walked(), 1) << "paused";
    manager.slotChangeLogginStatus(true);
    manager.StatusPass(t0 + 1000, false);
    EXPECT_EQ(Walked(), 4) << "the interrupted walk left the last pass as it was";
    EXPECT_EQ(refreshes.size(), 1);
}

// The reconnect step runs when the last tick is more than 3.5 s ago, and
// neither it nor a pass runs while the setup dialog's changes are applied
// or while paused; the next pass after applying runs at once.
TEST_F(StatusTest, ReconnectTicksAndPassesWaitForTheSetupAndTheLogin)
{
    LogIn();
    setReturn("PDILIVE_IsConnected", 0);
    CPDIManage *session = Register(AddCamera());
    const auto listNow = [&] {
        QReconnectManager::Instance()->Add({session, reconnectNow});
        reconnectNow = reconnectNow.addMSecs(1);
    };
    const auto connects = [&] { return Calls("PDILIVE_Connect").size(); };

    listNow();
    manager.ReconnectTick(t0);
    EXPECT_EQ(connects(), 1);
    listNow();
    manager.ReconnectTick(t0 + 3500);
    EXPECT_EQ(connects(), 1);
    manager.ReconnectTick(t0 + 3501);
    EXPECT_EQ(connects(), 2);

    manager.StatusPass(t0, false);
    const int walked = Walked();
    shell.applyingSetup = true;
    listNow();
    manager.ReconnectTick(t0 + 8000);
    manager.StatusPass(t0 + 2000, false);
    EXPECT_EQ(connects(), 2);
    EXPECT_EQ(Walked(), walked);
    shell.applyingSetup = false;
    manager.StatusPass(t0 + 3000, false);
    EXPECT_GT(Walked(), walked) << "within 5 s of the last pass, but the setup reset it";

    manager.slotChangeLogginStatus(false);
    manager.ReconnectTick(t0 + 20000);
    EXPECT_EQ(connects(), 2);
    manager.slotChangeLogginStatus(true);
    manager.ReconnectTick(t0 + 20000);
    EXPECT_EQ(connects(), 3);
}

// A configuration load asks for the reconnect step: it runs at the next
// tick however recent the last one was, but not while the setup's changes
// are applied (the ask waits for the end of it), and the worker, asleep
// between its ticks, wakes for it at once.
TEST_F(StatusTest, AnAskedReconnectStepRunsAtOnceButNotDuringTheSetupApply)
{
    LogIn();
    setReturn("PDILIVE_IsConnected", 0);
    CPDIManage *session = Register(AddCamera());
    const auto listNow = [&] {
        QReconnectManager::Instance()->Add({session, reconnectNow});
        reconnectNow = reconnectNow.addMSecs(1);
    };
    const auto connects = [&] { return Calls("PDILIVE_Connect").size(); };

    manager.ReconnectTick(t0);
    listNow();
    manager.ReconnectTick(t0 + 100);
    EXPECT_EQ(connects(), 0) << "a step 0.1 s after the last one unasked";
    manager.RequestReconnect();
    shell.applyingSetup = true;
    manager.ReconnectTick(t0 + 200);
    EXPECT_EQ(connects(), 0) << "a step during the setup apply";
    shell.applyingSetup = false;
    manager.ReconnectTick(t0 + 300);
    EXPECT_EQ(connects(), 1) << "the ask outlives the setup apply";
    listNow();
    manager.ReconnectTick(t0 + 400);
    EXPECT_EQ(connects(), 1) << "one ask, one step";

    // The worker's clock stands still: no tick is ever due by time alone.
    manager.SetClock([this] { return t0 + 500; });
    manager.Start();
    manager.RequestReconnect();
    EXPECT_TRUE(orvtest::waitUntil([&] { return connects() == 2; }, 20000)) << "the worker slept on";
    manager.Stop(true);
    manager.SetClock(nullptr);
}
