// The page framework under the setup tabs: the button strip's ids and
// indexes, the tab dialog's page slots and their life, what the setup tabs
// forward to their pages, and the setup tab bar, over the real skin.
#include "../setupfixture.h"
#include "../setuppages.h"

#include <setup/devices/qdevicedlg.h>
#include <setup/events/qeventdlg.h>
#include <setup/framework/qmenudialog.h>
#include <setup/framework/qmenuwidget.h>
#include <setup/framework/qsetuptab.h>
#include <setup/framework/qtabdialog.h>
#include <setup/tables/qcmnheaderview.h>
#include <setup/tables/qcmnsetuptablestyleditemdelegate.h>
#include <setup/trees/qcmnsetuptreeheaderview.h>
#include <setup/trees/qcmnsetuptreestyleditemdelegate.h>
#include <setup/users/quserdlg.h>
#include <widgets/textcolorbutton.h>

#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes down what a strip tells its owner, in order. The strip comes with each index, so a test
// can check who called as well as what was chosen.
class RecordingCallback : public QMenuWidget::Callback
{
public:
    void onMenuClicked(QMenuWidget *strip, int index) override { calls << qMakePair(strip, index); }
    QList<QPair<QMenuWidget *, int>> calls;
};

// The order in which a page is closed and deleted.
class LoggingPage : public QMenuDialog
{
public:
    LoggingPage(QWidget *parent, Qt::WindowFlags flags) : QMenuDialog(parent, flags) {}
    // The derived destructor runs before that of QMenuDialog, so the entry is made while the page
    // is only beginning to go.
    ~LoggingPage() override { log() << QStringLiteral("delete"); }
    // The list is static so that it can still be read after the pages are gone. It also keeps
    // entries between tests, so a test clears it first.
    static QStringList &log()
    {
        static QStringList entries;
        return entries;
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        log() << QStringLiteral("close");
        // The entry is extra; the event still gets the page's normal handling.
        QMenuDialog::closeEvent(event);
    }
};

// Any page type, as the editors add them.
class EditorDialog : public QTabDialog
{
public:
    // Public ways to add a page of any type, so the tests can call them from outside the dialog.
    template <typename T> T *add(const QString &title) { return addPage<T>(title); }
    template <typename T> T *addSetup(const QString &title) { return addSetupPage<T>(title); }
};

class SetupFramework : public SetupSkinTest
{
};

} // namespace

TEST_F(SetupFramework, StripIdsIndexesAndTheCallback)
{
    RecordingCallback callback;
    QMenuWidget strip(nullptr, &callback);
    EXPECT_EQ(strip.currentIndex(), -1);
    ASSERT_EQ(strip.addButton(QStringLiteral("Name")), 0);
    ASSERT_EQ(strip.addButton(QStringLiteral("Rights")), 1);
    ASSERT_EQ(strip.addButton(QStringLiteral("Devices")), 2);
    // Ids are the index plus one: index 0 has id 1 and index 2 has id 3.
    EXPECT_EQ(strip.buttonId(0), 1);
    EXPECT_EQ(strip.buttonId(2), 3);

    // The slot takes an id and not an index, so 1 chooses the first button.
    strip.slotClickedMenuButton(1);
    EXPECT_EQ(strip.currentIndex(), 0);
    EXPECT_TRUE(strip.button(0)->isSelected());
    EXPECT_FALSE(strip.button(1)->isSelected());

    // A click goes through the mapper with the button's id.
    strip.button(2)->click();
    EXPECT_EQ(strip.currentIndex(), 2);
    EXPECT_TRUE(strip.button(2)->isSelected());
    EXPECT_FALSE(strip.button(0)->isSelected());

    // An id no button has: all unselected, the index stays, the callback hears it.
    strip.slotClickedMenuButton(9);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(strip.button(i)->isSelected()) << i;
    EXPECT_EQ(strip.currentIndex(), 2);
    // The last entry comes from id 9: the callback gets the index that stayed, 2, and not the
    // unknown id.
    const QList<QPair<QMenuWidget *, int>> expected{{&strip, 0}, {&strip, 2}, {&strip, 2}};
    EXPECT_EQ(callback.calls, expected);

    // The argument comes back whether or not anything changed: 2 is already current, and -1 and 3
    // lie outside the three buttons. The result therefore cannot be used to see if the call
    // worked; currentIndex() can.
    for (int index : {2, -1, 3}) {
        EXPECT_EQ(strip.setCurrentIndex(index), index);
        EXPECT_EQ(strip.currentIndex(), 2) << index;
    }
    EXPECT_EQ(strip.setCurrentIndex(1), 1);
    EXPECT_EQ(strip.currentIndex(), 1);

    // Pages by index; outside the strip nothing.
    QWidget page;
    strip.setButtonPage(1, &page);
    strip.setButtonPage(7, &page);
    EXPECT_EQ(strip.getButtonPage(1), &page);
    EXPECT_EQ(strip.getButtonPage(7), nullptr);
    EXPECT_EQ(strip.indexOfPage(&page), 1);
    // Removing a button that is not there answers with the index given and leaves the count alone.
    EXPECT_EQ(strip.removeButton(5), 5);
    EXPECT_EQ(strip.count(), 3);
}

