// The clip export setup dialog: the range rules of the two pickers, the
// file name rules, the size text, and the size answers of the session in
// playback, of which only the latest request's counts.
#include "managerfixture.h"

#include <playback/clipexportsetupdlg.h>
#include <playback/datetimepickwidget.h>
#include <trees/exporttblview.h>
#include <widgets/ivoralineedit.h>
#include <widgets/ivoracheckbox.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTimeEdit>
#include <widgets/ivorabutton.h>

#include <limits>

namespace {

// Seconds since the epoch in UTC, the unit of the dialog's range. Wall turns them back into the
// date and time that the pickers work with.
quint64 At(int h, int m, int s = 0)
{
    return quint64(QDateTime(QDate(2024, 3, 5), QTime(h, m, s), Qt::UTC).toSecsSinceEpoch());
}

QDateTime Wall(quint64 t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
}

} // namespace

class ExportSetupTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The dialog works on the base fixture's manager, so TearDown destroys it before the base
        // fixture is taken down.
        dialog = std::make_unique<ClipExportSetupDlg>(manager.get(), nullptr, nullptr);
    }
    void TearDown() override
    {
        dialog.reset();
        ManagerTest::TearDown();
    }
    // Recording 13:00 to 15:00, export 13:30 to 14:00, no daylight-saving change.
    void Setup(quint64 start = At(13, 30), quint64 end = At(14, 0))
    {
        dialog->setupExport(recorder, At(13, 0), At(15, 0), start, end, 0, 0);
    }
    std::unique_ptr<ClipExportSetupDlg> dialog;
};

TEST_F(ExportSetupTest, RangeRulesKeepTheClipInsideTheRecording)
{
    // The steps below build on one another: each correction starts from the range that the
    // previous one left.
    Setup();
    EXPECT_EQ(dialog->startTime(), At(13, 30));
    EXPECT_EQ(dialog->endTime(), At(14, 0));
    EXPECT_EQ(dialog->startPicker()->dateTime(), Wall(At(13, 30)));
    EXPECT_EQ(dialog->endPicker()->dateTime(), Wall(At(14, 0)));

    // 14:20 lies after the end at 14:00, so the start becomes 14:00:00 less one second, 13:59:59.
    // The correction is also written back to the picker, so the operator sees the time that
    // counts.
    dialog->startPicker()->setDateTime(Wall(At(14, 20)));
    EXPECT_EQ(dialog->startTime(), At(13, 59, 59)) << "a start after the end moves to a second before it";
    EXPECT_EQ(dialog->startPicker()->dateTime(), Wall(At(13, 59, 59)));

    dialog->startPicker()->setDateTime(Wall(At(12, 10)));
    EXPECT_EQ(dialog->startTime(), At(13, 0)) << "a start before the recording moves to its beginning";

    dialog->endPicker()->setDateTime(Wall(At(16, 0)));
    EXPECT_EQ(dialog->endTime(), At(15, 0)) << "an end after the recording moves to its end";

    // The end stands at 15:00 by now, so 13:40 is taken as it is. The end of 13:20 is then too
    // early and becomes 13:40:01.
    dialog->startPicker()->setDateTime(Wall(At(13, 40)));
    dialog->endPicker()->setDateTime(Wall(At(13, 20)));
    EXPECT_EQ(dialog->endTime(), At(13, 40, 1)) << "an end before the start moves to a second after it";
    EXPECT_EQ(dialog->endPicker()->dateTime(), Wall(At(13, 40, 1)));
}

TEST_F(ExportSetupTest, ATypedTimeIsJudgedOnceItIsFinishedNotAtEveryKey)
{
    // The operator clicks a picker's hour and types a whole new time; the
    // range rule sees only the finished time, however he finishes it.
    enum Finish { Return, Export };
    // Each case starts from 16:55:29 to 16:56:29 and changes one end of it. If the rule ran on a
    // half-typed end, say hour 1, it would move the end to 16:55:30 and the remaining keys would
    // edit the wrong time.
    const struct {
        bool start;
        const char *typed;
        Finish finish;
        quint64 start_, end_;
    } cases[] = {
        {false, "17:10:00", Return, At(16, 55, 29), At(17, 10)},
        {true, "16:55:00", Return, At(16, 55), At(16, 56, 29)},
        {true, "16:41:00", Export, At(16, 41), At(16, 56, 29)},
        {false, "17:00:05", Export, At(16, 55, 29), At(17, 0, 5)},
    };
    dialog->show();
    // Keyboard focus takes effect in an active window, and the edits below depend on having it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Set up anew for each case, or the time typed in one would be the limit for the next.
        dialog->setupExport(recorder, At(16, 0), At(18, 0), At(16, 55, 29), At(16, 56, 29), 0, 0);
        QTimeEdit *edit = (c.start ? dialog->startPicker() : dialog->endPicker())->timeEdit();
        edit->setFocus();
        // Selecting the whole text first lets the typed time replace hour, minute and second
        // together, and not just the section under the cursor.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QLatin1String(c.typed));
        // A call to click() does not itself move the focus, so the edit has not been finished by
        // losing it when the export button acts. The typed time must count all the same.
        if (c.finish == Return)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            dialog->exportButton()->click();
        EXPECT_EQ(Wall(dialog->startTime()), Wall(c.start_));
        EXPECT_EQ(Wall(dialog->endTime()), Wall(c.end_));
    }
    // The keys that step a field count at once; the rule still holds.
    dialog->setupExport(recorder, At(16, 0), At(18, 0), At(16, 55, 29), At(16, 56, 29), 0, 0);
    QTimeEdit *end = dialog->endPicker()->timeEdit();
    end->setFocus();
    // Up steps the current section. The first press takes 16:56:29 to 17:56:29, which is allowed;
    // the second would reach 18:56:29 and is cut back to the recording's end at 18:00.
    end->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(end, Qt::Key_Up);
    EXPECT_EQ(Wall(dialog->endTime()).toString(Qt::ISODate), Wall(At(17, 56, 29)).toString(Qt::ISODate));
    QTest::keyClick(end, Qt::Key_Up);
    EXPECT_EQ(Wall(dialog->endTime()).toString(Qt::ISODate), Wall(At(18, 0)).toString(Qt::ISODate))
        << "no later than the recording";
}

