#include "quserdlg.h"

#include "quserregisterdlg.h"

QUserDlg::QUserDlg(QWidget *parent, Qt::WindowFlags flags) : QTabDialog(parent, flags)
{
    addSetupPage<QUserRegisterDlg>(QStringLiteral("Group"));
    if (m_strip)
        m_strip->slotClickedMenuButton(1);
}

QUserRegisterDlg *QUserDlg::registerPage() const
{
    return qobject_cast<QUserRegisterDlg *>(page(0));
}

int QUserDlg::setConfig(QGlobalConfig *config)
{
    return configurePages(config);
}

int QUserDlg::applyChanges(QGlobalConfig *config, int flag)
{
    return sumPageChanges(config, flag);
}

void QUserDlg::setActive(bool active)
{
    activatePages(active);
}

void QUserDlg::paintEvent(QPaintEvent *)
{
    paintTab();
}