TEST_F(SetupFramework, AnEmptyTextTakesTheLastDefaultWidth)
{
    QMenuWidget strip(nullptr, nullptr);
    QFont font = *realskin::skin()->get_font(22);
    strip.setTextFontAndColors(font, Qt::black, Qt::black, Qt::black, Qt::black, Qt::black);
    // The given width serves only until a text has been measured; the height goes on applying to
    // later buttons.
    strip.setButtonSize(77, 30);
    strip.addButton(QString());
    EXPECT_EQ(strip.button(0)->width(), 77) << "no text yet: the given width";
    const QString text = QStringLiteral("Favorites");
    strip.addButton(text);
    // A button with text is as wide as the text plus 32, so a text of 60 pixels gives 92.
    const int width = QFontMetrics(font).horizontalAdvance(text) + 32;
    EXPECT_EQ(strip.button(1)->width(), width);
    // Falls back to the width worked out for the button before it, not to the 77 set at the start.
    strip.addButton(QString());
    EXPECT_EQ(strip.button(2)->width(), width);
    EXPECT_EQ(strip.button(2)->height(), 30);
}

TEST_F(SetupFramework, PageSlotsVisibilityAndEscape)
{
    EditorDialog dialog;
    QList<ScriptedPage *> pages;
    for (int i = 0; i < 6; ++i)
        pages << dialog.add<ScriptedPage>(QStringLiteral("Page %1").arg(i));
    ASSERT_TRUE(dialog.menuStrip());
    EXPECT_EQ(dialog.menuStrip()->count(), 6) << "the sixth button still shows";
    // The first five pages each get a slot. The sixth still adds a button, so the strip's count
    // can be larger than the number of pages that page() can find.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dialog.page(i), pages[i]) << i;
    EXPECT_EQ(dialog.page(5), nullptr) << "a sixth page gets no slot";
    EXPECT_EQ(pages[0]->height(), 468);
    EXPECT_TRUE(pages[0]->isHidden());

    dialog.show();
    EXPECT_EQ(dialog.setCurrentPage(2), 6);
    // Choosing through the dialog both shows the page and activates it, and only the chosen page
    // hears of it.
    EXPECT_EQ(pages[2]->actives, QList<bool>{true});
    EXPECT_TRUE(pages[1]->actives.isEmpty());
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_FALSE(pages[1]->isVisible());
    // Choosing on the strip shows, never activates.
    dialog.menuStrip()->slotClickedMenuButton(2);
    EXPECT_TRUE(pages[1]->isVisible());
    EXPECT_FALSE(pages[2]->isVisible());
    EXPECT_TRUE(pages[1]->actives.isEmpty());

    // The result says whether the visibility changed, not whether the page is now visible: hiding
    // page 3, which is hidden already, gives false, while showing it and hiding it again both give
    // true.
    EXPECT_FALSE(pages[3]->setPageVisible(false)) << "already hidden";
    EXPECT_TRUE(pages[3]->setPageVisible(true));
    EXPECT_TRUE(pages[3]->setPageVisible(false));

    QTest::keyClick(pages[1], Qt::Key_Escape);
    // Both the page and the dialog around it must stay, so the key may not reach the dialog as a
    // wish to close either.
    EXPECT_TRUE(pages[1]->isVisible()) << "Escape in a page closes nothing";
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(SetupFramework, TheTabDialogClosesItsPagesBeforeDeletingThem)
{
    // The log is static and may hold entries of an earlier run.
    LoggingPage::log().clear();
    {
        // The dialog lives in its own block so that its destructor has finished before the log is
        // read.
        EditorDialog dialog;
        dialog.addSetup<LoggingPage>(QStringLiteral("Group"));
        dialog.show();
        ASSERT_TRUE(dialog.page(0)->isVisible());
    }
    EXPECT_EQ(LoggingPage::log(), (QStringList{"close", "delete"}));
}

TEST_F(SetupFramework, SetupTabsForwardToTheirPages)
{
    // Only the address of this configuration matters for the forwarding: the scripted pages note
    // which pointer they were handed.
    QGlobalConfig copy;
    QDeviceDlg devices(nullptr, Qt::WindowFlags());
    QUserDlg users(nullptr, Qt::WindowFlags());
    QEventDlg events(nullptr, Qt::WindowFlags());
    ASSERT_TRUE(devices.menuStrip());
    EXPECT_TRUE(devices.menuStrip()->isHidden());
    EXPECT_EQ(devices.menuStrip()->button(0)->text(), QStringLiteral("Group"));
    EXPECT_EQ(devices.menuStrip()->currentIndex(), 0) << "the first button is chosen";
    EXPECT_TRUE(devices.registerPage());

    // What the tabs have in common goes through QTabDialog; setConfig and applyChanges are called
    // on the concrete tab through small functions, so one loop can serve the three types.
    struct Tab {
        QTabDialog *dialog;
        std::function<int(QGlobalConfig *)> setConfig;
        std::function<int(QGlobalConfig *, int)> apply;
    };
    const Tab tabs[] = {
        {&devices, [&](QGlobalConfig *c) { return devices.setConfig(c); },
         [&](QGlobalConfig *c, int f) { return devices.applyChanges(c, f); }},
        {&users, [&](QGlobalConfig *c) { return users.setConfig(c); },
         [&](QGlobalConfig *c, int f) { return users.applyChanges(c, f); }},
        {&events, [&](QGlobalConfig *c) { return events.setConfig(c); },
         [&](QGlobalConfig *c, int f) { return events.applyChanges(c, f); }},
    };
    for (const Tab &tab : tabs) {
        // The scripted page takes the place of the tab's page and answers 3 to an apply, which
        // must come back unchanged through the tab.
        ScriptedPage *page = scriptPage(tab.dialog, 3);
        // A null configuration is refused with -1 and never reaches the page.
        EXPECT_EQ(tab.setConfig(nullptr), -1);
        EXPECT_TRUE(page->configs.isEmpty());
        tab.setConfig(&copy);
        EXPECT_EQ(page->configs, QList<QGlobalConfig *>{&copy});
        EXPECT_EQ(tab.apply(&copy, 1), 3);
        tab.dialog->setActive(true);
        tab.dialog->setActive(false);
        EXPECT_EQ(page->actives, (QList<bool>{true, false}));
        // An empty slot ends the apply.
        tab.dialog->replacePageForTest(0, nullptr);
        EXPECT_EQ(tab.apply(&copy, 1), -2);
    }
    EXPECT_EQ(devices.setConfig(&copy), -2) << "the Devices tab answers -2 all the same";
}

TEST_F(SetupFramework, PagesTakeTheSkinOfTheContext)
{
    QMenuDialog page;
    GUI_SKIN::CSkinEntry *skin = realskin::skin();
    EXPECT_EQ(page.skin(), skin);
    EXPECT_EQ(page.backgroundColor(), *skin->get_define_color(9));
    EXPECT_EQ(page.borderPen().color(), skin->get_skin_line_info(3)->color);
    // Compared as a pointer: the page uses the skin's own font object, whereas its colours are
    // compared by value.
    EXPECT_EQ(page.pageFont(), skin->get_font(19));

    // From here on a new page finds no skin. It must still come up, with an invalid colour and no
    // font, so code that uses pageFont() has to expect null.
    SetupContext::instance()->skin = nullptr;
    QMenuDialog bare;
    EXPECT_FALSE(bare.backgroundColor().isValid());
    EXPECT_EQ(bare.pageFont(), nullptr);
}

TEST_F(SetupFramework, TheTabBarKeepsItsHeightAndFillsByState)
{
    // A small and a large font, both expected to give a bar 40 high: the height does not follow
    // the text.
    for (int pointSize : {8, 30}) {
        SCOPED_TRACE(pointSize);
        QSetupTab tabs(nullptr, &container);
        QSetupTabBar *bar = tabs.setupTabBar();
        ASSERT_TRUE(bar);
        QFont font = bar->font();
        font.setPointSize(pointSize);
        bar->setFontAndTextColors(font, Qt::black, Qt::gray, Qt::white);
        // By the checks below, the second fill is for the tab under the mouse and the third for
        // the current one; the first and the last are for the other tabs.
        const QColor fills[4] = {QColor(10, 20, 30), QColor(40, 50, 60), QColor(70, 80, 90),
                                 QColor(100, 110, 120)};
        bar->setTabColors(fills[0], fills[1], fills[2], fills[3]);
        // Declared after tabs, so they are destroyed before it. A widget that goes first takes
        // itself out of its parent, so the tab widget does not delete these two a second time.
        QWidget a, b;
        tabs.addTab(&a, QIcon(), 16, 16, QStringLiteral("Devices"));
        tabs.addTab(&b, QIcon(), 16, 16, QStringLiteral("User"));
        tabs.resize(600, 300);
        tabs.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
        tabs.activateWindow();
        EXPECT_EQ(bar->height(), 40);
        EXPECT_TRUE(tabs.corner() && tabs.corner()->isHidden());

        const QImage image = bar->grab().toImage();
        // One pixel in from the corner, to read the fill and not the icon or the text.
        const QPoint inFirst = bar->tabRect(0).topLeft() + QPoint(1, 1);
        const QPoint inSecond = bar->tabRect(1).topLeft() + QPoint(1, 1);
        EXPECT_EQ(QColor(image.pixel(inFirst)), fills[2]) << "current";
        const QColor other(image.pixel(inSecond));
        // Whether the window really becomes active is up to the platform, so both fills are
        // accepted.
        EXPECT_TRUE(other == fills[0] || other == fills[3]) << "not current: normal or inactive";

        // The mouse over the other tab gives it the hover fill.
        QTest::mouseMove(bar, bar->tabRect(1).center());
        QCoreApplication::processEvents();
        EXPECT_EQ(QColor(bar->grab().toImage().pixel(inSecond)), fills[1]) << "under the mouse";
    }
}

namespace {

// A table of three columns under a header of the kind asked.
template <typename Header> struct HeaderedTable {
    // The header is created with the view as its parent, which works because members are built in
    // the order of their declaration, view before header. The view then owns the header, so it is
    // not deleted here. On the way out the view goes before the model it shows.
    HeaderedTable(OvContainer *container, bool box, const QStringList &names)
        : model(2, names.size()), header(new Header(&view, container, box))
    {
        header->setColumnNames(names);
        view.setHorizontalHeader(header);
        // The header is given the model before and after the view has it, and QTableView hands it
        // over to its header as well. A header that adds menu entries on each call would show them
        // more than once.
        header->setModel(&model);
        view.setModel(&model);
        header->setModel(&model);
        view.resize(600, 200);
        // Three columns of 200 fill the 600 wide view exactly; a fourth would reach past its edge.
        for (int c = 0; c < names.size(); ++c)
            view.setColumnWidth(c, 200);
    }
    QStandardItemModel model;
    QTableView view;
    Header *header;
};

// Paints one cell onto a magenta picture and returns it. The cell starts at left, 40 by default,
// so a pixel at x = 5 is still magenta unless the delegate painted outside its cell.
QImage paintCell(QStyledItemDelegate &delegate, const QModelIndex &index, bool selected, int left = 40)
{
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(left, 0, 200 - left, 30);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    delegate.paint(&painter, option, index);
    return image;
}

} // namespace

TEST_F(SetupFramework, TheHeaderIs44HighAndItsMenuSkipsDevInfo)
{
    HeaderedTable<QCmnHeaderView> table(&container, false, {"Title", "DevInfo", "Address"});
    QCmnHeaderView *header = table.header;
    // Equal limits fix the height, so neither layout nor font can change it.
    EXPECT_EQ(header->minimumHeight(), 44);
    EXPECT_EQ(header->maximumHeight(), 44);
    QTreeView tree;
    auto *treeHeader = new QCmnSetupTreeHeaderView(&tree, &container, false);
    EXPECT_EQ(treeHeader->height(), 44);
    EXPECT_EQ(treeHeader->sizeHint().height(), 44);

    // setModel ran twice: one set of entries all the same.
    const QList<QAction *> actions = header->columnMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Title"));
    EXPECT_FALSE(actions[0]->isEnabled()) << "the title column cannot be hidden";
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Address"));
    EXPECT_TRUE(actions[1]->isEnabled());
    // The action carries the model's column and not its place in the menu: Address is the second
    // entry but column 2, because DevInfo was skipped.
    EXPECT_EQ(actions[1]->data().toInt(), 2);
    EXPECT_EQ(table.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Title"));
    // QStandardItemModel names a column without a title by its number from 1, so column 1 reads
    // "2".
    EXPECT_EQ(table.model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("2"))
        << "DevInfo keeps the model's own title";
    // One action both hides and shows: each trigger turns the state round.
    actions[1]->trigger();
    EXPECT_TRUE(header->isSectionHidden(2));
    actions[1]->trigger();
    EXPECT_FALSE(header->isSectionHidden(2));

    // Only the middle columns record an order.
    header->sortIndicatorChanged(0, Qt::DescendingOrder);
    header->sortIndicatorChanged(2, Qt::DescendingOrder);
    EXPECT_EQ(header->sortedColumn(), -1);
    header->sortIndicatorChanged(1, Qt::DescendingOrder);
    EXPECT_EQ(header->sortedColumn(), 1);
    // Qt::DescendingOrder has the value 1.
    EXPECT_EQ(header->sortOrder(1), 1);
}

TEST_F(SetupFramework, TheSelectAllBoxEmitsOnlyOnAHit)
{
    {
        HeaderedTable<QCmnHeaderView> table(&container, true, {"Name", "Address", "Port"});
        table.view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
        QCmnHeaderView *header = table.header;
        // Grabbing paints the header, and the box is asked for only after that.
        header->viewport()->grab();
        const QRect box = header->checkBoxRect();
        ASSERT_FALSE(box.isNull());
        QSignalSpy toggled(header, &QCmnHeaderView::signalSelectAllCheckBox);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box.center() + QPoint(0, 0));
        // A press 30 pixels to the right of the box, at the same height, must not count as a hit,
        // so the signal count stays at one.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(box.right() + 30, box.center().y()));
        ASSERT_EQ(toggled.count(), 1);
        EXPECT_TRUE(toggled[0][0].toBool());
        EXPECT_TRUE(header->selectAllChecked());
    }
    {
        // The tree's box keeps its press from the sections; beside it the press goes on.
        HeaderedTable<QCmnSetupTreeHeaderView> table(&container, true, {"Name", "Address", "Port"});
        table.view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
        QCmnSetupTreeHeaderView *header = table.header;
        header->viewport()->grab();
        const QRect box = header->checkBoxRect();
        ASSERT_FALSE(box.isNull());
        QSignalSpy toggled(header, &QCmnSetupTreeHeaderView::signalSelectAllCheckBox);
        QSignalSpy pressed(header, &QHeaderView::sectionPressed);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
        EXPECT_EQ(toggled.count(), 1);
        // The press on the box never arrives as a press on a section, so ticking everything cannot
        // set off what a section press would.
        EXPECT_EQ(pressed.count(), 0);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionPosition(1) + 50, box.center().y()));
        EXPECT_EQ(toggled.count(), 1);
        EXPECT_EQ(pressed.count(), 1);
        // The click above left the box ticked. The first call clears it, the second finds it
        // clear, and both emit: 1 + 2 = 3. A listener must therefore cope with being told the same
        // state twice.
        header->setSelectAllChecked(false);
        header->setSelectAllChecked(false);
        ASSERT_EQ(toggled.count(), 3) << "clearing a clear box still tells";
        EXPECT_FALSE(toggled[2][0].toBool());
    }
}

