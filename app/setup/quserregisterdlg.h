// The User page of the setup window; so far the framework's defaults.
#pragma once

#include "qmenudialog.h"

class QUserRegisterDlg : public QMenuDialog
{
    Q_OBJECT

public:
    explicit QUserRegisterDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : QMenuDialog(parent, flags)
    {
    }
};
