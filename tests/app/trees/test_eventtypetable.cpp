// The event-type check list against the real skin: click sequences on the
// "All Event" row and three event types, each reporting the checked choice
// as one text; the codes of the checked rows; rows kept once per text; the
// queued select-all from the header; the ground painted without rows.
#include "../widgets/realskin.h"

#include <trees/commontblheaderview.h>
#include <trees/eventtypetblview.h>

#include <testsupport.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Builds a row with a single column, hence one text and one alignment. The key carries the event
// code in its low 32 bits.
COMMON_INDEX_DATA typeRow(const QString &name, qint64 key)
{
    COMMON_INDEX_DATA r;
    r.kind = 5;
    r.texts = QStringList{name};
    r.key = key;
    r.alignments = {int(Qt::AlignLeft | Qt::AlignVCenter)};
    return r;
}

// The view starts with four checked rows: the select-all row at 0, then Motion, Sensor and Video
// Loss at 1 to 3. Tests change it through clicks or direct calls, then compare the reported text
// with states(), which reads the model.
class EventTypeTable : public RealSkinTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the view is built with the skin.
        RealSkinTest::SetUp();
        view = std::make_unique<QEventTypeTblView>(nullptr, realskin::skin(), true, 5);
        view->setFixedSize(203, 165);
        view->addRow(-1, typeRow(QStringLiteral("All Event"), -1));
        view->addRow(-1, typeRow(QStringLiteral("Motion"), 1));
        view->addRow(-1, typeRow(QStringLiteral("Sensor"), 2));
        // The 7 in the upper half of the key must not show up in the code, which is expected to be
        // 3.
        view->addRow(-1, typeRow(QStringLiteral("Video Loss"), (qint64(7) << 32) | 3));
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Clicks the middle of the row's cell, so the row must be within the visible part of the list.
    void click(int row)
    {
        const QRect cell = view->visualRect(view->tableModel()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QList<bool> states() const
    {
        QList<bool> out;
        // Row 0, the select-all row, is included, so each expected list starts with its state.
        for (int row = 0; row < view->tableModel()->rowCount(); ++row)
            out << (view->tableModel()->index(row, 0).data(QCommonTblListModel::kCheckRole).toInt() ==
                    Qt::Checked);
        return out;
    }
    std::unique_ptr<QEventTypeTblView> view;
};

TEST_F(EventTypeTable, EveryClickReportsTheCheckedChoice)
{
    // Every case starts with all rows checked. Clicking 2 unchecks Sensor and takes row 0 with it,
    // leaving "Motion,Video Loss". With 3, 0 the first click clears row 0, so the second one
    // checks everything again. Rechecking the last missing type also brings row 0 back, and the
    // report shrinks to "All Event".
    const struct {
        QList<int> clicks;
        QString report;
        QList<bool> states;
    } cases[] = {
        {{2}, "Motion,Video Loss", {false, true, false, true}},
        {{1, 3}, "Sensor", {false, false, true, false}},
        {{2, 2}, "All Event", {true, true, true, true}},
        {{1, 2, 3}, "", {false, false, false, false}},
        {{1, 2, 3, 3}, "Video Loss", {false, false, false, true}},
        {{1, 2, 3, 1, 2, 3}, "All Event", {true, true, true, true}},
        {{0}, "", {false, false, false, false}},
        {{0, 0}, "All Event", {true, true, true, true}},
        {{3, 0}, "All Event", {true, true, true, true}},
    };
    for (const auto &c : cases) {
        view->setAllChecked(true);
        // Created after the reset, so that the count covers the clicks and nothing else.
        QSignalSpy reports(view.get(), &QEventTypeTblView::selectEventString);
        for (int row : c.clicks)
            click(row);
        // One report per click, even when the resulting choice is empty.
        ASSERT_EQ(reports.count(), c.clicks.size());
        EXPECT_EQ(reports.last().first().toString(), c.report) << c.clicks.size();
        EXPECT_EQ(states(), c.states) << qPrintable(c.report);
    }
}

TEST_F(EventTypeTable, ADisabledRowDoesNotReact)
{
    // The row stays checked while disabled, and no report goes out for the click.
    view->tableModel()->item(2, 0)->setEnabled(false);
    QSignalSpy reports(view.get(), &QEventTypeTblView::selectEventString);
    click(2);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true}));
}

