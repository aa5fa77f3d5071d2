// The Event tab of the setup window: the event page under a hidden strip,
// to which it forwards the working copy, activation and apply.
#pragma once

#include <setup/framework/qtabdialog.h>

class QEventRegisterDlg;

class QEventDlg : public QSetupPageTab
{
    Q_OBJECT

public:
    QEventDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The page in the first slot, null when a test put another there.
    QEventRegisterDlg *registerPage() const;
};
