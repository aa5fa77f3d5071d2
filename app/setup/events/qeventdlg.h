// The Event tab of the setup window: the event page under a hidden strip,
// to which it forwards the working copy, activation and apply.
#pragma once

#include <setup/framework/qtabdialog.h>

class QEventRegisterDlg;

class QEventDlg : public QTabDialog
{
    Q_OBJECT

public:
    QEventDlg(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // -1 without a copy; the callers use no result.
    int setConfig(QGlobalConfig *config);
    // The sum of the pages' counts; -2 when a page slot is empty.
    int applyChanges(QGlobalConfig *config, int flag);
    void setActive(bool active) override;
    // The page in the first slot, null when a test put another there.
    QEventRegisterDlg *registerPage() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
