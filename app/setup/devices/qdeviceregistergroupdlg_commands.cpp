// The maintenance commands of the Devices page: check, restart, reset,
// factory default, the device's web page and the firmware upgrade. Passes
// block request by request under a modal wait dialog and let the event loop
// turn once per device.
#include "qdeviceregistergroupdlg.h"

#include "devicespagelog.h"
#include "qfwupgradedlg.h"
#include "upgradeinfot.h"

#include <common/httprequest.h>
#include <config/globalconfig.h>
#include <devices/devicewebpage.h>
#include <session/pdimanage.h>
#include <setup/framework/setupcontext.h>
#include <setup/registration/deviceprobe.h>
#include <setup/trees/qsetupdevicetreeview.h>
#include <widgets/colormessagebox.h>
#include <widgets/loaddingdlg.h>
#include <widgets/ovcontainer.h>
#include <widgets/panelseams.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QThread>

namespace {

// Upper limits in milliseconds for one HTTP request. A restart gets 10 s, reset and factory
// default share the 3 s limit, and the config fetch gets 5 s. A longer limit also delays a cancel,
// because runPass tests for it only between devices.
constexpr int kRestartTimeoutMs = 10000;
constexpr int kResetTimeoutMs = 3000;
constexpr int kConfigTimeoutMs = 5000;
constexpr unsigned long kPassEndMs = 50;

// Takes the probe's web connection and sets the device's MAC address on top. Both the search
// object's commands and the CGI pages use this form; refreshDeviceConfig works with the plain web
// connection.
_CONNECTION_INFO_T commandConnection(const DEVICE_INFO &d)
{
    _CONNECTION_INFO_T c = deviceprobe::webConnection(d);
    c.macAddress = d.GetMacAddress();
    return c;
}

// The types whose maintenance goes through their own CGI pages.
bool isCgiCommandType(int type)
{
    return DEVICE_INFO::IsZelkorCameraType(type);
}

} // namespace

// The result of getDevice is passed on untested, so callers have to skip null entries. Without a
// tree the list is empty, the same as when nothing is chosen.
QList<TySpDeviceInfo> QDeviceRegisterGroupDlg::selectedDevices() const
{
    QList<TySpDeviceInfo> devices;
    if (!m_deviceTree)
        return devices;
    // Records, not rows: a row refresh re-sorts the view while a pass runs.
    for (const QModelIndex &row : m_deviceTree->getCheckedDevices(false, true))
        devices << m_deviceTree->getDevice(row);
    return devices;
}

void QDeviceRegisterGroupDlg::checkDevices()
{
    runPass(kCheck);
}

void QDeviceRegisterGroupDlg::restartDevices()
{
    runPass(kRestart);
}

void QDeviceRegisterGroupDlg::resetDevices()
{
    runPass(kReset);
}

void QDeviceRegisterGroupDlg::defaultDevices()
{
    runPass(kDefault);
}

// Takes the devices once, then hands them to runCommand from the last to the first while the wait
// dialog shows the progress. The return value of runCommand steers the loop: it raises the
// counter, leaves it alone or ends the pass.
void QDeviceRegisterGroupDlg::runPass(Command command)
{
    if (!m_deviceTree)
        return;
    // runCommand calls the search object directly for restart, reset and default, so these need
    // one. A check only hands the pointer on to the probe.
    if (command != kCheck && !m_devSearch)
        return;
    const QList<TySpDeviceInfo> devices = selectedDevices();
    const int n = devices.size();
    // An empty reset or default ends here without a dialog. An empty check or restart goes on,
    // opens the dialog with "0 / 0" and closes it again.
    if (n == 0 && (command == kReset || command == kDefault))
        return;
    // The wait notice of each command, in the order of Command.
    static const char *const kPassTexts[] = {
        QT_TR_NOOP("Check device(s) %1 / %2"), QT_TR_NOOP("Restart device(s) %1 / %2"),
        QT_TR_NOOP("Reset device(s) %1 / %2"), QT_TR_NOOP("Default device(s) %1 / %2")};
    // The translated text keeps its %1 and %2 and is filled anew for each step: with three devices
    // a check starts as "Check device(s) 0 / 3" and goes on to "1 / 3".
    const QString text = tr(kPassTexts[command]);
    if (!m_loadingDialog) {
        OvContainer *owner = m_context ? m_context->owner : nullptr;
        m_loadingDialog = new QLoaddingDlg(text.arg(0).arg(n), nullptr, owner);
        m_loadingDialog->setModal(true);
        m_loadingDialog->show();
        m_loadingDialog->setCloseButtonHidden(false);
        connect(m_loadingDialog.data(), &QLoaddingDlg::signalExitLoading, this,
                &QDeviceRegisterGroupDlg::slotExitLoadDialog);
    }
    int done = 0;
    for (int i = n - 1; i >= 0; --i) {
        // This turn of the event loop lets a click on the dialog reach slotExitLoadDialog, so the
        // flag is tested right after it. A cancel therefore takes effect before the next device
        // and does not cut short a running request.
        QCoreApplication::processEvents();
        if (m_cancel)
            break;
        const TySpDeviceInfo &device = devices.at(i);
        if (!device)
            continue;
        const int counted = runCommand(command, device);
        if (counted < 0)
            break;
        // The dialog can be deleted while events run; the QPointer is then null and the pass goes
        // on without progress text. Only counted devices raise the number, so restarting two
        // system-command devices and one ONVIF device ends at "2 / 3".
        if (counted > 0 && m_loadingDialog) {
            ++done;
            m_loadingDialog->setText(text.arg(done).arg(n));
        }
    }
    if (m_loadingDialog) {
        if (command != kCheck)
            QThread::msleep(kPassEndMs);
        m_cancel = false;
        m_loadingDialog->slotClickedButton();
        // Deleting the dialog empties the QPointer, which makes the next pass build a new one with
        // its own text.
        delete m_loadingDialog.data();
    }
    // Cleared once more after the dialog has closed: a flag left set here would end the next pass
    // before its first device.
    m_cancel = false;
}