TEST_F(ExportSetupTest, WithTheStartInTheRepeatedHourTheEndMayComeAnHourEarlier)
{
    // A daylight-saving change inside the recording: the pickers offer the flag.
    dialog->setupExport(recorder, At(13, 0), At(15, 0), At(13, 30), At(14, 0), At(2, 0), At(14, 0));
    // With the flag set, the earliest end drops by an hour: 13:30:00 plus one second less 3600 is
    // 12:30:01. The 12:10 set below is still earlier than that and is raised to it.
    dialog->startPicker()->dstCheckBox()->setChecked(true);
    ASSERT_TRUE(dialog->isStartDst());
    dialog->endPicker()->setDateTime(Wall(At(12, 10)));
    EXPECT_EQ(dialog->endTime(), At(12, 30, 1)) << "start + 1 - 3600";
    // Without the flag the start, now after the end, is judged again: a
    // second before the end, and no earlier than the recording.
    dialog->startPicker()->dstCheckBox()->setChecked(false);
    ASSERT_FALSE(dialog->isStartDst());
    // Two limits apply in turn. A second before the end would be 12:30:00, but that lies before
    // the recording, so its beginning at 13:00 wins.
    EXPECT_EQ(dialog->startTime(), At(13, 0));
    // The hour's allowance went with the flag, so the earliest end is again one second after the
    // start, 13:00:01.
    dialog->endPicker()->setDateTime(Wall(At(12, 20)));
    EXPECT_EQ(dialog->endTime(), At(13, 0, 1));
}

TEST_F(ExportSetupTest, ANewSetupIsNotJudgedAgainstThePreviousRange)
{
    Setup(At(13, 0), At(13, 10));
    // The new range lies wholly after the old one. Judged against the old end of 13:10, the new
    // start of 14:00 would be pulled back to 13:09:59, so both ends have to be replaced together.
    Setup(At(14, 0), At(14, 30));
    EXPECT_EQ(dialog->startTime(), At(14, 0));
    EXPECT_EQ(dialog->endTime(), At(14, 30));
    EXPECT_EQ(dialog->startPicker()->dateTime(), Wall(At(14, 0)));
    EXPECT_EQ(dialog->endPicker()->dateTime(), Wall(At(14, 30)));

    // The manager's range, moved from elsewhere, is shown as it is.
    manager->setExportRange(At(13, 5), At(13, 6));
    // The new range reaches the dialog through the manager it was built on; the test calls nothing
    // on the dialog for it.
    EXPECT_EQ(dialog->startTime(), At(13, 5));
    EXPECT_EQ(dialog->endTime(), At(13, 6));
    EXPECT_EQ(dialog->startPicker()->dateTime(), Wall(At(13, 5)));
}

