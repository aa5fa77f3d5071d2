/*
 * Leaves the tab's construction and painting to its base class.
 */
#include "qbackupdlg.h"

QBackupDlg::QBackupDlg(QWidget *parent, Qt::WindowFlags flags) : QTabDialog(parent, flags) {}

void QBackupDlg::paintEvent(QPaintEvent *)
{
    paintTab();
}
