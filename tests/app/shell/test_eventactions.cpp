// What the main window does for device events: one popup per device and
// kind with its ten-minute silence, PTZ presets and triggers through a
// connected session of the recording plug-in, and the emergency recordings'
// limits, failures and error reports.
#include "../widgets/realskin.h"
#include "shellfixture.h"

#include <sessionfixture.h>

#include <database/activelogdatabase.h>
#include <database/eventpolicy.h>
#include <media/erecordermanager.h>
#include <panels/quickviewdlg.h>
#include <session/deviceeventmanager.h>
#include <session/pdimanageregistry.h>
#include <shell/mainpanel.h>
#include <widgets/ovcontainer.h>
#include <shell/ovviewer.h>
#include <widgets/colormessagebox.h>
#include <widgets/ivoracheckbox.h>
#include <widgets/skinlook.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An entry of the emergency-recording registry that records nothing.
class IdleRecording : public IRecordSession
{
public:
    explicit IdleRecording(QString key) : m_key(std::move(key)) {}
    QString GetDeviceKey() const override { return m_key; }
    int GetStreamCount() override { return 1; }
    // Never idle, and with a fixed 60000 remaining, the entry reads as a running recording for as
    // long as it stays registered.
    bool IsRecordIdle(const QString &) override { return false; }
    QString GetRecordFileName(const QString &) override { return QString(); }
    QString GetRecordFolder(const QString &) override { return QString(); }
    void FinishRecording(const QString &) override {}
    qint64 GetRemainingTime(const QString &) override { return 60000; }
    void ExtendRecording(const QString &, int) override {}
    void CloseStream(const QString &) override {}
    void Disconnect() override {}

private:
    QString m_key;
};

// A connected session of the recording plug-in in the process-wide registry,
// and the main window (not started) whose slots the event manager reaches.
class EventActions : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        if (HasFatalFailure())
            return;
        REQUIRE_SKIN();
        QGlobalConfig::instance()->setSkin(realskin::skin());
        UI::setCurrentSkin(realskin::skin());
        registry = CPDIManageRegistry::Instance();
        // Two hubs are in play: the registry gets the fixture's own, while the window's code reads
        // the process-wide one. That is why the camera is added to the second hub further down.
        registry->SetConfig(hub.get());
        camera = AddCamera(kModelTest, 4);
        CPDIManage *session = registry->Create(camera->GetDeviceType(), camera->GetUuid(), kModelTest, false);
        ASSERT_TRUE(session);
        manageId = session->GetIndex();
        // The window reaches the session through this index on the record; without it the camera
        // would count as unconnected.
        camera->SetManageID(manageId);
        ASSERT_TRUE(session->Connect("127.0.0.1", 554, 80, "user", "pw", -1, true));
        // The window asks the process's hub whether its user may watch the camera.
        QGlobalConfig *global = QGlobalConfig::instance();
        ASSERT_TRUE(global->addDevice(camera, false, false));
        // The process-wide hub outlives the case, so the user may still be there from an earlier
        // one and is added only when absent.
        if (!global->getUserInfo(QStringLiteral("operator"))) {
            TySpUserInfo user(new USER_STRUCT);
            user->id = QStringLiteral("operator");
            user->all_access = 1;
            ASSERT_TRUE(global->addUser(user, false));
        }
        ASSERT_TRUE(global->setLoginUser(QStringLiteral("operator"), false));
        recordFolder = orvtest::makeTempDir(QStringLiteral("erecord"));
        QGlobalConfig::instance()->m_preference.record_path = recordFolder;
        // The query reads freeBytes at each call, so a case changes the answer by assigning the
        // member. It also holds a pointer to this fixture, which is why TearDown takes it out
        // again.
        Ovviewer::setFreeSpaceQuery([this](const QString &) { return freeBytes; });
    }
    void TearDown() override
    {
        Ovviewer::setFreeSpaceQuery({});
        // The recordings' registry is process-wide too: entries left behind would count toward the
        // limit in the next case.
        for (const QString &key : fakeKeys)
            ERecorderManager::Instance()->Remove(key);
        // Null when SetUp returned early. Otherwise a recording the case left running goes before
        // the session it streams from is removed.
        if (camera) {
            ERecorderManager::Instance()->Remove(camera->GetUuid());
            QGlobalConfig::instance()->deleteDevice(camera, false);
        }
        if (manageId >= 0)
            registry->Remove(manageId);
        SessionTest::TearDown();
        // A window that ended in the case asked for a quit.
        orvtest::takePendingQuit();
    }
    // Builds a policy with a single output action: the name selects the action and the value is
    // its number as text.
    TySpEventPolicy policy(const char *name, const char *value)
    {
        TySpEventPolicy p(new EVENTPOLICY_STRUCT);
        p->eventout_map.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        return p;
    }
    void fillRecordings(int count)
    {
        // The keys run {fake-0}, {fake-1} and so on, starting over at each call, so a second call
        // in one case would meet the same keys again.
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("{fake-%1}").arg(i);
            fakeKeys << key;
            ERecorderManager::Instance()->Add(key, std::make_shared<IdleRecording>(key));
        }
    }

    CPDIManageRegistry *registry = nullptr;
    TySpDeviceInfo camera;
    int manageId = -1;
    QString recordFolder;
    // 10 GiB, far above the 100 MiB limit, so that cases about something else are not refused for
    // lack of space.
    qint64 freeBytes = 10LL * 1024 * 1024 * 1024;
    QStringList fakeKeys;
};

