/*
 * Builds the User tab by adding one register page, which the accessor finds again.
 */
#include "quserdlg.h"

#include "quserregisterdlg.h"

QUserDlg::QUserDlg(QWidget *parent, Qt::WindowFlags flags) : QSetupPageTab(parent, flags)
{
    addTabPage<QUserRegisterDlg>(QStringLiteral("Group"));
}

QUserRegisterDlg *QUserDlg::registerPage() const
{
    return firstPage<QUserRegisterDlg>();
}
