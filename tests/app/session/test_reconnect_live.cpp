// A lost device comes back by itself: a camera served by Devport1, the
// camera simulator and GStreamer's RTSP server is connected by the status
// manager's own thread after the login, shows live video in a view, loses
// both peers, is listed for reconnection 10 s later, and once the peers are
// back and the reconnect clock has passed the due time, connects again and
// shows video without anything done by hand.
#include "camera_peer.h"
#include "shellfixture.h"
#include "testpanel.h"

#include <common/threadpool.h>
#include <session/devicestatusmanager.h>
#include <session/hubsessionservices.h>
#include <session/livedecodepool.h>
#include <session/pdimanageregistry.h>
#include <session/reconnectmanager.h>

#include <atomic>

namespace {

class RtspPeer
{
public:
    bool start(quint16 port = 0)
    {
        m_port = port ? port : orvtest::freeTcpPort();
        m_proc = std::make_unique<orvtest::BackgroundProcess>();
        const QStringList args{orvtest::sourceDir() + "/tests/sim/rtsp/rtsp_peer.py", "--port",
                               QString::number(m_port), "--width", "320", "--height", "180"};
        return m_proc->start("/usr/bin/python3", args) && m_proc->waitForOutput("READY", 30000);
    }
    void stop()
    {
        if (m_proc)
            m_proc->stop();
    }
    quint16 port() const { return m_port; }
    QByteArray output() const { return m_proc ? m_proc->output() : QByteArray(); }

private:
    std::unique_ptr<orvtest::BackgroundProcess> m_proc;
    quint16 m_port = 0;
};

} // namespace

class ReconnectLive : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        pool.Start(16, 0);
        SetLiveDecodePool(&pool);
        registry.SetConfig(hub.get());
        hub->setPDIManageRegistry(&registry);
        services = std::make_unique<CHubSessionServices>(hub.get());
        hub->setServices(services.get());
        QReconnectManager::Instance()->SetClock(
            [this] { return QDateTime::currentDateTime().addMSecs(clockAhead.load()); });
        QDeviceStatusManager::instance()->SetConfig(hub.get());
        QDeviceStatusManager::instance()->SetShell(&shell);
    }
    void TearDown() override
    {
        hub->setLoginUser(QString(), true);
        QDeviceStatusManager::instance()->SetConfig(nullptr);
        QDeviceStatusManager::instance()->SetShell(nullptr);
        QReconnectManager::Instance()->SetClock(nullptr);
        hub->setServices(nullptr);
        panel.reset();
        SetLiveDecodePool(nullptr);
        pool.Stop();
        ShellTest::TearDown();
    }

    CThreadPool pool;
    CPDIManageRegistry registry;
    std::unique_ptr<CHubSessionServices> services;
    std::atomic<qint64> clockAhead{0};
    std::unique_ptr<TestPanel> panel;
};

TEST_F(ReconnectLive, ALostCameraComesBackWithLiveVideoByItself)
{
    camtest::CameraSim simulator;
    ASSERT_TRUE(simulator.start({"--auth", "digest", "--user", "admin", "--password", "secret"}));
    RtspPeer peer;
    ASSERT_TRUE(peer.start());

    const TySpDeviceInfo camera = AddCamera(kModelDevport1);
    camera->ClearStreams();
    DEVICE_STREAM_ENTRY entry;
    entry.url = QStringLiteral("rtsp://127.0.0.1:%1/h264v").arg(peer.port());
    camera->AddStream(entry);
    camera->AddStream(entry);
    camera->SetStreamPort(peer.port());
    camera->SetWebserverPort(simulator.port());
    camera->SetID(QStringLiteral("admin"));
    camera->SetPassword(QStringLiteral("secret"));
    camera->SetManageID(-1);

    // The login makes the session and lists it; the status manager's thread connects it.
    ASSERT_TRUE(hub->setLoginUser(QStringLiteral("operator"), true));
    const TySpPDIManage session = registry.FindShared(camera->GetManageID());
    ASSERT_TRUE(session);
    TySpDevStatus status;
    ASSERT_TRUE(QDeviceEventManager::instance()->FindDeviceStatus(camera->GetUuid(), status));
    ASSERT_TRUE(orvtest::waitUntil([&] { return status->GetFlagC(); }, 30000)) << "never connected";

    ASSERT_TRUE(session->OpenStream(camera->GetUuid(), 1, 0));
    ASSERT_TRUE(session->SetChannel(0, 1, 0, 0));
    panel = std::make_unique<TestPanel>(QSize(320, 180));
    ASSERT_TRUE(session->AttachView(camera->GetUuid(), panel.get(), 0));
    CDizezarUda *display = panel->GetDisplay();
    // The peer's request log tells a stream that never started from one that never decoded.
    ASSERT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(0); }, 30000))
        << "no first picture; the RTSP peer printed:\n" << peer.output().constData();

    // Both peers go.
    simulator.stop();
    peer.stop();
    ASSERT_TRUE(orvtest::waitUntil([&] { return !status->GetFlagC(); }, 20000)) << "the loss went unnoticed";
    ASSERT_TRUE(QReconnectManager::Instance()->FindEntry(session.get()));
    // However long the peers take to start again, the entry is not due before the test says.
    clockAhead = -3600 * 1000;
    display->ClearVideo(0);

    // They come back where they were; the session stays listed until it is due.
    ASSERT_TRUE(simulator.start({"--auth", "digest", "--user", "admin", "--password", "secret"},
                                QStringLiteral("127.0.0.1"), simulator.port()));
    ASSERT_TRUE(peer.start(peer.port()));
    // (Not anchored: the simulator's error lines share the output and may run into its log lines.)
    EXPECT_EQ(simulator.count(QStringLiteral("REQ /stream/event_stream.php")), 0);
    EXPECT_TRUE(QReconnectManager::Instance()->FindEntry(session.get()));
    clockAhead = QReconnectManager::kDisconnectDelayMs;

    EXPECT_TRUE(simulator.waitFor(QStringLiteral("REQ /stream/event_stream.php auth=digest status=200"), 1, 30000))
        << simulator.log().constData();
    EXPECT_TRUE(orvtest::waitUntil([&] { return status->GetFlagC(); }, 30000)) << "not connected again";
    EXPECT_FALSE(QReconnectManager::Instance()->FindEntry(session.get()));
    EXPECT_TRUE(orvtest::waitUntil([&] { return display->IsVideoOn(0); }, 30000))
        << "no picture after the return; the RTSP peer printed:\n" << peer.output().constData();
}
