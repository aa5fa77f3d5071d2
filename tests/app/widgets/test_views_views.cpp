// The base tree and table views and the table header: the background by
// focus, press and hover, Escape, context menus, the tree's column scaling,
// the header's painting and size, and drops on the empty area.
#include "probes.h"

#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>
#include <widgets/vktreeitemmodel.h>
#include <widgets/vktreeview.h>
#include <widgets/vkviewheader.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace probes;

namespace {

// Drives the views and headers with synthetic events and then reads either their state or their
// pixels. For the background, LookFixture gives a view three plain pictures in known colours, and
// look names the one that shows in the empty area. It runs for the tree and the table alike
// through typed tests, so both must keep the same rules for press, focus, hover, Escape and
// context menus. The later tests build their own views, since column widths, drops and header
// lines need other models and sizes. Items made by the helper below belong to the model they are
// appended to.
QStandardItem *row(const QString &text) { return new QStandardItem(text); }

// A view with one state picture per look, on a model of two rows, so that
// the empty area below the rows shows the current picture.
template <typename View, typename Model>
class LookFixture
{
public:
    LookFixture()
    {
        // The index in kLooks is also the argument position in setStateImages: 0 is normal, 1
        // hover and 2 the look for focus and press, which the probes call Selected.
        for (int s = 0; s < 3; ++s)
            pictures[s] = solid(QSize(8, 8), colour(Picture, kLooks[s]));
        view.setStateImages(&pictures[0], &pictures[1], &pictures[2]);
        model.appendRow(row(QStringLiteral("a")));
        model.appendRow(row(QStringLiteral("b")));
        view.setModel(&model);
        view.setGeometry(50, 50, 200, 200);
        view.show();
        // The view must be on screen before events and grabs give dependable results.
        QTest::qWaitForWindowExposed(&view);
    }
    // What the empty area shows.
    std::string look()
    {
        const QImage image = shot(&view);
        // The point is 5 pixels above the viewport's bottom, clear of the two rows. It is mapped
        // to the view because the shot covers the whole view and not just its viewport.
        const QPoint p = view.viewport()->mapTo(&view, QPoint(100, view.viewport()->height() - 5));
        return probe(image, p.x(), p.y());
    }
    // Press and release both go to the empty area, so no row gets selected. The view's look
    // changes with the press and stays after the release, which is why one call counts as one
    // flip.
    void press()
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, QPoint(100, 150));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, QPoint(100, 150));
    }
    static constexpr int kLooks[3] = {Normal, Hover, Selected};
    static std::string normal() { return name(Picture, Normal); }
    static std::string hover() { return name(Picture, Hover); }
    static std::string focus() { return name(Picture, Selected); }

    // The view gets the addresses of these pictures and of the model. Both are declared before it,
    // so the view is destroyed first.
    QPixmap pictures[3];
    Model model;
    View view;
};

template <typename T>
class ViewLook : public ::testing::Test
{
};
using Views = ::testing::Types<LookFixture<UI::QVkTreeView, UI::QVkTreeItemModel>,
                               LookFixture<UI::QVkTableView, UI::QVkTableViewItemModel>>;
TYPED_TEST_SUITE(ViewLook, Views);

TYPED_TEST(ViewLook, pressedFlipsOnEveryPressWhileFocusAndHoverFollowThePointer)
{
    TypeParam f;
    // Without focus the press alone picks the third look, until the next press.
    send(&f.view, QEvent::FocusOut);
    // Without a focus policy the click cannot bring focus, which would show the same third picture
    // and hide what the press does.
    f.view.setFocusPolicy(Qt::NoFocus);
    EXPECT_EQ(f.look(), f.normal());
    send(&f.view, QEvent::Enter);
    EXPECT_EQ(f.look(), f.hover());
    f.press();
    EXPECT_EQ(f.look(), f.focus());
    f.press();
    // The second press takes the pressed look back, and since no Leave has come, hover shows
    // again. This also proves that pressed goes before hover while both hold.
    EXPECT_EQ(f.look(), f.hover());
    send(&f.view, QEvent::Leave);
    EXPECT_EQ(f.look(), f.normal());
}

// Two presses cancel each other, so the third look seen here can only come from the focus. The
// third press turns pressed on again; if losing the focus left it on, the view would still show
// the third look instead of the normal one.
TYPED_TEST(ViewLook, losingFocusEndsThePressedLook)
{
    TypeParam f;
    send(&f.view, QEvent::FocusIn);
    f.press();
    f.press();
    EXPECT_EQ(f.look(), f.focus()) << "two presses, still focused";
    f.press();
    send(&f.view, QEvent::FocusOut);
    EXPECT_EQ(f.look(), f.normal()) << "pressed once, then focus lost";
}

