// The User tab of the setup window: the User page under a hidden strip, to
// which it forwards the working copy, activation and apply.
#pragma once

#include <setup/framework/qtabdialog.h>

class QUserRegisterDlg;

class QUserDlg : public QSetupPageTab
{
    Q_OBJECT

public:
    QUserDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The page in the first slot, null when a test put another there.
    QUserRegisterDlg *registerPage() const;
};
