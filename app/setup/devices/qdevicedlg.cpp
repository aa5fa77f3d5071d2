#include "qdevicedlg.h"

#include "qdeviceregistergroupdlg.h"

QDeviceDlg::QDeviceDlg(QWidget *parent, Qt::WindowFlags flags) : QTabDialog(parent, flags)
{
    addSetupPage<QDeviceRegisterGroupDlg>(tr("Group"));
    if (m_strip)
        m_strip->slotClickedMenuButton(1);
}

QDeviceRegisterGroupDlg *QDeviceDlg::registerPage() const
{
    return qobject_cast<QDeviceRegisterGroupDlg *>(page(0));
}

int QDeviceDlg::setConfig(QGlobalConfig *config)
{
    return configurePages(config);
}

int QDeviceDlg::applyChanges(QGlobalConfig *config, int flag)
{
    return sumPageChanges(config, flag);
}

void QDeviceDlg::setActive(bool active)
{
    activatePages(active);
}

void QDeviceDlg::paintEvent(QPaintEvent *)
{
    paintTab();
}
