// Asks once for the login to use with devices found by the ONVIF search,
// before the search dialog sends them requests. The caller runs it modally
// and reads loginId() and password(); Cancel and the title bar's close
// leave the initial "admin" and the default device password.
#pragma once

#include <setup/framework/setupdialogframe.h>

class QColorLineEdit;
class QLabel;

namespace UI {
class QTextColorButton;
}

class QLoginQuestionDlg : public SetupDialogFrame
{
    Q_OBJECT

public:
    explicit QLoginQuestionDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~QLoginQuestionDlg() override;

    QString loginId() const { return m_loginId; }
    QString password() const { return m_password; }

    QColorLineEdit *loginEdit() const { return m_loginEdit; }
    QColorLineEdit *passwordEdit() const { return m_passwordEdit; }
    QLabel *messageLabel() const { return m_messageLabel; }
    UI::QTextColorButton *okButton() const { return m_okButton; }
    UI::QTextColorButton *cancelButton() const { return m_cancelButton; }

public slots:
    void slotOkClicked();

private:
    bool buildWidgets();

    QString m_loginId;
    QString m_password;
    QLabel *m_loginCaption = nullptr;
    QLabel *m_passwordCaption = nullptr;
    QColorLineEdit *m_loginEdit = nullptr;
    QColorLineEdit *m_passwordEdit = nullptr;
    QLabel *m_messageLabel = nullptr;
    UI::QTextColorButton *m_okButton = nullptr;
    UI::QTextColorButton *m_cancelButton = nullptr;
};
