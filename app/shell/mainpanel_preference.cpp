// The main panel's preference dialog and the gate of the configuration
// dialogs.
#include "mainpanel.h"

#include "ovviewer.h"
#include "preferencedialog.h"

#include <config/globalconfig.h>
#include <database/activelogdatabase.h>
#include <setup/discovery/easyinstall.h>

namespace ORVALITEV2 {

namespace {
// Decides who may open the configuration dialogs and runs the preference dialog. slotPreference()
// passes the mayConfigure() gate, stops a running discovery, and blocks in the dialog's own event
// loop; closeConfigurationDialogs() can end that loop from outside through m_preferenceDialog.
constexpr int kAdministratorLevel = 0;
constexpr int kSystemLevel = 999;

void stopSmartDiscovery()
{
    if (!Ovviewer::hasInstance())
        return;
    QEasyInstallEx *discovery = Ovviewer::instance()->easyInstall();
    if (discovery && discovery->isRunning())
        discovery->stopEasyInstall();
}
} // namespace

// Needs a login, an unlocked program and permission level 0 or 999; a user of level 1, for
// instance, is refused.
bool MainPanel::mayConfigure()
{
    QGlobalConfig *hub = QGlobalConfig::instance();
    if (!hub->isLoggedIn() || hub->isScreenLocked())
        return false;
    const TySpUserInfo user = hub->loginUser();
    return user && (user->permission_level == kAdministratorLevel || user->permission_level == kSystemLevel);
}

QDialog *MainPanel::preferenceDialog() const
{
    return m_preferenceDialog.data();
}

void MainPanel::slotPreference()
{
    if (!mayConfigure() || m_preferenceDialog)
        return;
    stopSmartDiscovery();
    auto *dialog = new UI::QPreferenceDialog(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_preferenceDialog = dialog;
    dialog->setFocus(Qt::OtherFocusReason);
    // The panel may be destroyed while exec() runs its event loop. The guarded pointer shows this,
    // so the method can stop before the remaining work.
    QPointer<MainPanel> self(this);
    dialog->exec();
    delete dialog;
    if (!self)
        return;
    QGlobalConfig *hub = QGlobalConfig::instance();
    Database::QActiveLogDatabase *log = hub->getActiveLogDatabase();
    if (!log)
        log = Database::QActiveLogDatabase::instance();
    // The log takes over the storage period at once, without a restart.
    log->setStoragePeriod(hub->m_preference.log_storage_period);
}

void MainPanel::closeConfigurationDialogs()
{
    // Closing ends its exec(); slotPreference then deletes it unapplied.
    if (m_preferenceDialog)
        m_preferenceDialog->close();
    closeSetupUnapplied();
}

} // namespace ORVALITEV2
