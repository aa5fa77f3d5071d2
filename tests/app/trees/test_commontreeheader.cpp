// The status tree's header: titles from its labels (a "DevInfo" label
// keeps the model's own), the column menu, sort orders stored per clicked
// section with the first and last ignored, the sort icon while the mouse
// rests on the sorted section, no context menu, and a select-all state
// that no press reaches without a check-box area.
#include "statustreefixture.h"

#include <trees/commontreeheaderview.h>
#include <trees/devicetreeview.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

namespace {

// Tests build their headers and views with holder, which comes from the base fixture along with
// the skin they read icons from.
class TreeHeader : public statustree::SkinnedTest
{
protected:
    // Answers in viewport coordinates, which is what the mouse clicks and mapToGlobal below
    // expect. sectionViewportPosition already allows for scrolling, so no offset is added here.
    QPoint sectionCentre(QHeaderView *header, int section) const
    {
        return QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                      header->height() / 2);
    }
};

TEST_F(TreeHeader, LabelsTitleTheSectionsAndFillTheColumnMenu)
{
    // No rows are needed, because titles live in the header data of the four columns. The model
    // starts with labels of its own so that a title left alone can be told from one overwritten.
    QStandardItemModel model(0, 4);
    model.setHorizontalHeaderLabels({"m", "own title", "n", "t"});
    QCommonTreeHeaderView header(nullptr, &holder, true);
    header.setLabels({"Model", "DevInfo", "Name", "Title"});
    header.setModel(&model);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Model");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "own title");
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Name");

    QStringList texts;
    QList<int> sections;
    // The "DevInfo" section gets no action, so positions in the menu and section numbers drift
    // apart after the first entry. That is why each action carries its section in data().
    for (QAction *a : header.columnMenu()->actions()) {
        texts << a->text();
        sections << a->data().toInt();
        EXPECT_TRUE(a->isCheckable());
        EXPECT_TRUE(a->isChecked());
        // "Title" is listed and ticked like the others but disabled, so the menu cannot hide that
        // column.
        EXPECT_EQ(a->isEnabled(), a->text() != "Title") << a->text().toStdString();
    }
    EXPECT_EQ(texts, (QStringList{"Model", "Name", "Title"}));
    EXPECT_EQ(sections, (QList<int>{0, 2, 3}));
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(header.sortOrderOf(n), -1);

    // Position 1 in the menu is "Name", whose data is section 2. Hence the checks look at section
    // 2 and not at 1.
    QAction *name = header.columnMenu()->actions().at(1);
    name->trigger();
    EXPECT_TRUE(header.isSectionHidden(2));
    name->trigger();
    EXPECT_FALSE(header.isSectionHidden(2));

    // A language change titles every section again, "DevInfo" too.
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers before it returns, so the new title can be read on the next line without
    // running the event loop.
    QCoreApplication::sendEvent(&header, &change);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "DevInfo");
}

TEST_F(TreeHeader, ClicksStoreSortOrdersExceptOnTheFirstAndLastSection)
{
    QDeviceTreeView view(nullptr, false, &holder, QGlobalConfig::instance());
    view.resize(1000, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCommonTreeHeaderView *header = view.treeHeader();
    EXPECT_EQ(header->height(), 44);
    EXPECT_EQ(header->sizeHint().height(), 44);
    // Sections 0 and 9 are the two ends of this view's header. Both the stored order and the
    // sorted section must stay at -1, the value that stands for no click taken.
    for (int section : {0, 9}) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(header, section));
        EXPECT_EQ(header->sortOrderOf(section), -1) << section;
        EXPECT_EQ(header->sortSection(), -1) << section;
    }
    // The first click on an inner section takes its order from -1 to 0, and the second click takes
    // it from 0 to 1. The sorted section stays 4 throughout.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(header, 4));
    EXPECT_EQ(header->sortOrderOf(4), 0);
    EXPECT_EQ(header->sortSection(), 4);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(header, 4));
    EXPECT_EQ(header->sortOrderOf(4), 1);
    EXPECT_EQ(header->sortSection(), 4);
    // The view does not sort.
    EXPECT_FALSE(view.isSortingEnabled());
}

