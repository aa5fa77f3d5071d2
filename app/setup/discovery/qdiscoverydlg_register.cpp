// Registering the checked devices of the search with the default login.
#include "qdiscoverydlg.h"

#include "qdevicetblview.h"
#include "qloginquestiondlg.h"

#include <devsearch/qdeviceinfo.h>
#include <setup/framework/setupcontext.h>
#include <setup/registration/deviceprobe.h>
#include <setup/registration/devicerecord.h>
#include <setup/registration/qadddevicedlg.h>
#include <widgets/loaddingdlg.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>

#include <QCoreApplication>

#include <memory>

namespace {

constexpr int kFetchTimeoutMs = 3000;
// The library's devices of vendor 0 drive no more channels than this.
constexpr int kMaxVendorZeroChannels = 32;

} // namespace

// Keeps at most one loading dialog: while the pointer is set, another call returns at once and its
// text is dropped. closeLoadingDialog() is the counterpart and also resets m_cancel, even when no
// dialog was up.
void QDiscoveryDlg::showLoadingDialog(const QString &text)
{
    if (m_loadingDialog)
        return;
    m_loadingDialog = new QLoaddingDlg(text, nullptr, m_context->owner);
    m_loadingDialog->setModal(true);
    m_loadingDialog->setCloseButtonHidden(false);
    connect(m_loadingDialog.data(), &QLoaddingDlg::signalExitLoading, this, &QDiscoveryDlg::slotExitLoadDialog);
    m_loadingDialog->show();
}

void QDiscoveryDlg::closeLoadingDialog()
{
    if (m_loadingDialog) {
        m_loadingDialog->slotClickedButton();
        delete m_loadingDialog.data();
    }
    m_cancel = false;
}

// Each MAC address enters m_registeredMacs once, while the table is given the found device on
// every call so that its row can show the new state.
void QDiscoveryDlg::noteRegistered(const TySpDeviceInfo &record, const DEVICE_INFO_T &found)
{
    const QString mac = record->GetMacAddress();
    if (!m_registeredMacs.contains(mac))
        m_registeredMacs << mac;
    if (m_table)
        m_table->addDiscoveredDevice(found);
}

int QDiscoveryDlg::checkWebLogin(const TySpDeviceInfo &record)
{
    return deviceprobe::checkWebLogin(record, kWebLoginTimeoutMs);
}

// Works in two stages: every checked device is tried with one common login, then those that failed
// are offered together in QAddDeviceDlg. Devices that pass are noted and signalled one by one
// inside the loop, not collected until the end.
void QDiscoveryDlg::registerCheckedDevices()
{
    if (!m_devSearch || !m_table)
        return;
    const QModelIndexList rows = m_table->getCheckedRows();
    // Row indexes move when a row is refreshed; the records are taken first.
    QList<DEVICE_INFO_T> records;
    for (const QModelIndex &row : rows)
        records << m_table->getDeviceInfo(row);
    // Doubles as the stop switch: the loop tests it before each device and the follow-up dialog
    // tests it again, so clearing it while events are processed ends both.
    m_running = true;
    QString loginId = QStringLiteral("admin");
    QString password = DEVICE_INFO::DefaultPassword();
    QList<DEVICE_INFO_T> failed;
    QMap<QString, QString> known;
    bool started = false;

    for (DEVICE_INFO_T found : qAsConst(records)) {
        if (!m_running || !m_devSearch)
            break;
        // Only the low byte counts as the registered mark. Such devices are skipped before the
        // login question, so a selection of nothing else shows no dialog.
        if ((found.registered & 0xff) == 1)
            continue;
        // The login is asked for once, at the first device that needs it, and then serves the
        // whole batch.
        if (!started) {
            started = true;
            askLogin(found, &loginId, &password);
            showLoadingDialog(tr("Please wait."));
        }
        // Keeps the loading dialog responsive. Handlers run in here and may clear m_devSearch,
        // which is why the pointer is tested again before it is used.
        QCoreApplication::processEvents();
        if (!m_devSearch)
            break;

        // Built anew for each device, so a fallback made for one does not carry over to the next.
        deviceprobe::FoundLogin login(found, loginId, password);

        _RT_DEVICEINFO status = RT_DEVICEINFO_FAILED;
        std::unique_ptr<QDeviceInfo> info(
            m_devSearch->GetDeviceInfo(&login.used, found.channel, kFetchTimeoutMs, status));
        // Only a missing connection earns a second try with the fallback login; another failure
        // goes straight to the failed list. The status is reset first so that the old result
        // cannot be taken for the new one.
        if (!info && status == RT_DEVICEINFO_NO_CONNECTION) {
            login.fallBack();
            QCoreApplication::processEvents();
            if (!m_devSearch)
                break;
            status = RT_DEVICEINFO_FAILED;
            info.reset(m_devSearch->GetDeviceInfo(&login.used, found.channel, kFetchTimeoutMs, status));
        }
        if (status != RT_DEVICEINFO_OK || !info) {
            failed << found;
            continue;
        }
        if (info->getModelFullName().isEmpty())
            info->setModelFullName(DeviceInfoText(found.deviceName));
        // A vendor 0 device reporting 64 channels is cut to 32, one reporting 16 keeps 16, and
        // other vendors keep their own number.
        if (info->getMaxChannel() > kMaxVendorZeroChannels && int(info->getModelVendor()) == 0)
            info->setMaxChannel(kMaxVendorZeroChannels);
        const TySpDeviceInfo record = makeDeviceInfo(info.get(), m_modelListFolder);
        info.reset();
        if (!record) {
            failed << found;
            continue;
        }
        // The login must be in the record before the check, as checkWebLogin() is handed nothing
        // else.
        login.stamp(record);
        if (checkWebLogin(record) != 0) {
            // A record exists already, so its identifier is kept by MAC address and passed to
            // QAddDeviceDlg along with the failed device.
            known.insert(record->GetMacAddress(), record->GetUuid());
            failed << found;
            continue;
        }
        found.registered = 1;
        noteRegistered(record, found);
        QCoreApplication::processEvents();
        emit signalDeviceRegister(record, 0);
    }
    // Every way out of the loop, breaks included, comes through here, so the loading dialog is
    // gone before the next modal one opens.
    closeLoadingDialog();

    if (m_running && !failed.isEmpty()) {
        auto *dialog = new QAddDeviceDlg(nullptr, Qt::WindowFlags());
        dialog->setDevSearch(m_devSearch);
        dialog->setModelListFolder(m_modelListFolder);
        dialog->setKnownDevices(known);
        dialog->setDevices(failed);
        connect(dialog, &QAddDeviceDlg::signalDeviceRegister, this, &QDiscoveryDlg::slotDeviceRegister);
        // Guards against the dialog being destroyed during its modal run: the pointer is then null
        // and deleting it does nothing.
        QPointer<QAddDeviceDlg> guard(dialog);
        ORVALITEV2::seams::runModal(dialog);
        delete guard.data();
    }
    m_running = false;
}

// Receives devices registered through QAddDeviceDlg and treats them as the loop does its own,
// except that the dialog's result code is passed on instead of 0.
void QDiscoveryDlg::slotDeviceRegister(TySpDeviceInfo record, DEVICE_INFO_T found, int result)
{
    if (!record)
        return;
    noteRegistered(record, found);
    emit signalDeviceRegister(record, result);
}