TEST_F(SetupFramework, TheSortArrowShowsOnlyOverTheSortedColumn)
{
    HeaderedTable<QCmnHeaderView> table(&container, false, {"Name", "Address", "Port", "Model"});
    QCmnHeaderView *header = table.header;
    ASSERT_FALSE(header->sortIcon().isNull());
    table.view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table.view));
    header->sortIndicatorChanged(1, Qt::AscendingOrder);
    // Places the pointer over a column and takes a picture of the header at once. A negative
    // column puts the pointer far off the header, for the picture the others are compared with.
    auto grabWithCursorOver = [&](int column) {
        const QPoint local = column < 0 ? QPoint(-500, -500)
                                        : QPoint(header->sectionPosition(column) + 5, header->height() / 2);
        QCursor::setPos(header->mapToGlobal(local));
        return header->viewport()->grab().toImage();
    };
    const QImage away = grabWithCursorOver(-1);
    const QImage overSorted = grabWithCursorOver(1);
    const QImage overOther = grabWithCursorOver(2);
    EXPECT_EQ(overOther, away) << "no arrow over a column that is not sorted";
    // Only the sorted column is compared here, so a difference must lie in it; the next rectangle
    // runs from column 2 to the right edge and must be the same in both pictures.
    const QRect sorted(header->sectionPosition(1), 0, header->sectionSize(1), header->height());
    EXPECT_NE(overSorted.copy(sorted), away.copy(sorted)) << "the arrow over the sorted column";
    const QRect rest(header->sectionPosition(2), 0, header->width() - header->sectionPosition(2), header->height());
    EXPECT_EQ(overSorted.copy(rest), away.copy(rest));
}