TEST_F(ExportSetupTest, FileNamesKeepNoSeparators)
{
    // The name is changed before Setup, which builds the file name from it and the start time: the
    // slash and the colon drop out, and 13:30:00 gives the stamp.
    recorder->SetDeviceName(QStringLiteral("Gate/NVR:1"));
    Setup();
    EXPECT_EQ(dialog->baseName(), QStringLiteral("GateNVR1_20240305133000"))
        << "the device's name names no other folder";
    const QString folder = dialog->folder();
    EXPECT_EQ(dialog->fileNameEdit()->text(), folder + QStringLiteral("/GateNVR1_20240305133000.exe"));

    const QString typed = orvtest::makeTempDir(QStringLiteral("clipdir"));
    // Setting the text from code does not count as finished editing, so the slot is called by
    // hand. It keeps the typed folder and puts the ending in lower case.
    dialog->fileNameEdit()->setText(typed + QStringLiteral("/clip.EXE"));
    dialog->slotFileNameChangeed();
    EXPECT_EQ(dialog->fileNameEdit()->text(), typed + QStringLiteral("/clip.exe"));

    dialog->videoFileRadio()->setChecked(true);
    dialog->movieExportCheck(true);
    EXPECT_EQ(dialog->exportType(), ClipExportSetupDlg::VideoFile);
    EXPECT_FALSE(dialog->isHashEnabled());
    // Changing the type keeps the typed base name, clip, and swaps the ending. The folder is the
    // one read at the beginning, not the one typed in between.
    EXPECT_EQ(dialog->fileNameEdit()->text(), folder + QStringLiteral("/clip_[CH].mp4"));

    // The typed name has no [CH], so the slot adds it again after dropping the colon and the
    // asterisk.
    dialog->fileNameEdit()->setText(typed + QStringLiteral("/a:b*c.mp4"));
    dialog->slotFileNameChangeed();
    EXPECT_EQ(dialog->fileNameEdit()->text(), typed + QStringLiteral("/abc_[CH].mp4"));

    const QString before = dialog->fileNameEdit()->text();
    dialog->fileNameEdit()->setText(typed + QStringLiteral("/no such folder/x.mp4"));
    dialog->slotFileNameChangeed();
    // The whole path stays as it was, so the new name x is refused along with its folder.
    EXPECT_EQ(dialog->fileNameEdit()->text(), before) << "a folder that is not there is not taken";

    EXPECT_EQ(ClipExportSetupDlg::cleanName(QStringLiteral(" a\\b/c:d?e*f<g>h|i ")), QStringLiteral("abcdefghi"));
}

TEST(ExportSetup, SizeText)
{
    EXPECT_EQ(ClipExportSetupDlg::sizeText(0), QStringLiteral("0MB"));
    EXPECT_EQ(ClipExportSetupDlg::sizeText(1048576), QStringLiteral("1.0MB"));
    // The unit is chosen from the byte count before rounding. One byte short of 1 GB is still
    // shown in MB, and rounds up to 1024.0.
    EXPECT_EQ(ClipExportSetupDlg::sizeText(1073741823), QStringLiteral("1024.0MB"));
    EXPECT_EQ(ClipExportSetupDlg::sizeText(1073741824), QStringLiteral("1.0GB"));
    // The largest value is a marker for a size that is not known, and is not formatted as a
    // number.
    EXPECT_EQ(ClipExportSetupDlg::sizeText(std::numeric_limits<quint64>::max()), QStringLiteral("Unknown"));
}

TEST_F(ExportSetupTest, OnlyTheLatestSizeAnswerOfTheSessionCounts)
{
    OpenWithRange(recordedtest::Clock(0, 0, 0), recordedtest::Clock(23, 0, 0));
    // A fatal failure inside the helper ends just the helper, so it has to be checked here before
    // the session is used.
    if (HasFatalFailure())
        return;
    Setup();
    // The session's address serves as its key in the size answers.
    const quintptr mine = quintptr(manager->session().get());
    ASSERT_NE(mine, 0u);
    EXPECT_EQ(dialog->channelList()->model()->rowCount(), 2) << "the recorder and the channel in view";
    EXPECT_TRUE(dialog->sizeLabel()->text().endsWith(QStringLiteral("0MB"))) << "no channel checked, nothing asked";

    dialog->channelList()->setDeviceChecked(Channel(0), true);
    EXPECT_TRUE(dialog->checkedChannels().test(size_t(Channel(0)->GetDeviceChannel())));
    // Two requests are now open. An answer carries the session key and a size but no request
    // number, so the dialog has to go by count: the first answer belongs to the earlier request.
    dialog->refreshFileSize();
    dialog->refreshFileSize();
    EXPECT_TRUE(dialog->sizeLabel()->text().endsWith(QStringLiteral("Requesting...")));
    // The two answers differ in size, so showing the wrong one would read 1.0GB and be noticed.
    dialog->slotExportSize(mine, 1073741824);
    EXPECT_TRUE(dialog->sizeLabel()->text().endsWith(QStringLiteral("Requesting...")))
        << "the answer to the earlier request is not shown";
    dialog->slotExportSize(mine, 1048576);
    EXPECT_TRUE(dialog->sizeLabel()->text().endsWith(QStringLiteral("1.0MB"))) << dialog->sizeLabel()->text().toStdString();
    EXPECT_EQ(dialog->estimatedSize(), 1048576u);

    dialog->refreshFileSize();
    // The key is off by one, so it matches no request of this session. The label goes on waiting,
    // and estimatedSize keeps the last accepted answer.
    dialog->slotExportSize(mine + 1, 5);
    EXPECT_TRUE(dialog->sizeLabel()->text().endsWith(QStringLiteral("Requesting...")))
        << "another session's answer is not shown";
    EXPECT_EQ(dialog->estimatedSize(), 1048576u);
}
