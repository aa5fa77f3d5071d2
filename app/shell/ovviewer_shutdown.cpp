// The one ordered shut-down, the exit question and the auto-save thread.
#include "ovviewer.h"

#include "mainpanel.h"
#include "titlebarex.h"

#include "quietdiscovery.h"
#include <common/singleton.h>
#include <config/favoritemanager.h>
#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <devsearch/devsearch.h>
#include <media/audiocapturesource.h>
#include <media/erecordermanager.h>
#include <media/exportexecuter.h>
#include <session/deviceeventmanager.h>
#include <session/devicestatusmanager.h>
#include <session/livedecodepool.h>
#include <session/pdimanageregistry.h>
#include <session/reconnectmanager.h>
#include <skin/skinentry.h>
#include <trees/filedownloader.h>
#include <trees/vkdevicetreeview.h>
#include <widgets/colormessagebox.h>
#include <widgets/loaddingdlg.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>
#include <widgets/widgetfactory.h>

#include <setup/discovery/easyinstall.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QPropertyAnimation>
#include <QThread>
#include <shell/shelllog.h>

namespace {
enum SystemCode { SystemClose = 1 };
// The auto-save thread sleeps in steps of this length, which bounds how long the join at shut-down
// waits for it to see the stop flag.
constexpr int kAutoSaveStepMs = 10;
constexpr int kAutoSaveIdleMs = 10000;
} // namespace

// A handler set in m_exitQuestion answers in place of the message box.
int Ovviewer::confirmExit()
{
    if (m_exitQuestion)
        return m_exitQuestion();
    return QColorMessageBox::ask(QColorMessageBox::KindWarning,
                                 tr("Are you sure you want to exit the program?"),
                                 QColorMessageBox::YesNo, this, skin(), true);
}

void Ovviewer::closeWindow()
{
    // Only a confirmed answer exits; a dismissed box keeps the program.
    if (confirmExit() == kExitConfirmed)
        closeWindowEx();
}

// Turns a close event for this window into the ordered shut-down, without a question, and then
// swallows it. The program ends through quit(), not through the event being accepted.
bool Ovviewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::Close) {
        closeWindowEx();
        event->ignore();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Takes the program down in dependency order: searches and timers first, then event sources and
// sessions, then panels, the log and the skin. The flag makes it run once; the close() near the
// end comes back here through the filter and returns at once.
void Ovviewer::closeWindowEx()
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;

    // The quiet-run thread posts to the engine: it goes first.
    if (m_quietDiscovery)
        m_quietDiscovery->stop();
    if (m_easyInstall) {
        m_easyInstall->stopEasyInstall();
        // A moved device's address check calls into the engine.
        UI::VkDeviceTreeView::waitForAddressChecks(QEasyInstall::kCheckBoundMs * 2);
        // The shared pointer is cleared before the object is deleted, so nobody can fetch it
        // afterwards.
        setEasyInstall(nullptr);
        delete m_easyInstall;
        m_easyInstall = nullptr;
    }
    DevSearchsingleton<DevSearch>::ReleaseInstance();

    QLoaddingDlg *wait = createLoadingDialog(tr("Please wait."), this);
    if (wait)
        wait->show();
    pump();
    hide();
    for (ORVALITEV2::MainPanel *panel : getMainPanels()) {
        pump();
        panel->hide();
    }

    // The flag must be set before the join or the loop would not end. Joining from the GUI thread
    // cannot deadlock, since the thread only posts its ticks; one still in the queue finds
    // m_shuttingDown set and returns.
    m_autoSaveStop.store(true);
    if (m_autoSaveThread.joinable())
        m_autoSaveThread.join();

    // Needs the main panels alive and listed, so it comes before the swap and the deletes below.
    saveRestoreFavorite();
    pump();

    QDeviceEventManager *events = QDeviceEventManager::instance();
    QDeviceStatusManager *status = QDeviceStatusManager::instance();
    disconnectEventManager();
    pump();
    status->Stop(true);
    events->Stop(true);
    // The shell is taken away only after both managers have been told to stop.
    events->SetShell(nullptr);
    status->SetShell(nullptr);
    pump();
    PDICOMMON::singleton<CExportExecuter>::getInstance()->Stop();
    pump();
    if (m_fileDownloader) {
        m_fileDownloader->stop();
        delete m_fileDownloader;
        m_fileDownloader = nullptr;
    }
    pump();
    releaseQuickView();
    pump();

    // Reconnecting is switched off before the sessions are dropped, otherwise the disconnects
    // below could be answered with new connections.
    QReconnectManager::Instance()->SetEnabled(false);
    QReconnectManager::Instance()->Clear();
    pump();
    CPDIManageRegistry::Instance()->DisconnectAll();
    pump();
    qCDebug(lcShell).noquote() << "ERecorderManager::Release() Start\n";
    ERecorderManager::Instance()->ReleaseAll();
    qCDebug(lcShell).noquote() << "ERecorderManager::Release() End\n";
    pump();

    SetLiveDecodePool(nullptr);
    SetAudioCaptureFactory(nullptr);
    m_workerPool.Stop();
    pump();

    QList<ORVALITEV2::MainPanel *> panels;
    {
        // The list is emptied under the lock and the panels are deleted outside it. Anything that
        // asks for the panels meanwhile finds none, not a half-deleted one.
        QMutexLocker locker(&m_panelMutex);
        panels.swap(m_mainPanels);
    }
    for (ORVALITEV2::MainPanel *panel : panels) {
        pump();
        delete panel;
    }
    pump();
    setMenuWidget(nullptr);  // deletes the title bar
    // The title bar is gone with the line above; slotScreenLockChange and confirmUnlock test this
    // pointer before using it.
    m_titleBar = nullptr;
    delete m_fadeAnimation;
    m_fadeAnimation = nullptr;
    pump();

    QGlobalConfig *hub = QGlobalConfig::instance();
    Database::QActiveLogDatabase *log = hub->getActiveLogDatabase();
    if (log) {
        // The closing entry goes in before the log stops, and the wait for it has a limit, so a
        // stuck write delays the exit but does not prevent it.
        log->addSystemLog(SystemClose, QString());
        if (!log->waitForFlush(kLogFlushTimeoutMs))
            qCWarning(lcShell) << "Activity log not written within" << kLogFlushTimeoutMs << "ms";
        log->stop();
    }
    pump();

    delete wait;

    // The skin goes last: the wait dialog painted with it up to here. It is
    // unloaded with the last window's hold; a skin the window was only given
    // stays its giver's.
    if (GUI_SKIN::CSkinEntry *entry = skin()) {
        setSkin(nullptr);
        const bool held = m_holdsSkin;
        m_holdsSkin = false;
        if (held && releaseSkin()) {
            // The shared skin pointers are cleared only if they still name this skin; one set by
            // someone else is left alone.
            if (hub->getSkin() == entry)
                hub->setSkin(nullptr);
            if (UI::currentSkin() == entry)
                UI::setCurrentSkin(nullptr);
        }
    }

    close();
    // The close above is refused by the filter; the loop must end all the same.
    QCoreApplication::quit();
}

