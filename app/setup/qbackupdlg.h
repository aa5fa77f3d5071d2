// The Backup tab of the setup window. It takes part in no change flag.
#pragma once

#include "qtabdialog.h"

class QBackupDlg : public QTabDialog
{
    Q_OBJECT

public:
    QBackupDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    void paintEvent(QPaintEvent *event) override;
};