TEST_F(SetupFramework, RowPaintersFillByRowFlagAndSelection)
{
    GUI_SKIN::CSkinEntry *skin = realskin::skin();
    const QColor separator = *skin->get_define_color(9);
    // Three colours that differ clearly from each other and from the magenta ground, so that one
    // pixel is enough to tell which rule chose the fill.
    const QColor plain(200, 10, 10), flagged(10, 200, 10), selected(10, 10, 200);

    QTableView view;
    QCmnSetupTableStyledItemDelegate table(&view, true, &container);
    EXPECT_EQ(table.rowColor(0), *skin->get_define_color(10));
    EXPECT_EQ(table.rowColor(1), table.rowColor(0)) << "the skin gives one colour to both";
    EXPECT_EQ(table.rowColor(2), *skin->get_define_color(2));
    // Replaces the skin's row colours for the table only. The tree keeps those of the skin, which
    // is why its expected fills come from there.
    table.setRowColors(plain, flagged, selected, Qt::black);

    QTreeView treeView;
    QCmnSetupTreeStyledItemDelegate tree(&treeView, true, &container, false);
    EXPECT_EQ(tree.rowColor(2), *skin->get_define_color(2));

    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), QStringLiteral("text"), Qt::DisplayRole);
    struct Case {
        const char *name;
        QVariant tableFlag, treeFlag;
        bool selected;
        QColor tableFill, treeFill;
    };
    const QColor treePlain = *skin->get_define_color(10);
    const Case cases[] = {
        {"no flag", QVariant(), QVariant(), false, plain, treePlain},
        {"role 262 true", true, QVariant(), false, flagged, treePlain},
        {"selected over the flag", true, QVariant(), true, selected, *skin->get_define_color(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model cell, so the role is written each time; an invalid value takes
        // the flag away again. The tree is expected to ignore this role: its fill stays plain in
        // the second case.
        model.setData(model.index(0, 0), c.tableFlag, QCmnSetupTableStyledItemDelegate::kRowFlagRole);
        const QImage cell = paintCell(table, model.index(0, 0), c.selected);
        EXPECT_EQ(QColor(cell.pixel(100, 10)), c.tableFill);
        // The cell is 30 high, so y = 29 is its last row of pixels. The table was made with lines
        // and the tree without, hence the different colours there.
        EXPECT_EQ(QColor(cell.pixel(100, 29)), separator) << "the line under every cell";
        EXPECT_EQ(QColor(cell.pixel(5, 10)), QColor(Qt::magenta)) << "the table stays in its cell";

        const QImage treeCell = paintCell(tree, model.index(0, 0), c.selected);
        // The cell itself starts at x = 40, but in column 0 the tree also fills the part to the
        // left of it, where the table leaves the ground as it was.
        EXPECT_EQ(QColor(treeCell.pixel(5, 10)), c.treeFill) << "column 0 of a tree from x = 0";
        EXPECT_EQ(QColor(treeCell.pixel(100, 29)), c.treeFill) << "no lines asked";
    }
    // Column 1 of a tree keeps to its cell.
    const QImage second = paintCell(tree, model.index(0, 1), false);
    EXPECT_EQ(QColor(second.pixel(5, 10)), QColor(Qt::magenta));
}
