#include "qeventdlg.h"

#include "qeventregisterdlg.h"

QEventDlg::QEventDlg(QWidget *parent, Qt::WindowFlags flags) : QTabDialog(parent, flags)
{
    addSetupPage<QEventRegisterDlg>(QStringLiteral("Event"));
    if (m_strip)
        m_strip->slotClickedMenuButton(1);
}

QEventRegisterDlg *QEventDlg::registerPage() const
{
    return qobject_cast<QEventRegisterDlg *>(page(0));
}

int QEventDlg::setConfig(QGlobalConfig *config)
{
    return configurePages(config);
}

int QEventDlg::applyChanges(QGlobalConfig *config, int flag)
{
    return sumPageChanges(config, flag);
}

void QEventDlg::setActive(bool active)
{
    activatePages(active);
}

void QEventDlg::paintEvent(QPaintEvent *)
{
    paintTab();
}