TEST_F(EventActions, APresetPolicyGoesToTheNextPresetAndATriggerPolicyToTheNextTrigger)
{
    Ovviewer window;
    // Drops the calls recorded so far, so the counts below cover only what the window sends.
    reset();
    window.slotDoPtz(camera, policy("PTZ_PRESET", "2"));
    const QList<PDITestCall> ptz = Calls(QStringLiteral("PDILIVE_DoPTZAction"));
    ASSERT_EQ(ptz.size(), 1);
    EXPECT_EQ(ptz[0].values.value(1), 4);                       // the camera's channel
    EXPECT_EQ(ptz[0].values.mid(4), (QList<qint64>{1, 2}));     // go to preset 3

    // The policy's 0 goes out as 1, one higher than stored, whereas the preset's 2 went out
    // unchanged. The channel also sits elsewhere: at index 2 here, at index 1 in the PTZ call.
    window.slotDoManualTrigger(camera, policy("TRIGGER", "0"));
    const QList<PDITestCall> triggers = Calls(QStringLiteral("PDILIVE_DoManualTrigger"));
    ASSERT_EQ(triggers.size(), 1);
    EXPECT_EQ(triggers[0].values.value(1), 1);
    EXPECT_EQ(triggers[0].values.value(2), 4);

    // Without a session nothing is sent.
    reset();
    TySpDeviceInfo loose = AddCamera();
    // An index with no session behind it.
    loose->SetManageID(999);
    window.slotDoPtz(loose, policy("PTZ_PRESET", "2"));
    window.slotDoManualTrigger(loose, policy("TRIGGER", "0"));
    EXPECT_TRUE(Calls(QStringLiteral("PDILIVE_DoPTZAction")).isEmpty());
    EXPECT_TRUE(Calls(QStringLiteral("PDILIVE_DoManualTrigger")).isEmpty());
}

TEST_F(EventActions, ARecordingStartsOnlyWithMoreThanOneHundredMebibytesFree)
{
    // 100 MiB is 100 * 1024 * 1024 = 104857600 bytes. Exactly that much is refused and one byte
    // more is enough. The starting case comes last, because a recording once registered would make
    // the Contains check of a refused case fail.
    const struct {
        qint64 free;
        bool starts;
    } cases[] = {{104857600, false}, {0, false}, {104857601, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.free);
        freeBytes = c.free;
        EXPECT_EQ(Ovviewer::startEmergencyRecord(camera, false), c.starts);
        EXPECT_EQ(ERecorderManager::Instance()->Contains(camera->GetUuid()), c.starts);
    }
    ASSERT_TRUE(ERecorderManager::Instance()->Contains(camera->GetUuid()));
    EXPECT_FALSE(Calls(QStringLiteral("PDILIVE_OpenStream")).isEmpty());
}

TEST_F(EventActions, AStreamThatDoesNotOpenRegistersNothing)
{
    // A zero handle is how the plug-in reports that the stream did not open.
    setReturn("PDILIVE_OpenStream", 0);
    // Compared with a count taken beforehand instead of zero, as the registry is shared by the
    // whole process.
    const int before = ERecorderManager::Instance()->Count();
    EXPECT_FALSE(Ovviewer::startEmergencyRecord(camera, false));
    EXPECT_EQ(ERecorderManager::Instance()->Count(), before);
    EXPECT_FALSE(ERecorderManager::Instance()->Contains(camera->GetUuid()));
}