TYPED_TEST(ViewLook, escapeReleaseClearsTheSelection)
{
    TypeParam f;
    f.view.selectAll();
    // The selection must survive the key press, as the clearing belongs to the release.
    QTest::keyPress(&f.view, Qt::Key_Escape);
    EXPECT_FALSE(f.view.selectionModel()->selectedIndexes().isEmpty()) << "press alone";
    QTest::keyRelease(&f.view, Qt::Key_Escape);
    EXPECT_TRUE(f.view.selectionModel()->selectedIndexes().isEmpty());
}

TYPED_TEST(ViewLook, contextMenuOnlyOverARow)
{
    TypeParam f;
    // The signal is named by its text signature, so one line serves both view types.
    QSignalSpy spy(&f.view, SIGNAL(signalShowContextMenu(QPoint, QModelIndex)));
    const QRect first = f.view.visualRect(f.model.index(0, 0));
    const QPoint below(first.center().x(), f.view.viewport()->height() - 5);
    for (const QPoint &at : {below, first.center()}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, f.view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(f.view.viewport(), &event);
    }
    // The point below the rows is tried first and the row second. One signal in all, carrying the
    // index of row 0, shows that the empty area gave none.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).value<QModelIndex>(), f.model.index(0, 0));
}

TEST(TreeView, resizeScalesTheColumnsToTheNewWidth)
{
    UI::QVkTreeItemModel model;
    model.appendRow({row(QStringLiteral("a")), row(QStringLiteral("b"))});
    UI::QVkTreeView view;
    view.setModel(&model);
    // A stretching last section would take up the free width by itself and hide whether the
    // columns are scaled.
    view.header()->setStretchLastSection(false);
    view.setGeometry(50, 50, 200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setColumnWidth(0, 60);
    view.setColumnWidth(1, 140);
    // The width grows from 200 to 300, a factor of 1.5, so 60 becomes 90 and 140 becomes 210. The
    // columns fill the view exactly before and after.
    view.resize(300, 100);
    EXPECT_EQ(view.columnWidth(0), 90);
    EXPECT_EQ(view.columnWidth(1), 210);
}

TEST(TreeView, anAttachedViewHeaderSitsOverTheViewport)
{
    UI::QVkTreeItemModel model;
    model.appendRow(row(QStringLiteral("a")));
    UI::QVkTreeView view;
    view.setModel(&model);
    auto *bar = new UI::QVkViewHeader;
    view.setViewHeader(bar);
    view.setGeometry(50, 50, 200, 150);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The resize after showing checks that the bar follows the view and is not just placed once.
    view.resize(240, 150);
    // The view has become the parent, so it also deletes the bar.
    EXPECT_EQ(bar->parentWidget(), &view);
    EXPECT_EQ(view.viewport()->geometry().top(), 25);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, view.viewport()->width(), 25));
}

TEST(TreeView, setUpHidesHeaderAndArrowsAndEditsOnlyByKey)
{
    UI::QVkTreeView view;
    EXPECT_TRUE(view.header()->isHidden());
    // The whole set of triggers is compared, so a double click or a click on a selected row must
    // not start an edit either.
    EXPECT_EQ(view.editTriggers(), QAbstractItemView::EditKeyPressed);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view.dragDropMode(), QAbstractItemView::DragDrop);
    EXPECT_TRUE(view.acceptDrops());
}

