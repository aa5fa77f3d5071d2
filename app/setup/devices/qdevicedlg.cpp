/*
 * Sets up a tab page with the device registration page as its one tab and hands that page out by
 * type.
 */
#include "qdevicedlg.h"

#include "qdeviceregistergroupdlg.h"

QDeviceDlg::QDeviceDlg(QWidget *parent, Qt::WindowFlags flags) : QSetupPageTab(parent, flags)
{
    addTabPage<QDeviceRegisterGroupDlg>(tr("Group"));
}

QDeviceRegisterGroupDlg *QDeviceDlg::registerPage() const
{
    return firstPage<QDeviceRegisterGroupDlg>();
}