// Picks one of three routes: the connection check, a request through the search object, or a GET
// on the device's own CGI page. For the last two the device type decides, and ONVIF and
// system-command types are tested first.
int QDeviceRegisterGroupDlg::runCommand(Command command, const TySpDeviceInfo &device)
{
    if (command == kCheck) {
        // A code other than 0 goes to the row at once. On 0 the config text is fetched too, and
        // slotDeviceModify then updates the record. The device counts as done either way, so a
        // failed check does not stop the pass.
        const int code = checkDeviceConnection(device);
        if (code != 0)
            setDeviceStatus(device, code);
        else
            refreshDeviceConfig(device);
        return 1;
    }
    const int type = device->GetDeviceType();
    const _CONNECTION_INFO_T connection = commandConnection(*device);
    const bool onvif = DEVICE_INFO::IsOnvifType(type);
    if (onvif || DEVICE_INFO::IsSystemCommandType(type)) {
        const quint16 channel = onvif ? 1 : 0;
        switch (command) {
        case kRestart:
            m_devSearch->RequestReboot(connection, channel);
            break;
        case kReset:
            m_devSearch->RequestReset(connection, channel);
            break;
        default:
            m_devSearch->RequestFactoryDefault(connection, channel);
            break;
        }
        // The outcome of the request is not looked at; the type alone decides whether the device
        // counts.
        return onvif ? 0 : 1;
    }
    // A type that fits no route ends the whole pass, so the devices still waiting in the list are
    // not reached.
    if (!isCgiCommandType(type))
        return -1;
    QString path;
    int timeoutMs = kResetTimeoutMs;
    switch (command) {
    case kRestart:
        path = QStringLiteral("/system/restart.php");
        timeoutMs = kRestartTimeoutMs;
        break;
    case kReset:
        path = QStringLiteral("/system/reset.php");
        break;
    default:
        path = QStringLiteral("/system/default.php");
        break;
    }
    _CONNECTION_INFO_T c = connection;
    QHttpRequest request(nullptr, c.ssl ? QHttpRequest::OptionHttps : 0, nullptr, timeoutMs, 0);
    // The request is given the address of c. Being declared first, c is destroyed after the
    // request.
    request.SetReplyOptions(&c);
    const bool replied = request.Get(path);
    int status = 0;
    QString reason;
    // With neither a status code nor a reply the pass ends. An answer with another status, such as
    // 401, returns 0: the device is not counted, but the pass goes on to the next one.
    if (!request.GetStatusCode(status, reason) && !replied)
        return -1;
    return status == 200 ? 1 : 0;
}

int QDeviceRegisterGroupDlg::checkDeviceConnection(const TySpDeviceInfo &device)
{
    return deviceprobe::checkDeviceConnection(device, m_devSearch);
}

int QDeviceRegisterGroupDlg::checkOnvifDevice(const TySpDeviceInfo &device)
{
    return deviceprobe::checkOnvifDevice(device, m_devSearch);
}

// Probes a single device without the wait dialog. Unlike a check pass it writes the code to the
// row even when it is 0, and it does not fetch the config text.
void QDeviceRegisterGroupDlg::checkDevice(const TySpDeviceInfo &device)
{
    setDeviceStatus(device, checkDeviceConnection(device));
}

void QDeviceRegisterGroupDlg::slotCheckDevice(TySpDeviceInfo pDevInfo)
{
    checkDevice(pDevInfo);
}

// Only raises the flag; runPass sees it between two devices and closes the dialog itself.
void QDeviceRegisterGroupDlg::slotExitLoadDialog()
{
    m_cancel = true;
}

