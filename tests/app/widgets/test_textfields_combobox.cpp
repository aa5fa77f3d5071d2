// The kit's combo box through real window events: the list's height and
// place, its modality, what a press outside it and on its rows does, the
// choices and summaries of check rows, and the programmatic choice.
#include "probes.h"

#include <widgets/ivoracombobox.h>
#include <widgets/ivoracommonwidget.h>
#include <widgets/ivoradroplist.h>
#include <widgets/vkscrollbar.h>

#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace probes;

namespace {

using Item = QIvoraComboboxItem;

// Colours in the record's own state order: normal, hovered, pressed,
// selected, disabled.
COMBO_STYLE_T style(QFont *font)
{
    // The record keeps only a pointer to the font, so the font has to outlive each box built with
    // it.
    COMBO_STYLE_T s;
    s.font = font;
    // Translates between two numberings: i is the slot in the record, order[i] the state number
    // used by the probes. Slot 1 gets the hover colour whatever number Hover has.
    const int order[5] = {Normal, Hover, Pressed, Selected, Disabled};
    for (int i = 0; i < 5; ++i) {
        s.textColors[i] = colour(Text, order[i]);
        s.backgroundColors[i] = colour(Fill, order[i]);
        s.borderColors[i] = colour(Frame, order[i]);
    }
    return s;
}

// A combo box 200 x 22 at (20, 20) in a window at (100, 100).
class ComboTest : public ::testing::Test
{
protected:
    // Builds the window but leaves it hidden, so that a test can still add rows, move it or change
    // its modality before calling show().
    void SetUp() override
    {
        font.setPixelSize(12);
        host = std::make_unique<QDialog>();
        host->setGeometry(100, 100, 300, 400);
        combo = new QIvoraCombobox(style(&font), style(&font), host.get());
        combo->setGeometry(20, 20, 200, 22);
        mark = solid(QSize(12, 12), colour(Checked, Normal));
    }
    // The cursor position outlives a test. Parking it at (0, 0) keeps it off the next test's
    // window, which starts at x 100.
    void TearDown() override { QCursor::setPos(0, 0); }

    // A failed assertion in this helper, as in open(), ends only the helper; the calling test runs
    // on with the failure recorded.
    void show()
    {
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    QIvoraDroplist *list() const { return combo->droplist(); }
    // The box takes over the record, so no test deletes it. The returned pointer serves to compare
    // with what the box reports later. The check mark is shared: each record points at the
    // fixture's one pixmap.
    Item *add(int kind, const char *text, bool selectAll = false, int value = 0)
    {
        auto *record = new Item(kind);
        record->text = QString::fromLatin1(text);
        record->checkMark = &mark;
        record->selectAll = selectAll;
        record->value = value;
        combo->insertItemData(record);
        return record;
    }
    // A press and release on the face, as the window system delivers them.
    void clickFace()
    {
        // Sent to the window and not to the box itself, so Qt routes it as it would a real click,
        // an open popup included. The point (30, 11) on the box is (50, 31) in the window.
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          combo->mapTo(host.get(), QPoint(30, 11)));
        QCoreApplication::processEvents();
    }
    // Needs a closed list: the same click on the face closes an open one.
    void open()
    {
        clickFace();
        ASSERT_TRUE(list()->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list()));
        // The pointer comes into the list before it clicks a row.
        send(list(), QEvent::Enter);
    }
    // Needs an open list. The index counts separators too, and half the row's height finds its
    // middle for either kind: y 11 in a text row, y 1 in a separator.
    void clickRow(int index)
    {
        QIvoraDroplistItem *row = combo->items().at(index);
        QTest::mouseClick(list()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          row->mapTo(list(), QPoint(30, row->height() / 2)));
        // Row clicks are handled queued, after the release.
        QCoreApplication::processEvents();
    }
    std::string summary() const { return combo->dropdown()->summaryText().toStdString(); }
    // Reads the records, not the painted marks, in row order.
    std::vector<bool> ticks() const
    {
        std::vector<bool> out;
        for (QIvoraDroplistItem *row : combo->items())
            out.push_back(row->itemData()->checked);
        return out;
    }

    // Members die in reverse order, so host and the box inside it go before the font and the check
    // mark they point to.
    QFont font;
    QPixmap mark;
    std::unique_ptr<QDialog> host;
    // Owned by host and deleted with it, so it must not be used after host.reset().
    QIvoraCombobox *combo = nullptr;
};

