// A recording main window for the managers' tests, a user to log in with,
// a recorder with channel records, and the process's device event manager
// set to the test's hub and window for the length of a test. (The status
// manager of the process is left alone: its reconnect steps would run
// beside the tests'.)
#pragma once

#include "sessionfixture.h"

#include <session/deviceeventmanager.h>
#include <session/sessionshell.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <mutex>

// The text of a top-level element of a parameter document.
inline QString DocField(const QString &document, const QString &name)
{
    QDomDocument doc;
    if (!doc.setContent(document))
        return QStringLiteral("<not a document>");
    return doc.documentElement().firstChildElement(name).text();
}

// A copy that shares no data with the list another thread goes on changing.
template <class L>
L Detached(const L &list)
{
    L copy = list;
    copy.detach();
    return copy;
}

class RecordingPanel : public ISessionMainPanel
{
public:
    void emitDeviceRename(const TySpDeviceInfo &device) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        renames << (device ? device->GetUuid() : QStringLiteral("all"));
    }
    QStringList Renames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Detached(renames);
    }

private:
    std::mutex m_mutex;
    QStringList renames;
};

// Every call is recorded; the managers call it from their own threads.
class RecordingShell : public ISessionShell
{
public:
    QList<ISessionMainPanel *> getMainPanels() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Detached(panels);
    }
    bool IsDoingSetupApply() const override { return applyingSetup.load(); }
    bool startEmergencyRecord(const TySpDeviceInfo &device) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls << QStringLiteral("record ") + device->GetUuid();
        offGuiThread = offGuiThread || !OnGuiThread();
        return recordStarts;
    }
    void setEmergencyRecordStateAll(const QString &deviceKey, bool on) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls << QStringLiteral("mark %1 %2").arg(deviceKey).arg(on);
        offGuiThread = offGuiThread || !OnGuiThread();
    }
    void addEventListItem(const NOTIFY_DEVICE_EVENT &event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        listed << event;
    }

    void SetPanels(const QList<ISessionMainPanel *> &list)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        panels = list;
    }
    QList<NOTIFY_DEVICE_EVENT> Listed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Detached(listed);
    }
    QStringList Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Detached(calls);
    }
    // True once a recording call came on a thread other than the GUI thread.
    bool RecordCalledOffGuiThread() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return offGuiThread;
    }

    std::atomic<bool> applyingSetup{false};
    bool recordStarts = true;

private:
    mutable std::mutex m_mutex;
    QList<ISessionMainPanel *> panels;
    QList<NOTIFY_DEVICE_EVENT> listed;
    QStringList calls;
    bool offGuiThread = false;

    static bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
};

class ShellTest : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        TySpUserInfo user(new USER_STRUCT);
        user->id = QStringLiteral("operator");
        user->all_access = 1;
        ASSERT_TRUE(hub->addUser(user, false));
        QDeviceEventManager::instance()->SetConfig(hub.get());
        QDeviceEventManager::instance()->SetShell(&shell);
    }
    void TearDown() override
    {
        sessions.clear();
        // The managers let go of the hub and the window before they go.
        QDeviceEventManager::instance()->SetConfig(nullptr);
        QDeviceEventManager::instance()->SetShell(nullptr);
        SessionTest::TearDown();
    }

    // Logs the operator in without the hub's session steps.
    void LogIn() { ASSERT_TRUE(hub->setLoginUser(QStringLiteral("operator"), false)); }

    // A registered recorder (type 4) with channel records (type 5) on
    // channels 0 to count - 1; saveToDb stores the rows too.
    TySpDeviceInfo AddRecorder(int count, qint64 model = kModelTest, bool saveToDb = false)
    {
        TySpDeviceInfo recorder(new DEVICE_INFO);
        recorder->SetDeviceType(4);
        recorder->SetPdiModelID(model);
        recorder->SetAddress(QStringLiteral("127.0.0.1"));
        recorder->SetDeviceName(QStringLiteral("Recorder"));
        EXPECT_TRUE(hub->addDevice(recorder, saveToDb, false));
        for (int i = 0; i < count; ++i) {
            TySpDeviceInfo channel(new DEVICE_INFO);
            channel->SetDeviceType(5);
            channel->SetDeviceChannel(i);
            channel->SetPdiModelID(model);
            channel->SetAddress(QStringLiteral("127.0.0.1"));
            channel->SetDeviceName(QStringLiteral("Cam %1").arg(i + 1, 2, 10, QLatin1Char('0')));
            channel->SetParentUuid(recorder->GetUuid());
            channel->SetParentDeviceIndex(recorder->GetDeviceIndex());
            EXPECT_TRUE(hub->addDevice(channel, saveToDb, false));
            recorder->AddChild(channel);
        }
        return recorder;
    }

    // The queued events of the event manager handled by its thread: waits
    // until the window has listed count of them.
    bool WaitListed(int count, int ms = 5000)
    {
        return orvtest::waitUntil([&] { return shell.Listed().size() >= count; }, ms);
    }

    RecordingShell shell;
};
