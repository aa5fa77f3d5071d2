// The export status dialog over the executor's task list: one row per task
// id, updates and removals by id, the rows shared by every panel's dialog
// and outliving each, emptied when the executor stops, and the buttons and
// keys of the frameless dialog.
#include <media/exportexecuter.h>
#include <playback/exportstatusdlg.h>
#include <playback/framelesstitle.h>
#include <trees/commontbllistmodel.h>
#include <trees/exporttblview.h>
#include <widgets/ivorabutton.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The size follows from the id, 1000 bytes times it, so task 2 carries 2000. The defaults describe
// a task that has just been queued.
EXPORT_TASK_INFO Task(quint64 id, const QString &name, int state = EXPORT_TASK_INFO::Waiting, int progress = 0)
{
    EXPORT_TASK_INFO t;
    t.taskId = id;
    t.name = name;
    t.size = 1000 * id;
    t.state = state;
    t.progress = progress;
    return t;
}

// The records of the rows, top to bottom.
QList<EXPORT_TASK_INFO> Rows(QAbstractItemModel *model)
{
    QList<EXPORT_TASK_INFO> rows;
    // A null model gives an empty list, so a holder that was never filled fails a comparison
    // instead of crashing the test.
    for (int r = 0; model && r < model->rowCount(); ++r)
        rows << model->index(r, 0).data(QCommonTblListModel::kRecordRole).value<EXPORT_TASK_INFO>();
    return rows;
}

// The ids keep the row order, so comparing them also checks that an update or a repeated add has
// not moved a row.
QList<quint64> Ids(QAbstractItemModel *model)
{
    QList<quint64> ids;
    for (const EXPORT_TASK_INFO &t : Rows(model))
        ids << t.taskId;
    return ids;
}

} // namespace

TEST(ExportStatus, RowsAreKeptByTaskId)
{
    // The executor is never started here. It lends its model holder, and the test itself makes the
    // calls that report on a task.
    CExportExecuter executer;
    ExportStatusDlg dialog(nullptr, nullptr, executer.TaskListModelHolder(), nullptr);
    // The holder is a pointer to the model pointer and has to be read after the dialog is built,
    // because the dialog's table is what fills it.
    QAbstractItemModel *model = *executer.TaskListModelHolder();
    ASSERT_NE(model, nullptr) << "the first table puts its model into the executor";
    // Without a QObject parent the model is not deleted along with the table or dialog that
    // created it.
    EXPECT_EQ(model->parent(), nullptr);
    EXPECT_EQ(dialog.taskTable()->model(), model);

    dialog.addExportTask(Task(1, "Gate_[1].mp4"));
    dialog.addExportTask(Task(2, "Yard_[1].mp4"));
    dialog.addExportTask(Task(1, "Gate_[1].mp4"));
    EXPECT_EQ(Ids(model), (QList<quint64>{1, 2})) << "the same id twice is one row";

    // An id without a row changes nothing.
    dialog.updateExportTask(Task(9, "Other", EXPORT_TASK_INFO::Completed, 100));
    dialog.removeExportTask(Task(9, "Other"));
    EXPECT_EQ(Ids(model), (QList<quint64>{1, 2}));

    // The steps run on the same row and end by going from Failed back to Waiting, so the action
    // text has to follow the current state in both directions.
    const struct {
        int state;
        int progress;
        const char *action;
    } cases[] = {
        {EXPORT_TASK_INFO::Exporting, 40, "Cancel"},
        {EXPORT_TASK_INFO::Completed, 100, "Open"},
        {EXPORT_TASK_INFO::Failed, 100, "Retry"},
        {EXPORT_TASK_INFO::Waiting, 0, "Cancel"},
    };
    for (const auto &c : cases) {
        dialog.updateExportTask(Task(2, "Yard_[1].mp4", c.state, c.progress));
        // value(1) gives a default record when the row is missing, so a lost row shows up as
        // failed checks and not as an index out of range.
        const EXPORT_TASK_INFO row = Rows(model).value(1);
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.progress, c.progress);
        EXPECT_EQ(model->index(1, model->columnCount() - 1).data().toString(), QString::fromLatin1(c.action))
            << c.state;
        EXPECT_EQ(Rows(model).value(0).state, EXPORT_TASK_INFO::Waiting) << "the other row keeps its state";
    }
    // The name is left empty on purpose: a removal needs the id and nothing else.
    dialog.removeExportTask(Task(1, QString()));
    EXPECT_EQ(Ids(model), QList<quint64>{2});
}

