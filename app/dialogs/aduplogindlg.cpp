#include "aduplogindlg.h"

#include <widgets/ivorabutton.h>
#include <widgets/ivoralineedit.h>

namespace UI {

ADUPLogInDlg::ADUPLogInDlg(QWidget *parent, QString loginId, QString password)
    : QBaseDialog(parent)
{
    assemble();
    connect(m_loginIdEdit, &QLineEdit::returnPressed, m_okButton, &QAbstractButton::click);
    connect(m_passwordEdit, &QLineEdit::returnPressed, m_okButton, &QAbstractButton::click);
    setLoginID(loginId);
    setLoginPassword(password);
    // Callers keep it on the stack and read the texts after exec().
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void ADUPLogInDlg::initTitle()
{
    buildStandardTitle(tr("ADUP Login"));
}

void ADUPLogInDlg::initBody()
{
    buildLoginForm();
}

void ADUPLogInDlg::initButtons()
{
    buildStandardButtons();
}

void ADUPLogInDlg::showEvent(QShowEvent *event)
{
    focusLoginIdOnShow();
    QBaseDialog::showEvent(event);
}

void ADUPLogInDlg::slotClickedBtnClose()
{
    done(0);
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

void ADUPLogInDlg::slotClickedBtnCancel()
{
    done(0);
}

} // namespace UI