TEST_F(EventTypeTable, CodesAreTheLowWordsOfTheCheckedKeysWithoutTheSelectAllRow)
{
    QList<int> codes;
    view->checkedCodes(codes);
    // Row 0 is checked as well, but its key of -1 adds no code.
    EXPECT_EQ(codes, (QList<int>{1, 2, 3}));
    click(2);
    codes.clear();
    view->checkedCodes(codes);
    EXPECT_EQ(codes, (QList<int>{1, 3}));
    EXPECT_EQ(view->checkedTexts(), (QStringList{"Motion", "Video Loss"}));
    view->setAllChecked(false);
    // With nothing checked the result is a list holding one empty text, not an empty list.
    EXPECT_EQ(view->checkedTexts(), QStringList{QString()});
    EXPECT_FALSE(view->isAllChecked());
}

TEST_F(EventTypeTable, RowsWithEqualTextsAreAddedOnceAndStartChecked)
{
    // The text alone decides what counts as a duplicate: key 42 differs from the existing 1, yet
    // no row is added.
    view->addRow(-1, typeRow(QStringLiteral("Motion"), 42));
    // A position of 1 inserts before Motion, whereas -1 appends. Four rows and one new one make
    // five.
    view->addRow(1, typeRow(QStringLiteral("Audio"), 4));
    ASSERT_EQ(view->tableModel()->rowCount(), 5);
    EXPECT_EQ(view->tableModel()->index(1, 0).data().toString(), "Audio");
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true, true}));
}

TEST_F(EventTypeTable, TheHeadersSelectAllArrivesQueued)
{
    emit view->tableHeader()->signalSelectAllCheckBox(false);
    // A queued call runs from the event loop, so right after the emit nothing has changed. The
    // wait below lets the loop run.
    EXPECT_EQ(states(), (QList<bool>{true, true, true, true})) << "not yet";
    EXPECT_TRUE(orvtest::waitUntil([&] { return states() == QList<bool>{false, false, false, false}; },
                                   2000));
}

TEST_F(EventTypeTable, AnEmptyListStillShowsItsRowLines)
{
    QEventTypeTblView empty(nullptr, realskin::skin(), true, 5);
    empty.setFixedSize(203, 165);
    empty.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
    const QImage picture = empty.viewport()->grab().toImage();
    const QColor grid = realskin::skin()->get_skin_line_info(1)->color;
    const QColor ground = *realskin::skin()->get_define_color(10);
    // The division counts whole rows only, so a cut-off row at the bottom is not examined.
    for (int k = 1; k <= picture.height() / QCommonCheckTblView::kRowHeight; ++k) {
        // The line takes the last pixel row of each row, hence the -1. Five pixels higher lies
        // plain ground.
        const int y = k * QCommonCheckTblView::kRowHeight - 1;
        EXPECT_EQ(picture.pixelColor(100, y), grid) << k;
        EXPECT_EQ(picture.pixelColor(100, y - 5), ground) << k;
    }
}

TEST_F(EventTypeTable, WithoutCheckPicturesTheListStillHasItsModelAndDelegate)
{
    // A list that is not checkable needs no check pictures; one built
    // without a skin at all still works with the application's look.
    QEventTypeTblView bare(nullptr, nullptr, true, 5);
    ASSERT_NE(bare.tableModel(), nullptr);
    EXPECT_EQ(bare.itemDelegate(), bare.tableDelegate());
    bare.addRow(-1, typeRow(QStringLiteral("All Event"), -1));
    bare.addRow(-1, typeRow(QStringLiteral("Motion"), 1));
    QSignalSpy reports(&bare, &QEventTypeTblView::selectEventString);
    // The list is not shown, so the two steps are made by hand: change the state in the model,
    // then tell the view about it.
    bare.tableModel()->setRowChecked(bare.tableModel()->index(1, 0), false);
    bare.slotCheckClicked(1, false);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.first().first().toString(), "");
    // Motion was the only event type, so unchecking it leaves nothing chosen and the select-all
    // row is off too; 0 is Qt::Unchecked.
    EXPECT_EQ(bare.tableModel()->index(0, 0).data(QCommonTblListModel::kCheckRole).toInt(), 0);
}

} // namespace
