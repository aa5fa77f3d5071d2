// The Devices tab of the setup window: the registration page under a hidden
// strip, to which it forwards the working copy, activation and apply.
#pragma once

#include <setup/framework/qtabdialog.h>

class QDeviceRegisterGroupDlg;

class QDeviceDlg : public QSetupPageTab
{
    Q_OBJECT

public:
    QDeviceDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The page in the first slot, null when a test put another there.
    QDeviceRegisterGroupDlg *registerPage() const;
};