TEST(ExportStatus, EveryPanelsDialogShowsTheOneListThatOutlivesThemAndStopEmpties)
{
    CExportExecuter executer;
    // The first dialog is held by pointer so that it can be destroyed in the middle of the test,
    // while the second lives to the end of the scope.
    auto first = std::make_unique<ExportStatusDlg>(nullptr, nullptr, executer.TaskListModelHolder(), nullptr);
    ExportStatusDlg second(nullptr, nullptr, executer.TaskListModelHolder(), nullptr);
    QAbstractItemModel *model = *executer.TaskListModelHolder();
    EXPECT_EQ(second.taskTable()->model(), model);
    first->addExportTask(Task(5, "Gate_[1].mp4"));
    second.addExportTask(Task(5, "Gate_[1].mp4"));
    EXPECT_EQ(Ids(second.taskTable()->model()), QList<quint64>{5}) << "one row for both panels";

    // The first panel goes; the list stays and the second keeps working on it.
    first.reset();
    EXPECT_EQ(*executer.TaskListModelHolder(), model);
    second.addExportTask(Task(6, "Yard_[1].mp4"));
    // Task 5 was first added through the dialog that is now gone, and the update still finds its
    // row by id through the other one.
    second.updateExportTask(Task(5, "Gate_[1].mp4", EXPORT_TASK_INFO::Exporting, 10));
    EXPECT_EQ(Ids(model), (QList<quint64>{5, 6}));
    EXPECT_EQ(Rows(model).value(0).progress, 10);

    // Stop empties the rows but keeps the model object, so a table that is still open stays
    // attached to a valid, empty list.
    executer.Stop();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(second.taskTable()->model(), model);
}

TEST(ExportStatus, ButtonsKeysAndTheRowActionGoToTheOwner)
{
    CExportExecuter executer;
    ExportStatusDlg dialog(nullptr, nullptr, executer.TaskListModelHolder(), nullptr);
    EXPECT_EQ(dialog.size(), QSize(1033, 461));
    EXPECT_EQ(dialog.titleBar()->title(), QStringLiteral("Backup Export Status"));
    EXPECT_EQ(dialog.taskTable()->size(), QSize(993, 351));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.resetButton()->text(), QStringLiteral("Reset Status"));

    // The spies must exist before the first click, since a spy records just the signals sent after
    // it was connected.
    QSignalSpy clears(&dialog, &ExportStatusDlg::clearFinishTask);
    QSignalSpy actions(&dialog, &ExportStatusDlg::signalExportStatusUserChange);
    dialog.show();
    QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
    EXPECT_EQ(clears.size(), 1);
    EXPECT_TRUE(dialog.isVisible()) << "Reset Status leaves the dialog open";

    // A plain QDialog closes on Escape and lets Return or Enter press its default button. This
    // dialog has to stay open on these keys.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&dialog, Qt::Key(key));
        EXPECT_TRUE(dialog.isVisible()) << key;
    }

    // The table's signal is emitted directly, which tests the forwarding without having to hit the
    // action cell with the mouse.
    emit dialog.taskTable()->signalExportStatusUserChange(Task(3, "Gate_[1].mp4", EXPORT_TASK_INFO::Failed, 100));
    ASSERT_EQ(actions.size(), 1);
    const auto forwarded = actions[0][0].value<EXPORT_TASK_INFO>();
    EXPECT_EQ(forwarded.taskId, 3u);
    EXPECT_EQ(forwarded.state, EXPORT_TASK_INFO::Failed);

    // The title's drag moves the dialog; Close and the title's close only hide it.
    emit dialog.titleBar()->mouseMove(QPoint(120, 90));
    EXPECT_EQ(dialog.pos(), QPoint(120, 90));
    QTest::mouseClick(dialog.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The dialog was hidden and not destroyed, so the same object can be shown again to try the
    // second way of closing it.
    dialog.show();
    emit dialog.titleBar()->pushClose();
    EXPECT_FALSE(dialog.isVisible());
}
