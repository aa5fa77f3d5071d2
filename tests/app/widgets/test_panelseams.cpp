// The panels' seams as the panel tests lean on them: the manual clock fires
// timers at their due times and in order, lets a handler stop or start
// timers, and panel timers on it repeat or fire once; built menus read back
// with their states; hooks fall back to the program's own behaviour once
// their scope ends.

#include <widgets/panelseams.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace ORVALITEV2;

namespace {

// Notes the clock time of every timer event it gets.
class Ticks : public QObject
{
public:
    explicit Ticks(ManualPanelClock *clock) : m_clock(clock) {}
    QList<QPair<int, qint64>> seen; // timer id, time
    std::function<void(int id)> onTick;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        seen << qMakePair(event->timerId(), m_clock->nowMs());
        if (onTick)
            onTick(event->timerId());
    }

private:
    ManualPanelClock *m_clock;
};

} // namespace

TEST(PanelSeams, TheManualClockFiresTimersAtTheirDueTimesInOrder)
{
    auto clock = std::make_shared<ManualPanelClock>(10000);
    PanelSeams seams;
    seams.clock = clock;
    PanelSeams::Scope scope(seams);
    EXPECT_EQ(seams::nowMs(), 10000);

    Ticks ticks(clock.get());
    const int fast = seams::clock().startTimer(&ticks, 300);
    const int slow = seams::clock().startTimer(&ticks, 1000);
    ASSERT_TRUE(fast && slow && fast != slow);
    clock->advance(1000);
    const QList<QPair<int, qint64>> expected = {
        {fast, 10300}, {fast, 10600}, {fast, 10900}, {slow, 11000}};
    EXPECT_EQ(ticks.seen, expected);
    EXPECT_EQ(seams::nowMs(), 11000);

    // A handler that stops its own timer and starts another one.
    ticks.seen.clear();
    int started = 0;
    ticks.onTick = [&](int id) {
        if (id == fast) {
            seams::clock().killTimer(&ticks, fast);
            started = seams::clock().startTimer(&ticks, 50);
        }
    };
    clock->advance(200);
    EXPECT_FALSE(clock->isTimerActive(fast));
    ASSERT_TRUE(started);
    EXPECT_EQ(ticks.seen, (QList<QPair<int, qint64>>{{fast, 11200}}));
    ticks.onTick = nullptr;
    clock->advance(100);
    EXPECT_EQ(ticks.seen.last(), qMakePair(started, qint64(11300)));
    EXPECT_EQ(clock->activeTimerCount(), 2);
}

TEST(PanelSeams, PanelTimersRepeatOrFireOnceOnThePanelClock)
{
    auto clock = std::make_shared<ManualPanelClock>();
    PanelSeams seams;
    seams.clock = clock;
    PanelSeams::Scope scope(seams);
    struct Row {
        bool singleShot;
        int interval;
        qint64 run;
        int timeouts;
    } rows[] = {{false, 1000, 3500, 3}, {true, 1000, 3500, 1}, {false, 500, 400, 0}, {true, 30, 30, 1}};
    for (const Row &row : rows) {
        PanelTimer timer;
        timer.setSingleShot(row.singleShot);
        int timeouts = 0;
        QObject::connect(&timer, &PanelTimer::timeout, [&] { ++timeouts; });
        timer.start(row.interval);
        clock->advance(row.run);
        EXPECT_EQ(timeouts, row.timeouts) << row.singleShot << " " << row.interval;
        EXPECT_EQ(timer.isActive(), !row.singleShot || row.timeouts == 0);
    }
    EXPECT_EQ(clock->activeTimerCount(), 0) << "a timer that goes stops";
}

TEST(PanelSeams, MenusReadBackWithTheirStatesAndSubMenus)
{
    QMenu menu;
    menu.addAction(QStringLiteral("&Snapshot"));
    QAction *sound = menu.addAction(QStringLiteral("Sound"));
    sound->setCheckable(true);
    sound->setChecked(true);
    menu.addSeparator();
    QMenu *stream = menu.addMenu(QStringLiteral("Stream"));
    QAction *low = stream->addAction(QStringLiteral("Low"));
    low->setEnabled(false);

    const QList<PanelMenuEntry> entries = menuEntries(&menu);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].text, QStringLiteral("Snapshot"));
    EXPECT_FALSE(entries[0].checkable);
    EXPECT_TRUE(entries[1].checkable && entries[1].checked);
    EXPECT_TRUE(entries[2].separator);
    ASSERT_EQ(entries[3].children.size(), 1);
    const PanelMenuEntry *found = findMenuEntry(entries, QStringLiteral("Low"));
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->enabled);
    EXPECT_EQ(found->action, low);
    EXPECT_FALSE(findMenuEntry(entries, QStringLiteral("High")));

    // The hook answers while its scope lasts.
    {
        PanelSeams seams;
        seams.execMenu = [low](QMenu *, const QPoint &) { return low; };
        seams.runModal = [](QDialog *) { return int(QDialog::Accepted); };
        PanelSeams::Scope scope(seams);
        EXPECT_EQ(seams::execMenu(&menu, QPoint()), low);
        QDialog dialog;
        EXPECT_EQ(seams::runModal(&dialog), int(QDialog::Accepted));
    }
    EXPECT_FALSE(PanelSeams::current().execMenu);
    EXPECT_FALSE(PanelSeams::current().runModal);
    EXPECT_GT(seams::nowMs(), 1600000000000LL) << "the system clock again";
}

// The folder chooser (the export dialog's "..." among them) comes up in the
// program's dark colours, not the desktop's light ones, and starts in the
// folder it is given.
TEST(PanelSeams, TheFolderChooserIsDarkAndStartsInTheGivenFolder)
{
    const QString folder = QDir::tempPath();
    QColor window, base, text;
    QString shownFolder;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        window = dialog->palette().color(QPalette::Window);
        base = dialog->palette().color(QPalette::Base);
        text = dialog->palette().color(QPalette::WindowText);
        shownFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    poll.start(20);
    QTimer::singleShot(10000, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    EXPECT_TRUE(ORVALITEV2::seams::existingFolder(nullptr, QString(), folder).isEmpty()) << "cancelled";
    ASSERT_TRUE(seen);
    EXPECT_LT(qGray(window.rgb()), 80) << qPrintable(window.name());
    EXPECT_LT(qGray(base.rgb()), 80) << qPrintable(base.name());
    EXPECT_GT(qGray(text.rgb()), 150) << qPrintable(text.name());
    EXPECT_EQ(shownFolder, QDir(folder).absolutePath());
}