// A list's contents and the height expected for them. The name becomes part of the test's name, so
// it may hold only letters, digits and underscores.
struct HeightCase
{
    const char *name;
    int text;
    int separators;
    int height;
    bool scrolls;
};

class ComboListHeight : public ComboTest, public ::testing::WithParamInterface<HeightCase>
{
};

// A text row counts 22 and a separator 2, up to ten and a half rows: 3 x 22 + 2 = 68 and 10 x 22 +
// 3 x 2 = 226 fit, while 11 x 22 = 242 is cut to 10.5 x 22 = 231.
TEST_P(ComboListHeight, CountsRowsUpToTenAndAHalf)
{
    const HeightCase c = GetParam();
    auto *bar = new UI::QVkScrollBar(Qt::Vertical, combo);
    combo->setVerticalScrollBar(bar);
    for (int i = 0; i < c.text; ++i)
        add(Item::Text, "row");
    for (int i = 0; i < c.separators; ++i)
        add(Item::Separator, "");
    show();
    open();
    EXPECT_EQ(list()->height(), c.height);
    // Two less than the box's width of 200.
    EXPECT_EQ(list()->width(), 198);
    EXPECT_EQ(bar->isVisible(), c.scrolls);
    // Rows keep their full width and height in the scrolling cases as well, so the bar takes no
    // room from them.
    for (QIvoraDroplistItem *row : combo->items()) {
        EXPECT_EQ(row->width(), 198);
        EXPECT_EQ(row->height(), row->itemData()->kind == Item::Separator ? 2 : 22);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboListHeight,
                         ::testing::Values(HeightCase{"three_rows_one_separator", 3, 1, 68, false},
                                           HeightCase{"ten_rows_three_separators", 10, 3, 226, false},
                                           HeightCase{"eleven_rows", 11, 0, 231, true},
                                           HeightCase{"twelve_rows", 12, 0, 231, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// Where the list should open for a window position and a drop direction. As the cases show, 0
// picks a side by the room left, 1 is below, 2 above, and a value such as 7 leaves the list where
// it was.
struct PlaceCase
{
    const char *name;
    // The window's top on the 600-pixel offscreen screen.
    int windowY;
    int direction;
    enum Where { Below, Above, Unmoved } where;
};

class ComboListPlace : public ComboTest, public ::testing::WithParamInterface<PlaceCase>
{
};

// The list is 3 x 22 + 2 = 68 high. With the window at y 520 the box ends at 520 + 20 + 22 = 562,
// and 562 + 68 = 630 passes the screen's 600, so automatic placement goes above. At y 100 the list
// ends at 210 and fits below.
TEST_P(ComboListPlace, FollowsTheDropDirectionAndTheScreenBottom)
{
    const PlaceCase c = GetParam();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().height(), 600);
    host->setGeometry(100, c.windowY, 300, 60);
    for (int i = 0; i < 3; ++i)
        add(Item::Text, "row");
    add(Item::Separator, "");
    combo->setDropDirection(c.direction);
    // A position that neither placement gives, so that a list left alone can be told from one that
    // was placed.
    list()->move(7, 7);
    show();
    open();
    // One pixel in from the box's left edge, directly under its 22 pixels.
    const QPoint below = combo->mapToGlobal(QPoint(1, 22));
    // Higher by the whole list, 68 pixels, so that its bottom edge meets the box's top.
    const QPoint above = combo->mapToGlobal(QPoint(1, -68));
    const QPoint expected = c.where == PlaceCase::Below ? below : c.where == PlaceCase::Above ? above : QPoint(7, 7);
    EXPECT_EQ(list()->pos(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboListPlace,
                         ::testing::Values(PlaceCase{"auto_room_below", 100, 0, PlaceCase::Below},
                                           PlaceCase{"auto_near_bottom", 520, 0, PlaceCase::Above},
                                           PlaceCase{"below_near_bottom", 520, 1, PlaceCase::Below},
                                           PlaceCase{"above_with_room_below", 100, 2, PlaceCase::Above},
                                           PlaceCase{"other_value_leaves_it", 100, 7, PlaceCase::Unmoved}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ComboTest, TheListIsApplicationModalOverAModalWindowOnly)
{
    add(Item::Text, "row");
    for (Qt::WindowModality modality : {Qt::NonModal, Qt::WindowModal, Qt::ApplicationModal}) {
        SCOPED_TRACE(modality);
        // Qt applies a new modality only when a window is shown again, so it must be hidden before
        // the change.
        host->hide();
        host->setWindowModality(modality);
        show();
        open();
        EXPECT_EQ(list()->windowModality(), modality == Qt::NonModal ? Qt::NonModal : Qt::ApplicationModal);
        // Called by name, so a renamed slot fails here at run time and not in the build. The list
        // must be closed before the next round, where the click in open() would otherwise close
        // it.
        QMetaObject::invokeMethod(combo, "closeDropList");
        EXPECT_FALSE(list()->isVisible());
    }
}

// Follows the signal, the list and the face together: the face looks pressed as long as the list
// is open and returns to normal when a press outside closes it.
TEST_F(ComboTest, APressOutsideTheListSignalsAndClosesItAPressOnARowDoesNot)
{
    add(Item::Check, "A");
    add(Item::Check, "B");
    show();
    QSignalSpy deactivations(list(), &QIvoraDroplist::signalWindowDeactivate);
    open();
    EXPECT_EQ(combo->dropdown()->colorState(), int(COMBO_STYLE_T::Pressed));
    EXPECT_TRUE(combo->dropdown()->isPressed());

    clickRow(0);
    EXPECT_EQ(deactivations.count(), 0);
    EXPECT_TRUE(list()->isVisible()) << "a check row keeps the list open";

    // The press lands on the window under the list; the popup takes it.
    QTest::mouseClick(host->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(280, 380));
    QCoreApplication::processEvents();
    EXPECT_EQ(deactivations.count(), 1);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(combo->dropdown()->colorState(), int(COMBO_STYLE_T::Normal));
    EXPECT_FALSE(combo->dropdown()->isPressed());

    open();
    clickFace();
    EXPECT_FALSE(list()->isVisible()) << "a second click on the face closes the list";
}

// Each ticked row adds its text and ", ", the last one included, so two ticks read "A, B, ". Only
// the full set drops this form and shows the last row's text alone.
TEST_F(ComboTest, CheckRowsWithoutASelectAllRowSummariseAndKeepTheListOpen)
{
    for (const char *text : {"A", "B", "C"})
        add(Item::Check, text);
    show();
    QSignalSpy changes(combo, &QIvoraCombobox::itemChange);
    open();
    clickRow(0);
    EXPECT_EQ(summary(), "A, ");
    clickRow(1);
    EXPECT_EQ(summary(), "A, B, ");
    clickRow(2);
    EXPECT_EQ(summary(), "C") << "all ticked and no select-all row: the last row's text";
    EXPECT_EQ(changes.count(), 3);
    EXPECT_TRUE(list()->isVisible());
    // The current row is the one clicked last, whatever the ticks say.
    EXPECT_EQ(combo->currentIndex(), 2);
    clickRow(0);
    EXPECT_EQ(summary(), "B, C, ");
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(combo->checkedItems().size(), 2);
}

// Row 0 is tied to the others in both directions. Ticking the last open row ticks it too, and
// unticking any row unticks it, leaving only the rows still ticked in the summary. A click on it
// ticks everything, or clears everything if it was ticked already.
TEST_F(ComboTest, TheSelectAllRowFollowsTheOthersAndTicksThemAll)
{
    add(Item::Check, "All", true);
    add(Item::Check, "A");
    add(Item::Check, "B");
    show();
    open();
    clickRow(1);
    EXPECT_EQ(summary(), "A, ");
    clickRow(2);
    EXPECT_EQ(summary(), "All");
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true}));
    clickRow(1);
    EXPECT_EQ(summary(), "B, ");
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true}));
    clickRow(0);
    EXPECT_EQ(summary(), "All");
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true}));
    for (QIvoraDroplistItem *row : combo->items())
        EXPECT_FALSE(row->isFocused()) << "select-all clears every row's mark";
    clickRow(0);
    EXPECT_EQ(summary(), "");
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
}

