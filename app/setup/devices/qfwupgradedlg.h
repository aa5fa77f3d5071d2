// "F/W Upgrade": one firmware file sent to one or more registered devices,
// each through a setup session of its own, with each device's progress in
// the firmware-upgrade table. Progress and the end of each upgrade come
// back as the device records' signals, queued to the GUI thread.
#pragma once

#include "upgradeinfot.h"

#include <setup/framework/setupdialogframe.h>

#include <QList>
#include <QReadWriteLock>

#include <memory>
#include <vector>

class CPDIManage;
class QAbstractButton;
class QUpgradeTblView;

class QFwUpgradeDlg : public SetupDialogFrame
{
    Q_OBJECT

public:
    explicit QFwUpgradeDlg(QWidget *parent = nullptr);
    ~QFwUpgradeDlg() override;

    // Adds a row per record after any earlier ones and starts each
    // device's upgrade; false for an empty list. Blocks the GUI thread for
    // the connection and 3 seconds per device.
    bool start(const QList<UPGRADE_INFO_T *> &rows);
    // Set when the dialog was closed through its title bar.
    bool isCancelled() const { return m_cancelled; }

    QUpgradeTblView *upgradeTable() const { return m_table; }
    QAbstractButton *closeButton() const { return m_closeButton; }
    // Copies of the rows, in order.
    QList<UPGRADE_INFO_T> rows() const;

public slots:
    void slotCloseButton();
    // Asks nothing back: tells that the user cancelled, then closes.
    void closeWindow() override;
    void slotUpdateTimer();
    void slotFWUpdateProgress(QString sGuid, int nProgress);
    void slotFWUpdateStatus(QString sGuid, PDI_FWUPGRADE_REASON_TYPE eFWUpgradeReason);

private:
    // Connects the row's device for setup and starts its upgrade; false
    // when the type has no setup connection or a step fails.
    bool startRow(const UPGRADE_INFO_T &row);

    QUpgradeTblView *m_table = nullptr;
    QAbstractButton *m_closeButton = nullptr;
    QList<UPGRADE_INFO_T *> m_rows;
    mutable QReadWriteLock m_lock;
    std::vector<std::unique_ptr<CPDIManage>> m_sessions;
    bool m_cancelled = false;
};