// Describes the present panels as one favorite and stores its XML under a fixed name, replacing
// the last one. Without a logged-in user, a main window or a favorite manager, nothing is written
// and the earlier entry stays.
void Ovviewer::saveRestoreFavorite()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    const TySpUserInfo user = hub->loginUser();
    if (!user || !hasInstance())
        return;
    FAVORITE_STRUCT favorite;
    QFavoriteManager *manager = hub->getFavoriteManager();
    if (!manager)
        return;
    for (ORVALITEV2::MainPanel *panel : instance()->getMainPanels())
        favorite.panels << manager->makeFavoriteTab(*panel);
    favorite.login_id = user->id;
    favorite.login_password = user->password;
    favorite.favorite_name = QStringLiteral("RESTORE_FAVORITE");
    favorite.type = QStringLiteral("All");
    // Comes last because the XML is made from the fields filled in above.
    favorite.favorite_xml = manager->toSessionFavoriteXml(favorite);
    hub->setInformation(QStringLiteral("RESTORE_FAVORITE"), favorite.favorite_xml);
}

// One auto-save step on the GUI thread. It saves if the preference is on and a user is logged in,
// and sets how long the thread waits before the next step.
void Ovviewer::autoSaveTick()
{
    if (m_shuttingDown)
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    const PREFERENCE_STRUCT &preference = hub->m_preference;
    if (preference.auto_restore_enable && hub->isLoggedIn()) {
        saveRestoreFavorite();
        // Values below 1 count as 5 minutes: 0 gives 5 * 60000 = 300000 ms, while 10 gives 600000
        // ms.
        const int minutes = preference.auto_restore_min < 1 ? 5 : preference.auto_restore_min;
        m_autoSaveWaitMs.store(minutes * 60000);
    } else {
        // With nothing to save, the preference is looked at again after 10 seconds, so switching
        // it on takes effect without a restart.
        m_autoSaveWaitMs.store(kAutoSaveIdleMs);
    }
}

void Ovviewer::autoSaveLoop()
{
    // The widgets and the hub's preferences belong to the GUI thread: each
    // step is posted there and never waited for. The thread only keeps time
    // and watches its stop flag.
    while (!m_autoSaveStop.load()) {
        QMetaObject::invokeMethod(this, [this] { autoSaveTick(); }, Qt::QueuedConnection);
        // The step just posted may not have run yet, so this can be the wait an earlier step left;
        // a new value then counts from the next round.
        const int waitMs = m_autoSaveWaitMs.load();
        for (int slept = 0; slept < waitMs && !m_autoSaveStop.load(); slept += kAutoSaveStepMs)
            QThread::msleep(kAutoSaveStepMs);
    }
}