// A text row closes the list, so the test opens it again before the next click; a separator does
// not, so the click on row 2 needs no new open().
TEST_F(ComboTest, TextRowsCloseTheListSeparatorsChangeNothingButSignal)
{
    Item *first = add(Item::Text, "first");
    add(Item::Separator, "");
    Item *all = add(Item::Text, "everything", true);
    add(Item::Check, "tick");
    show();
    QSignalSpy changes(combo, &QIvoraCombobox::itemChange);
    open();
    clickRow(0);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(combo->currentItemData(), first);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(combo->items().at(0)->isFocused());

    open();
    clickRow(1);
    EXPECT_TRUE(list()->isVisible());
    EXPECT_EQ(combo->currentItemData(), first);
    // Choosing a text row ticks its record as well, and the separator click leaves that tick
    // alone.
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(changes.count(), 2) << "a separator still signals";

    clickRow(2);
    EXPECT_EQ(combo->currentItemData(), all);
    EXPECT_EQ(ticks(), (std::vector<bool>{true, true, true, true})) << "a select-all text row marks every record";
    EXPECT_FALSE(combo->items().at(0)->isFocused());
    EXPECT_TRUE(combo->items().at(2)->isFocused());
}

// The window is never shown: choosing by index, value or record works without a visible list. The
// signal count is followed throughout, as it tells a real choice from a call that does nothing.
TEST_F(ComboTest, SetCurrentIndexRunsTheClickButNotForTheCurrentRowAndClearsSilently)
{
    add(Item::Text, "zero", false, 10);
    Item *one = add(Item::Text, "one", false, 11);
    add(Item::Check, "two", false, 12);
    QSignalSpy changes(combo, &QIvoraCombobox::itemChange);
    EXPECT_EQ(combo->currentIndex(), -1);
    combo->setCurrentIndex(-1);
    EXPECT_EQ(changes.count(), 0);

    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->currentItemData(), one);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(changes.count(), 1);
    combo->setCurrentIndex(1);
    EXPECT_EQ(changes.count(), 1) << "the current index again does nothing";

    combo->setCurrentIndex(-1);
    EXPECT_EQ(combo->currentItemData(), nullptr);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(changes.count(), 1) << "clearing is silent";

    // Value 12 belongs to the third row, so this acts like a click on index 2 and signals once.
    combo->setCurrentValue(12);
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true})) << "a check row toggles";
    EXPECT_EQ(changes.count(), 2);
    combo->setCurrentItemData(nullptr);
    EXPECT_EQ(combo->currentIndex(), 2) << "a null record is ignored";
    // A record that no row holds clears the choice, unlike null, which leaves it alone. It lives
    // on the stack, so the box must not take ownership of it.
    Item stranger(Item::Text);
    combo->setCurrentItemData(&stranger);
    EXPECT_EQ(combo->currentIndex(), -1);
    // Neither value 99 nor index 7 exists. The unchanged count of 2 covers both calls and the
    // foreign record before them.
    combo->setCurrentValue(99);
    combo->setCurrentIndex(7);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(combo->findItemDataByValue(11), one);
    EXPECT_EQ(combo->findItemByValue(99), nullptr);
}

