/*
 * Links the device search to the search dialog. makeDiscoveryDialog makes this page the search's
 * callback, tells the dialog which MACs are already registered and connects the signal that
 * OnDeviceInfo emits for each report. The destructor takes the callback off again.
 */
#include "qdeviceregistergroupdlg.h"

#include "qdiscoverydlg.h"

#include <widgets/panelseams.h>

#include <QPointer>

QDeviceRegisterGroupDlg::QDeviceRegisterGroupDlg(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags)
{
    // A queued connection can carry only types known to Qt's meta-object system, so this comes
    // before any signalDiscovery connection.
    DevSearch::RegisterMetaTypes();
}

QDeviceRegisterGroupDlg::~QDeviceRegisterGroupDlg()
{
    // No report may reach a page that is gone.
    if (m_devSearch)
        m_devSearch->SetDeviceCallback(nullptr);
}

DevSearch *QDeviceRegisterGroupDlg::devSearch() const
{
    return m_devSearch;
}

QStringList QDeviceRegisterGroupDlg::registeredMacs() const
{
    QStringList macs;
    for (const TySpDeviceInfo &device : m_devices)
        if (device && !device->GetMacAddress().isEmpty())
            macs << device->GetMacAddress();
    return macs;
}

QStringList QDeviceRegisterGroupDlg::getDeviceAddressList() const
{
    QStringList addresses;
    for (const TySpDeviceInfo &device : m_devices) {
        if (!device)
            continue;
        // Goes one level deep and keeps duplicates: a device with two channels adds three
        // addresses.
        addresses << device->GetAddress();
        for (const TySpDeviceInfo &child : device->GetChildren())
            if (child)
                addresses << child->GetAddress();
    }
    return addresses;
}

QDiscoveryDlg *QDeviceRegisterGroupDlg::makeDiscoveryDialog()
{
    // Fetched only when needed, so an object handed over through setDevSearch beforehand is the
    // one used.
    if (!m_devSearch)
        m_devSearch = DevSearchsingleton<DevSearch>::getInstance();
    m_devSearch->SetDeviceCallback(this);
    auto *dialog = new QDiscoveryDlg(this);
    dialog->setOwnerDialog(this);
    const QStringList macs = registeredMacs();
    if (!macs.isEmpty())
        dialog->setRegisteredMacs(macs);
    dialog->setDevSearch(m_devSearch);
    // Each call connects a new dialog; Qt drops the connection when that dialog is destroyed, so
    // reopening does not pile up receivers.
    connect(this, &QDeviceRegisterGroupDlg::signalDiscovery, dialog, &QDiscoveryDlg::slotDiscovery,
            Qt::QueuedConnection);
    return dialog;
}

void QDeviceRegisterGroupDlg::openDiscoveryDialog()
{
    // The QPointer turns null if the dialog deletes itself during the modal run, which makes the
    // delete below do nothing instead of deleting twice.
    QPointer<QDiscoveryDlg> dialog = makeDiscoveryDialog();
    ORVALITEV2::seams::runModal(dialog);
    // Deleted on close; one that was not closed goes now.
    delete dialog.data();
}

void QDeviceRegisterGroupDlg::OnNotify(quint32, quint32) {}

void QDeviceRegisterGroupDlg::OnDeviceInfo(const DEVICE_INFO_T *info)
{
    if (info)
        emit signalDiscovery(*info);
}
