// The "Backup Export Status" dialog: one row per clip export of the
// process-wide export executor, with its file name, size, progress and an
// action (cancel, open, retry). It holds no task logic: the playback
// function bar puts rows in, refreshes and removes them, and carries out the
// actions the dialog hands on. The rows live in the executor's task-list
// model, so every playback panel's dialog shows the same ones and they
// outlive each dialog.
#pragma once

#include <media/exporttaskinfo.h>

#include <QDialog>

class FrameLessTitle;
class QAbstractItemModel;
class QExportTblView;
class QIvoraButton;
class VKTPlayBackCtrlManager;
namespace GUI_SKIN {
class CSkinEntry;
}

class ExportStatusDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 1033;
    static constexpr int kHeight = 461;

    // modelHolder: where the task list is kept (CExportExecuter::TaskListModelHolder).
    ExportStatusDlg(VKTPlayBackCtrlManager *manager, GUI_SKIN::CSkinEntry *skin, QAbstractItemModel **modelHolder,
                    QWidget *parent);
    ~ExportStatusDlg() override;

    // A row for the task unless its id is listed already.
    void addExportTask(const EXPORT_TASK_INFO &task);
    void removeExportTask(const EXPORT_TASK_INFO &task);
    // Name, size, progress, state and action text of the task's row.
    void updateExportTask(const EXPORT_TASK_INFO &task);

    FrameLessTitle *titleBar() const { return m_title; }
    QIvoraButton *resetButton() const { return m_resetButton; }
    QIvoraButton *closeButton() const { return m_closeButton; }
    QExportTblView *taskTable() const { return m_taskTable; }

signals:
    void clearFinishTask();
    void signalExportStatusUserChange(EXPORT_TASK_INFO task);

public slots:
    void moveWindow(QPoint pt);
    void completedNfailedStatusClear();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    FrameLessTitle *m_title = nullptr;
    VKTPlayBackCtrlManager *m_manager;
    QIvoraButton *m_resetButton = nullptr;
    QIvoraButton *m_closeButton = nullptr;
    QExportTblView *m_taskTable = nullptr;
    QAbstractItemModel **m_modelHolder;
    GUI_SKIN::CSkinEntry *m_skin;
};