// After the insertion at 0 the rows are color, shown, made here; replacing index 2 puts the icon
// in the last place. Index 9 is out of range and adds nothing, so one icon and three rows remain.
TEST_F(ComboTest, OwnsItsRecordsAndRowsBeyondClear)
{
    Item *shown = add(Item::Text, "shown");
    combo->addItem(Item::Check, QStringLiteral("made here"), QVariant(5), 42);
    combo->insertItemDataAt(0, new Item(Item::Color));
    combo->replaceItemDataAt(2, new Item(Item::Icon));
    combo->replaceItemDataAt(9, new Item(Item::Icon));
    EXPECT_EQ(combo->itemsOfKind(Item::Icon).size(), 1);
    ASSERT_EQ(combo->items().size(), 3);
    combo->setCurrentItemData(shown);
    show();
    // A copy of the row pointers, read again after clear(). That works only because the box hides
    // cleared rows and does not delete them at once.
    const QList<QIvoraDroplistItem *> before = combo->items();
    combo->clear();
    EXPECT_TRUE(combo->items().isEmpty());
    EXPECT_EQ(combo->currentItemData(), shown) << "the face keeps its record";
    for (QIvoraDroplistItem *row : before)
        EXPECT_FALSE(row->isVisible()) << "a cleared row shows no more";
    // Paints immediately, with the face still showing the record from before clear(); had that
    // record been deleted, this would read freed memory.
    combo->dropdown()->repaint();
    add(Item::Text, "new");
    open();
    EXPECT_EQ(list()->height(), 22);
    // Turns null by itself when the list is destroyed. The list has no parent, so deleting the
    // window reaches it only through the box.
    QPointer<QIvoraDroplist> dropList = list();
    host.reset();
    EXPECT_TRUE(dropList.isNull()) << "the parentless list goes with the box";
}

} // namespace
