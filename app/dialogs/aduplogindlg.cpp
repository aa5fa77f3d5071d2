#include "aduplogindlg.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>

namespace UI {

ADUPLogInDlg::ADUPLogInDlg(QWidget *parent, QString loginId, QString password)
    : QLoginFormDialog(parent, tr("ADUP Login"), Dismissal::Reject)
{
    setLoginID(loginId);
    setLoginPassword(password);
    // Callers keep it on the stack and read the texts after exec().
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void ADUPLogInDlg::slotClickedBtnOk()
{
    m_acceptedLoginId = m_loginIdEdit->text();
    m_acceptedPassword = m_passwordEdit->text();
    if (!m_acceptedLoginId.isEmpty() && !m_acceptedPassword.isEmpty())
        done(1);
    else
        setNoticeText(tr("Please Insert another user ID or Password."));
}

} // namespace UI