TEST(TableView, pressAndDoubleClickSignalAfterTheBaseHandling)
{
    UI::QVkTableViewItemModel model;
    model.appendRow({row(QStringLiteral("a")), row(QStringLiteral("b"))});
    model.appendRow({row(QStringLiteral("c")), row(QStringLiteral("d"))});
    UI::QVkTableView view;
    view.setModel(&model);
    view.setGeometry(50, 50, 300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    int selectedAtPress = -1;
    int doubleClicks = 0;
    QObject::connect(&view, &UI::QVkTableView::signalMousePressEvent, [&] {
        // The selection is read inside the slot, at the moment of the signal. Had the view
        // signalled before the base class handled the press, no row would be selected yet and the
        // value would stay -1.
        selectedAtPress = view.selectedItems(0).size() ? view.selectedItems(0).first().row() : -1;
    });
    QObject::connect(&view, &UI::QVkTableView::signalMouseDblClickEvent, [&] { ++doubleClicks; });
    const QPoint second = view.visualRect(model.index(1, 0)).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(selectedAtPress, 1);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(doubleClicks, 1);
}

TEST(TableView, aDropOnTheEmptyAreaReachesTheModel)
{
    UI::QVkTableViewItemModel model;
    model.appendRow(row(QStringLiteral("first")));
    model.appendRow(row(QStringLiteral("second")));
    UI::QVkTableView view;
    view.setModel(&model);
    view.setGeometry(50, 50, 300, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The caller owns what mimeData returns. The events below only hold its pointer, so it has to
    // live until the drop is done.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0)}));
    const QPoint below(20, view.viewport()->height() - 10);
    ASSERT_FALSE(view.indexAt(below).isValid());
    // Enter, move and drop are sent in the order of a real drag. The move must be accepted
    // although no row lies under the pointer, or a real drag would never end in a drop there.
    QDragEnterEvent enter(below, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(below, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &move);
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(below, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &drop);
    ASSERT_EQ(model.rowCount(), 3);
    // The copy lands behind the two old rows, as row 2. The source row stays, because the action
    // is a copy.
    EXPECT_EQ(model.item(2)->text(), QStringLiteral("first"));
}

TEST(TableHeader, fourSectionsDrawThreeSeparatorsAndNoSectionFaces)
{
    UI::QVkTableViewItemModel model;
    model.setColumnCount(4);
    UI::QVkTableView view;
    view.setModel(&model);
    auto *header = new UI::QVkTableViewHeader(Qt::Horizontal, &view);
    view.setHorizontalHeader(header);
    const QColor line = colour(Frame, Normal);
    const QColor fill = colour(Fill, Normal);
    header->setSectionLine(true, line, 1);
    header->setFillColor(fill);
    header->setViewportTextColor(colour(Text, Normal));
    for (int c = 0; c < 4; ++c)
        view.setColumnWidth(c, 50);
    // Without the row header the sections start at the left edge of the view.
    view.verticalHeader()->hide();
    view.setGeometry(50, 50, 260, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(header->sizeHint().height(), 24);

    const QImage image = shot(header->viewport());
    QList<int> lines;
    for (int x = 0; x < image.width(); ++x) {
        if (probe(image, x, 1) == name(Frame, Normal))
            lines << x;
        else
            EXPECT_EQ(probe(image, x, 1), name(Fill, Normal)) << x;
    }
    // Each line is the last column of its 50 pixel section. The fourth would be at 199 and must be
    // missing, and the 60 pixels after the sections show the plain fill.
    EXPECT_EQ(lines, (QList<int>{49, 99, 149}));
    // The numbers Qt's model gives as texts are drawn centred.
    EXPECT_TRUE(contains(image, QRect(15, 0, 20, 24), colour(Text, Normal)));
    // The first section spans columns 0 to 49, so centred text falls into 15 to 34. Text set at
    // the left would show up in the first 12 columns.
    EXPECT_FALSE(contains(image, QRect(0, 0, 12, 24), colour(Text, Normal)));
}

TEST(TableHeader, sizeHintTakesTheSetWidthAndHeight)
{
    UI::QVkTableViewHeader vertical(Qt::Vertical);
    vertical.setSectionWidth(39);
    EXPECT_EQ(vertical.sizeHint(), QSize(39, 24));
    vertical.setSectionHeight(30);
    vertical.setSectionWidth(-1);
    EXPECT_EQ(vertical.sizeHint().height(), 30);
    // Just a difference is checked, as the base width depends on the style and the font.
    EXPECT_NE(vertical.sizeHint().width(), 39) << "-1 gives the base width back";
}

TEST(ViewHeader, namedButtonsSignalTheirNamesAndTheBarIs25High)
{
    UI::QVkViewHeader bar;
    auto *add = new QPushButton(QStringLiteral("+"));
    auto *other = new QPushButton(QStringLiteral("x"));
    EXPECT_TRUE(bar.addButton(QStringLiteral("add"), add));
    // A second button under a taken name is refused, and the first one keeps the name, as the
    // click below shows.
    EXPECT_FALSE(bar.addButton(QStringLiteral("add"), other));
    QSignalSpy spy(&bar, SIGNAL(clicked(QString)));
    add->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("add"));
    EXPECT_TRUE(bar.removeButton(QStringLiteral("add")));
    EXPECT_FALSE(bar.removeButton(QStringLiteral("add")));
    add->click();
    EXPECT_EQ(spy.count(), 1) << "a removed button no longer signals";
    bar.resize(300, 80);
    // The hint takes the bar's current width, 300, but keeps its own height of 25 although the bar
    // is 80 high.
    EXPECT_EQ(bar.sizeHint(), QSize(300, 25));
    // Both buttons are deleted while the bar still lives. A widget leaves its parent when it is
    // deleted, so the bar cannot delete it again.
    delete add;
    delete other;
}

} // namespace