TEST_F(TreeHeader, TheSortIconShowsBesideTheSortedTitleWhileTheMouseRestsThere)
{
    QDeviceTreeView view(nullptr, false, &holder, QGlobalConfig::instance());
    view.resize(1000, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QCommonTreeHeaderView *header = view.treeHeader();
    const QIcon sortIcon = *statustree::skin()->get_icon_image(5)->icon;
    // The icon's side follows the header's height: with a height of 44 this is 13.2, cut to 13.
    // The tile and the pixmap must both use this size or the pixel search finds nothing.
    const int s = int(0.3 * header->height());
    // Builds the picture the icon should make, drawn over the header's plain background, and
    // searches the section for an exact copy of it. A match therefore needs the whole icon inside
    // the section with no title text running through it.
    auto iconShown = [&](int section, QIcon::Mode mode) {
        QCursor::setPos(header->viewport()->mapToGlobal(sectionCentre(header, section)));
        // The grab and the tile share one pixel format, because QImage compares images of
        // different formats as unequal whatever they show.
        const QImage shot = header->viewport()->grab().toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        QImage tile(s, s, QImage::Format_ARGB32_Premultiplied);
        tile.fill(header->backgroundColor());
        {
            // The inner block ends the painter before the tile is compared, so that the drawing is
            // finished and the image is no longer in use by a painter.
            QPainter p(&tile);
            p.drawPixmap(0, 0, sortIcon.pixmap(s, s, mode, QIcon::Off));
        }
        const int left = header->sectionViewportPosition(section);
        // Both limits are inclusive, so an icon touching the bottom or right edge is still found.
        // With s at 13, a section 82 pixels wide gives 70 starting columns.
        for (int y = 0; y + s <= shot.height(); ++y)
            for (int x = left; x + s <= left + header->sectionSize(section); ++x)
                if (shot.copy(x, y, s, s) == tile)
                    return true;
        return false;
    };
    // "Bps" in an 82-pixel section leaves room; "Resolution" does not.
    for (int section : {4, 6}) {
        // Each of the two sections is clicked for the first time here, so its order is 0 and the
        // icon is looked for in Normal mode.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(header, section));
        ASSERT_EQ(header->sortSection(), section);
        EXPECT_EQ(iconShown(section, QIcon::Normal), section == 4) << section;
    }
    // Section 4 already holds order 0 from the loop, but section 6 is the sorted one by now. Two
    // clicks must end at 1, so the click that comes back to section 4 does not flip its order:
    // flipping on both would go 0, 1, 0.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(header, 4));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, sectionCentre(header, 4));
    ASSERT_EQ(header->sortOrderOf(4), 1);
    // Order 1 is drawn with the icon's Selected mode and order 0 with Normal. Checking that Normal
    // is absent also shows that the two pictures differ, so the first check means something.
    EXPECT_TRUE(iconShown(4, QIcon::Selected));
    EXPECT_FALSE(iconShown(4, QIcon::Normal));
    // Away from the section: no icon.
    QCursor::setPos(header->viewport()->mapToGlobal(sectionCentre(header, 1)));
    EXPECT_FALSE(iconShown(1, QIcon::Selected));
}

TEST_F(TreeHeader, NoPressReachesTheSelectAllStateAndNoMenuPopsUp)
{
    QStandardItemModel model(0, 3);
    QCommonTreeHeaderView header(nullptr, &holder, true);
    header.setLabels({"a", "b", "c"});
    header.setModel(&model);
    header.resize(300, 44);
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // The spy has to be connected before the presses, since it records just what is emitted from
    // then on.
    QSignalSpy all(&header, &QCommonTreeHeaderView::signalSelectAllCheckBox);
    for (const QPoint &at : {QPoint(0, 0), QPoint(5, 5), QPoint(150, 20)})
        QTest::mousePress(header.viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(header.isAllChecked());
    EXPECT_EQ(all.count(), 0);

    bool popped = false;
    // A menu run with exec() would block inside sendEvent. The timer still fires in the menu's own
    // event loop, notes the popup and closes it, so the test fails instead of hanging.
    QTimer::singleShot(50, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popped = true;
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), header.mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(header.viewport(), &event);
    // Waits longer than the timer's 50 ms, so the check below comes after the timer has looked. It
    // also keeps popped alive until the lambda that refers to it has run.
    QTest::qWait(100);
    EXPECT_FALSE(popped);
}

// Uses plain TEST and not the fixture, so that no skin is loaded on its behalf.
TEST(TreeHeaderWithoutSkin, InitSkinFailsAndTheHeaderStillWorks)
{
    UI::CSkinHolder none;
    QCommonTreeHeaderView header(nullptr, &none, true);
    EXPECT_FALSE(header.initSkin());
    // The height must be the same 44 that the skinned header has, so it cannot depend on an image
    // from the skin.
    EXPECT_EQ(header.sizeHint().height(), 44);
    QStandardItemModel model(0, 2);
    header.setLabels({"a", "b"});
    header.setModel(&model);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "b");
}

} // namespace
