/*
 * Puts one event register page into the tab and returns it through firstPage().
 */
#include "qeventdlg.h"

#include "qeventregisterdlg.h"

QEventDlg::QEventDlg(QWidget *parent, Qt::WindowFlags flags) : QSetupPageTab(parent, flags)
{
    addTabPage<QEventRegisterDlg>(QStringLiteral("Event"));
}

QEventRegisterDlg *QEventDlg::registerPage() const
{
    return firstPage<QEventRegisterDlg>();
}
