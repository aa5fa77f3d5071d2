// The event page of the setup window; so far the framework's defaults.
#pragma once

#include "qmenudialog.h"

class QEventRegisterDlg : public QMenuDialog
{
    Q_OBJECT

public:
    explicit QEventRegisterDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags())
        : QMenuDialog(parent, flags)
    {
    }
};
