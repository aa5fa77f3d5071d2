// The time jump dialog's returned value on Apply, Cancel and Close.
#include "../dialogs/dialogrun.h"
#include "../shell/shellfixture.h"

#include <playback/datetimepickwidget.h>
#include <playback/timejumpdialog.h>
#include <widgets/ivorabutton.h>
#include <widgets/skinloader.h>
#include <widgets/skinlook.h>

#include <QTimeEdit>
#include <gtest/gtest.h>

namespace {
// A skin is loaded and set in both the global config and the UI before each test. If loading
// fails, ASSERT_TRUE ends SetUp and the test body does not run.
class TimeJumpDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QGlobalConfig::instance()->initialize();
        GUI_SKIN::CSkinEntry *skin = loadSkin(0, 0);
        ASSERT_TRUE(skin);
        QGlobalConfig::instance()->setSkin(skin);
        UI::setCurrentSkin(skin);
    }
};

using dialogrun::whenRunning;
} // namespace

TEST_F(TimeJumpDialog, ApplyTakesThePickersValueCancelAndCloseKeepTheFirst)
{
    // The start is in local time while an accepted dialog returns UTC, so the time spec tells the
    // picker's value from the untouched first one.
    const QDateTime start(QDate(2026, 3, 1), QTime(12, 34, 56), Qt::LocalTime);
    enum How { Apply, ApplyAfterEdit, Cancel, Close };
    const struct {
        How how;
        int result;
        QDateTime expected;
    } cases[] = {
        {Apply, QDialog::Accepted, QDateTime(start.date(), start.time(), Qt::UTC)},
        {ApplyAfterEdit, QDialog::Accepted, QDateTime(start.date(), QTime(7, 8, 9), Qt::UTC)},
        {Cancel, QDialog::Rejected, start},
        {Close, QDialog::Rejected, start},
    };
    for (const auto &c : cases) {
        UI::QTimeJumpDialog dialog(nullptr, start, QGlobalConfig::instance());
        // The dialog lives on the stack, so Qt must not delete it when it closes.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        shelltest::MessageCapture capture;
        // exec() blocks until a button ends the dialog, so the clicks are handed over beforehand
        // and run inside it.
        whenRunning(dialog, [&] {
            if (c.how == ApplyAfterEdit)
                dialog.picker()->timeEdit()->setTime(QTime(7, 8, 9));
            if (c.how == Apply || c.how == ApplyAfterEdit)
                dialog.okButton()->click();
            else if (c.how == Cancel)
                dialog.cancelButton()->click();
            else
                dialog.closeButton()->click();
        });
        EXPECT_EQ(dialog.exec(), c.result) << int(c.how);
        EXPECT_EQ(dialog.getDateTime(), c.expected) << int(c.how);
        // QDateTime's == compares instants, so where local time equals UTC it could not tell the
        // two specs apart.
        EXPECT_EQ(dialog.getDateTime().timeSpec(), c.expected.timeSpec()) << int(c.how);
        // The capture starts after construction, so only the edit accounts for this line.
        EXPECT_EQ(capture.lines().contains(QStringLiteral("slotChangeDateTime")),
                  c.how == ApplyAfterEdit);
    }
}