void QDeviceRegisterGroupDlg::refreshDeviceConfig(const TySpDeviceInfo &device)
{
    if (!device)
        return;
    // The new text goes into a copy, so the shared record stays as it is until slotDeviceModify
    // takes the change over. Each failure below simply returns and leaves the record with its old
    // text.
    TySpDeviceInfo copy(new DEVICE_INFO);
    copy->CopyFrom(*device);
    const int type = copy->GetDeviceType();
    if (DEVICE_INFO::IsChildType(type) || DEVICE_INFO::IsOnvifType(type))
        return;
    _CONNECTION_INFO_T c = deviceprobe::webConnection(*copy);
    QHttpRequest request(nullptr, c.ssl ? QHttpRequest::OptionHttps : 0, nullptr, kConfigTimeoutMs, 0);
    request.SetReplyOptions(&c);
    if (!request.Get(QStringLiteral("/config.txt")))
        return;
    int status = 0;
    QString reason;
    // Only a 200 reply counts, otherwise the body of an error page would be stored as the config
    // text.
    if (!request.GetStatusCode(status, reason) || status != 200)
        return;
    copy->SetConfigTxt(QString::fromUtf8(request.GetResponseData()));
    slotDeviceModify(copy, 0);
}

void QDeviceRegisterGroupDlg::openDeviceWebPage()
{
    for (const TySpDeviceInfo &d : selectedDevices()) {
        if (!d)
            continue;
        QString host = d->GetAddress();
        if (DEVICE_INFO::IsRecorderType(d->GetDeviceType()) && d->IsEnableDvrns()) {
            TySpDeviceInfo connect = d;
            // A device with a parent index is reached through its parent's address and login,
            // looked up in the working copy. Without a config or a matching parent the pointer is
            // null, and the stored address is used unresolved.
            if (d->GetParentDeviceIndex() != 0)
                connect = m_config ? m_config->getDeviceInfo(d->GetParentUuid()) : TySpDeviceInfo();
            if (connect) {
                CPDIManage session(-1, d->GetDeviceType(), d->GetUuid(), int(d->GetPdiModelID()), m_config, false);
                session.Connect(connect->GetAddress(), connect->GetStreamPort(), connect->GetWebserverPort(),
                                connect->GetID(), connect->GetPassword(), -1, true);
                host = session.ResolveDdnsAddress();
            }
        }
        // A resolved or stored host may carry a port, never a path or a login.
        const QUrl url = deviceWebPageUrl(host, d->GetSetupPort());
        if (url.isValid() && !url.isEmpty())
            ORVALITEV2::seams::openUrl(url);
    }
}

// One firmware file goes to all chosen devices, so they must share one model name; two different
// names end with a message before a file is asked for.
void QDeviceRegisterGroupDlg::upgradeFirmware()
{
    const QList<TySpDeviceInfo> devices = selectedDevices();
    if (devices.isEmpty())
        return;
    QStringList models;
    for (const TySpDeviceInfo &d : devices) {
        if (!d)
            continue;
        if (!models.contains(d->GetModelName()))
            models << d->GetModelName();
        qCDebug(lcSetupDevices) << "ModelName : " << d->GetModelName() << "Model Type : " << d->GetModelType();
    }
    if (models.size() >= 2) {
        ORVALITEV2::seams::messageBox(this, QColorMessageBox::KindQuestion, QString(),
                                      tr("You can not update it at once some kind of model"),
                                      QColorMessageBox::Done);
        return;
    }
    // Reached with no model only when every chosen record was null.
    if (models.isEmpty())
        return;
    // Both %1 places take the same word, giving "img Files (*.img);;All Files (*)".
    const QString file = ORVALITEV2::seams::openFileName(
        this, tr("Open File"), QDir::currentPath(),
        QStringLiteral("%1 Files (*.%1);;All Files (*)").arg(QStringLiteral("img")));
    if (file.isEmpty())
        return;
    QList<UPGRADE_INFO_T> rows;
    for (const TySpDeviceInfo &d : devices) {
        if (!d)
            continue;
        UPGRADE_INFO_T row;
        row.address = d->GetAddress();
        row.zeroConfAddress = d->GetZeroConfAddress();
        row.name = d->GetDeviceName(true);
        row.guid = d->GetUuid();
        row.device = d;
        row.firmwareFile = file;
        rows << row;
    }
    if (!m_upgradeDialog)
        m_upgradeDialog = new QFwUpgradeDlg(nullptr);
    QList<UPGRADE_INFO_T *> pointers;
    // The addresses are taken after the last row is added, since a growing list may move its rows.
    // The rows belong to this function and have to outlast the modal run.
    for (UPGRADE_INFO_T &row : rows)
        pointers << &row;
    setWindowActive(false);
    m_upgradeDialog->start(pointers);
    ORVALITEV2::seams::runModal(m_upgradeDialog);
    setWindowActive(true);
    // A cancelled dialog is deleted, so the next upgrade gets a fresh one. Otherwise the same
    // dialog is kept and started again with new rows.
    if (m_upgradeDialog && m_upgradeDialog->isCancelled())
        delete m_upgradeDialog.data();
}
