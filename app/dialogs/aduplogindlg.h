// "ADUP Login": the second login some devices ask for before their
// recordings can be searched. It only collects the two texts; exec() is 1
// when both were given and confirmed, 0 when closed or cancelled.
#pragma once

#include "basedialog.h"

namespace UI {

class ADUPLogInDlg : public QLoginFormDialog
{
    Q_OBJECT

public:
    ADUPLogInDlg(QWidget *parent, QString loginId, QString password);

    QString getLoginID() const { return m_acceptedLoginId; }
    QString getLoginPassword() const { return m_acceptedPassword; }

private slots:
    void slotClickedBtnOk() override;

private:
    QString m_acceptedLoginId;
    QString m_acceptedPassword;
};

} // namespace UI
