// The setup session: the setup window edits a working copy of the
// configuration with a session registry of its own; closing it (or
// exporting the database from it) brings the live configuration in line.
#include "mainpanel.h"

#include "ovviewer.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <session/deviceeventmanager.h>
#include <session/devicestatusmanager.h>
#include <session/pdimanageregistry.h>
#include <setup/discovery/easyinstall.h>
#include <setup/devices/qdevicedlg.h>
#include <setup/devices/qdeviceregistergroupdlg.h>
#include <setup/ovsetupdlg.h>
#include <widgets/loaddingdlg.h>
#include <widgets/widgetfactory.h>

#include <QCoreApplication>
#include <QDebug>
#include <shell/shelllog.h>

namespace ORVALITEV2 {

namespace {
// Lets the setup window edit a copy of the configuration and carries the result over to the live
// one. slotSetupDlg() makes the copy and the window; slotSetupDlgClose() applies the changes,
// reloads the live configuration and drops the copy, while UpdateConfigDatabase() applies them in
// mid-session and keeps it. closeSetupUnapplied() discards everything. The copy's change flags
// decide whether and how to reload, and m_setupMutex guards the pointer to the copy.
enum SetupFlag { DevicesChanged = 0x1, UsersChanged = 0x2, EventsChanged = 0x4 };
enum SetupLogCode { SetupDeviceChanged = 3, SetupUserChanged = 4, SetupEventChanged = 5 };

Database::QActiveLogDatabase *activityLog()
{
    Database::QActiveLogDatabase *log = QGlobalConfig::instance()->getActiveLogDatabase();
    return log ? log : Database::QActiveLogDatabase::instance();
}

// Lets pending events such as the painting of the wait dialog through between long steps on the
// same thread.
void processEvents()
{
    QCoreApplication::processEvents();
}
} // namespace

QGlobalConfig *MainPanel::setupCopy() const
{
    QMutexLocker locker(&m_setupMutex);
    return m_setupCopy;
}

OvSetupDlg *MainPanel::setupDialog() const
{
    return m_setupDlg.data();
}

void MainPanel::slotSetupDlg()
{
    if (!mayConfigure())
        return;
    QLoaddingDlg *wait = createLoadingDialog(tr("Please wait."), this);
    wait->show();
    processEvents();
    if (Ovviewer::hasInstance()) {
        QEasyInstallEx *discovery = Ovviewer::instance()->easyInstall();
        if (discovery && discovery->isRunning())
            discovery->stopEasyInstall();
    }
    processEvents();
    if (m_container) {
        QGlobalConfig *live = QGlobalConfig::instance();
        {
            QMutexLocker locker(&m_setupMutex);
            // An existing copy is reused, so a repeated call does not lose edits made so far.
            if (!m_setupCopy) {
                m_setupCopy = new QGlobalConfig(this);
                // The copy gets its own registry, so sessions opened from the setup window stay
                // apart from the live ones.
                auto *registry = new CPDIManageRegistry;
                registry->SetConfig(m_setupCopy);
                m_setupCopy->setPDIManageRegistry(registry);
                m_setupCopy->setSkin(live->getSkin());
                m_setupCopy->setContainer(live->getContainer());
                m_setupCopy->initialize();
                // The user is looked up in the copy's own records.
                m_setupCopy->setLoginUser(live->getLoginUserId(), false);
                carryRunTimeCapabilities(live, m_setupCopy);
                // Connected last, so a signal raised while the copy initialises cannot reach
                // UpdateConfigDatabase(), which takes the same mutex.
                connect(m_setupCopy, &QGlobalConfig::signalUpdateConfigDatabase, this,
                        &MainPanel::UpdateConfigDatabase);
            }
        }
        processEvents();
        if (!m_setupDlg) {
            m_setupDlg = new OvSetupDlg(this, Qt::WindowFlags(), m_container, m_setupCopy);
            if (QDeviceRegisterGroupDlg *page = m_setupDlg->deviceTab() ? m_setupDlg->deviceTab()->registerPage() : nullptr)
                page->setLiveDevices(live);
            // Queued, because the slot deletes the dialog and must not do so while the dialog is
            // still emitting.
            connect(m_setupDlg.data(), &OvSetupDlg::signalClose, this, &MainPanel::slotSetupDlgClose,
                    Qt::QueuedConnection);
        }
        m_setupDlg->setModal(true);
        m_setupDlg->show();
        processEvents();
    }
    delete wait;
}

// Matches devices by index and carries over child types only. The inner loop does not stop at the
// first match, so every entry of the copy with that index is updated.
void MainPanel::carryRunTimeCapabilities(QGlobalConfig *live, QGlobalConfig *copy)
{
    // What the devices reported at run time; the database does not hold it.
    for (const TySpDeviceInfo &d : live->getDeviceList(false)) {
        if (!DEVICE_INFO::IsChildType(d->GetDeviceType()))
            continue;
        for (const TySpDeviceInfo &c : copy->getDeviceList(true)) {
            if (c->GetDeviceIndex() != d->GetDeviceIndex())
                continue;
            c->SetSupportFisheye(d->IsSupportFisheye());
            c->SetFisheyeLensModel(d->GetFisheyeLensModel());
            c->SetBuiltinPtz(d->IsBuiltinPtz());
            c->SetPtz(d->IsPtz());
            c->SetManualPtz(d->IsManualPtz());
        }
    }
}

void MainPanel::slotSetupDlgClose()
{
    QLoaddingDlg *wait = createLoadingDialog(tr("Please wait."), this);
    wait->show();
    Ovviewer *viewer = Ovviewer::hasInstance() ? Ovviewer::instance() : nullptr;
    if (viewer) {
        // Its view plays through a live session that the apply may replace.
        viewer->slotCloseQuickView();
        viewer->SetDoingSetupApply(true);
    }
    processEvents();
    // The window works on the copy, so it has to go before releaseSetupCopy() deletes that copy.
    delete m_setupDlg.data();
    processEvents();

    QGlobalConfig *live = QGlobalConfig::instance();
    int flags = 0;
    {
        QMutexLocker locker(&m_setupMutex);
        flags = m_setupCopy ? m_setupCopy->changeFlags() : 0;
    }
    // Without changes the live configuration is not reloaded. Flags of 0x5, devices and events,
    // give two log entries and reloadConfig(0); any set with 0x2 in it gives reloadConfig(1).
    if (flags != 0) {
        const QString user = live->getLoginUserId();
        {
            QMutexLocker locker(&m_setupMutex);
            // The mutex was released after the flags were read, so the pointer is checked again.
            if (m_setupCopy)
                applyConfigChanges(m_setupCopy);
        }
        if (flags & DevicesChanged)
            activityLog()->addUserLog(SetupDeviceChanged, user);
        if (flags & EventsChanged)
            activityLog()->addUserLog(SetupEventChanged, user);
        if (flags & UsersChanged)
            activityLog()->addUserLog(SetupUserChanged, user);
        if (flags & UsersChanged) {
            wait->hide();
            live->reloadConfig(1);
            wait->show();
        } else {
            live->reloadConfig(0);
        }
    }
    releaseSetupCopy();

    QDeviceEventManager *events = QDeviceEventManager::instance();
    for (const TySpDeviceInfo &d : live->getDeviceList(false)) {
        TySpDevStatus status;
        // Devices new to the event manager get a status entry; those it already knows keep theirs.
        if (!events->FindDeviceStatus(d->GetUuid(), status))
            events->AddDeviceStatus(d);
    }
    if (viewer)
        viewer->SetDoingSetupApply(false);
    // The reload listed the new and changed sessions while the apply held
    // the reconnect step back: they connect now.
    QDeviceStatusManager::instance()->RequestReconnect();
    emit live->SignalMapTreeUpdate();
    delete wait;
}

void MainPanel::UpdateConfigDatabase()
{
    QMutexLocker locker(&m_setupMutex);
    if (!m_setupCopy || m_setupCopy->changeFlags() == 0)
        return;
    // Read before the apply, so the choice of reload does not depend on what the apply does to the
    // flags.
    const int flags = m_setupCopy->changeFlags();
    applyConfigChanges(m_setupCopy);
    QGlobalConfig::instance()->reloadConfig((flags & UsersChanged) ? 1 : 0);
}

void MainPanel::releaseSetupCopy()
{
    QMutexLocker locker(&m_setupMutex);
    if (!m_setupCopy)
        return;
    CPDIManageRegistry *registry = m_setupCopy->getPDIManageRegistry();
    qCDebug(lcShell).noquote() << "DELETE PDIManager\n";
    delete registry;  // disconnects every session it holds
    // The registry is already deleted, so the copy must not hold its address when its own
    // destructor runs.
    m_setupCopy->setPDIManageRegistry(nullptr);
    delete m_setupCopy;
    m_setupCopy = nullptr;
}

void MainPanel::closeSetupUnapplied()
{
    if (m_setupDlg) {
        // With this connection in place, a signalClose raised by the close would queue
        // slotSetupDlgClose(), which applies the edits.
        disconnect(m_setupDlg.data(), &OvSetupDlg::signalClose, this,
                   &MainPanel::slotSetupDlgClose);
        m_setupDlg->close();
        delete m_setupDlg.data();
    }
    releaseSetupCopy();
}

} // namespace ORVALITEV2
