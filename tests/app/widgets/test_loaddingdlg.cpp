// The wait dialog and its worker thread against the real skin.
#include "realskin.h"

#include <widgets/loaddingdlg.h>
#include <widgets/psbutton.h>
#include <widgets/skinholder.h>
#include <widgets/widgetfactory.h>

#include <config/globalconfig.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

using LoadingTest = RealSkinTest;

// A label that has no picture yet returns a null pixmap, so it counts as not showing the frame and
// never reaches the comparison.
bool shows(QLabel *label, const QPixmap *frame)
{
    return label->pixmap() && realskin::samePicture(label->pixmap(), frame);
}

} // namespace

TEST_F(LoadingTest, KeepsItsSizeAndTurnsTheFramesRound)
{
    QWidget parent;
    // One short and one long text: the dialog has to keep the same 234 by 94 pixels for both
    // instead of growing with its label.
    for (const QString &text : {QStringLiteral("Please wait."),
                                QStringLiteral("Searching every recorder on the network for "
                                               "cameras that answer; this may take a while.")}) {
        QLoaddingDlg dialog(text, &parent, realskin::skin());
        dialog.show();
        EXPECT_EQ(dialog.size(), QSize(234, 94));
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    }

    QLoaddingDlg dialog(QStringLiteral("Please wait."), &parent, realskin::skin());
    // The worker ticks on its own.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.frameIndex() != 0, 5000);
    // The thread has to be finished before the ticks are driven by hand, or one of its own ticks
    // could move the index between two checks.
    dialog.worker()->setStopRequested(true);
    ASSERT_TRUE(dialog.worker()->wait(5000));
    // Ticks the worker queued before it ended are delivered here, so start is read only after they
    // have taken effect.
    QCoreApplication::processEvents();

    const int start = dialog.frameIndex();
    for (int tick = 1; tick <= QLoaddingDlg::kFrameCount; ++tick) {
        dialog.slotWaitTimeout();
        // With eight frames and a start of 3, tick 4 expects frame 7 and tick 5 expects (3 + 5) %
        // 8 = 0.
        const int index = (start + tick) % QLoaddingDlg::kFrameCount;
        EXPECT_EQ(dialog.frameIndex(), index);
        EXPECT_TRUE(shows(dialog.animationLabel(), dialog.frame(index)));
    }
    EXPECT_EQ(dialog.frameIndex(), start) << "eight ticks bring the picture round";
    EXPECT_TRUE(realskin::samePicture(dialog.frame(0), realskin::pixmap(23)));
    EXPECT_TRUE(realskin::samePicture(dialog.frame(7), realskin::pixmap(30)));

    const int width = dialog.textLabel()->minimumWidth();
    dialog.setText(QString());
    EXPECT_EQ(dialog.textLabel()->minimumWidth(), width);
    EXPECT_EQ(dialog.textLabel()->textFormat(), Qt::PlainText);
}

TEST_F(LoadingTest, TheCloseButtonAsksForAnAbortWithoutClosing)
{
    QWidget parent;
    UI::CSkinHolder holder(realskin::skin());
    QLoaddingDlg held(QStringLiteral("Please wait."), &parent, &holder);
    // isHidden() reads the widget's own hide flag, so it gives an answer even though this dialog
    // is never shown.
    EXPECT_TRUE(held.closeButton()->isHidden());

    QLoaddingDlg *dialog = createLoadingDialog(QStringLiteral("Please wait."), &parent);
    // The pointer turns null if the click leads to deletion, which lets the check below fail
    // cleanly instead of touching a dead dialog.
    QPointer<QLoaddingDlg> alive(dialog);
    dialog->setCloseButtonHidden(false);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, 5000));
    QSignalSpy exit(dialog, SIGNAL(signalExitLoading()));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton, Qt::NoModifier,
                      dialog->closeButton()->rect().center());
    EXPECT_EQ(exit.size(), 1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(dialog->isVisible());
    delete dialog;
}

TEST_F(LoadingTest, ClosingDeletesTheDialogAfterItsWorkerStopped)
{
    QWidget parent;
    auto *dialog = new QLoaddingDlg(QStringLiteral("Please wait."), &parent, realskin::skin());
    dialog->show();
    QPointer<QLoaddingDlg> alive(dialog);
    QLoadingWorker *worker = dialog->worker();
    std::atomic<bool> workerFinishedFirst{false};
    // QObject emits destroyed from its base destructor, after the dialog's own destructor has run
    // and before child objects are deleted. The worker must have ended by then, and its pointer
    // must still be valid.
    QObject::connect(dialog, &QObject::destroyed, [&] { workerFinishedFirst = worker->isFinished(); });
    // A thread that never started does not count as finished, so closing waits until the worker is
    // really running.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isRunning(), 5000);

    dialog->slotClickedButton();
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 5000);
    EXPECT_TRUE(workerFinishedFirst);
}

TEST_F(LoadingTest, WithoutASkinItIsAPlainDialogWhoseWorkerStillStops)
{
    // The cast picks the constructor that takes a skin entry; a bare nullptr has no type to tell
    // it from the one that takes a holder.
    auto *dialog = new QLoaddingDlg(QStringLiteral("x"), nullptr,
                                    static_cast<GUI_SKIN::CSkinEntry *>(nullptr));
    EXPECT_EQ(dialog->animationLabel(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(dialog->worker()->isRunning(), 5000);
    // There is no animation label to update here, so this tick passes simply by not crashing.
    dialog->slotWaitTimeout();
    // Destroying a QThread that still runs aborts the program, so reaching the end shows that the
    // destructor stopped the worker first.
    delete dialog;
}