TEST_F(EventActions, TheSeventeenthRecordingIsRefusedWithABox)
{
    // Fills all 16 places, so the camera would be the seventeenth.
    fillRecordings(Ovviewer::kMaxEmergencyRecords);
    // startEmergencyRecord is static and raises its error on the shared instance, so the spy has
    // to listen there and not on a window made by the case.
    Ovviewer *window = Ovviewer::instance();
    window->setSkin(realskin::skin());
    QSignalSpy errors(window, &Ovviewer::signalERecordError);
    EXPECT_FALSE(Ovviewer::startEmergencyRecord(camera, true));
    EXPECT_FALSE(ERecorderManager::Instance()->Contains(camera->GetUuid()));
    ASSERT_EQ(errors.size(), 1);
    // Code 4 stands for the reached limit; the same code is passed to the slot below to get the
    // box.
    EXPECT_EQ(errors[0].value(0).toInt(), 4);
    EXPECT_EQ(errors[0].value(1).toString(), camera->GetUuid());
    // Without reporting nothing is raised.
    EXPECT_FALSE(Ovviewer::startEmergencyRecord(camera, false));
    EXPECT_EQ(errors.size(), 1);

    QStringList shown;
    {
        // The box runs its own event loop inside the slot. Without the watcher, created
        // beforehand, nothing would close it and the case would hang.
        shelltest::ModalWatcher watcher([&](QWidget *modal) {
            if (auto *box = qobject_cast<QColorMessageBox *>(modal))
                shown << box->message();
            QTimer::singleShot(0, modal, &QWidget::close);
        });
        window->slotERecordError(4, camera->GetUuid(), QString());
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("Emergency record is supported up to 16 channels.")});

    // One fewer running: the next one starts.
    ERecorderManager::Instance()->Remove(fakeKeys.takeLast());
    EXPECT_TRUE(Ovviewer::startEmergencyRecord(camera, true));
    EXPECT_EQ(errors.size(), 1);
    shelltest::releaseWindow();
}

TEST_F(EventActions, AQuickViewOpensOnceForAConnectedVideoDevice)
{
    Ovviewer *window = Ovviewer::instance();
    window->setSkin(realskin::skin());
    // Type 9 has no video channel: no quick view, whatever its session.
    TySpDeviceInfo audioOnly = AddCamera();
    audioOnly->SetDeviceType(9);
    // Given the camera's working session, so that only the device type can be the reason for the
    // refusal. The next device is the reverse: its index leads to no session.
    audioOnly->SetManageID(manageId);
    window->slotShowEventPopupWindow(audioOnly, 0, 5);
    EXPECT_EQ(window->quickView(), nullptr);
    TySpDeviceInfo unconnected = AddCamera();
    unconnected->SetManageID(999);
    window->slotShowEventPopupWindow(unconnected, 0, 5);
    EXPECT_EQ(window->quickView(), nullptr);

    window->slotShowEventPopupWindow(camera, 0, 5);
    // Becomes null when the dialog is deleted, which the wait at the end relies on.
    QPointer<QuickViewDlg> view = window->quickView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isCloseTimerActive());
    // The last argument is in seconds and the countdown in milliseconds: 5 gives 5000.
    EXPECT_EQ(view->closeCountdown(), 5000);
    EXPECT_TRUE(view->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // A second event while it is open is ignored.
    window->slotShowEventPopupWindow(camera, 0, 9);
    EXPECT_EQ(window->quickView(), view.data());
    EXPECT_EQ(view->closeCountdown(), 5000);

    view->closeWindow();
    // The window forgets the view at once, but the dialog is deleted later from the event loop, so
    // the check below keeps events running until it is gone.
    EXPECT_EQ(window->quickView(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 5000);
    shelltest::releaseWindow();
}

TEST_F(EventActions, ClosingTheSetupSessionClosesTheQuickViewBeforeItApplies)
{
    struct NoContainer : OvContainer {
        quint16 containerCallback(int, int, void *, qintptr) override { return 0; }
    } container;
    Ovviewer *window = Ovviewer::instance();
    window->setSkin(realskin::skin());
    // Thirty seconds keeps the view's own timer out of the case, so that it is the panel that
    // closes it.
    window->slotShowEventPopupWindow(camera, 0, 30);
    QPointer<QuickViewDlg> view = window->quickView();
    ASSERT_TRUE(view);
    {
        // The panel ends with this block, before the window is checked, while the container
        // declared outside outlives it.
        ORVALITEV2::MainPanel panel(0, nullptr, &container, false);
        panel.slotSetupDlgClose();
    }
    EXPECT_EQ(window->quickView(), nullptr);
    // The flag must be down again once the slot has returned; the event below relies on it to get
    // a new view.
    EXPECT_FALSE(window->IsDoingSetupApply());
    QTRY_VERIFY_WITH_TIMEOUT(view.isNull(), 5000);
    // With it closed, the next event opens a new one.
    window->slotShowEventPopupWindow(camera, 0, 30);
    EXPECT_NE(window->quickView(), nullptr);
    shelltest::releaseWindow();
}

} // namespace
