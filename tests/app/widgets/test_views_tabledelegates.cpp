// The table cell painters, each cell painted into an image: where the text
// starts and ends, the progress bar's fill, the result line, and the editor
// that opens once.
#include "realskin.h"

#include <widgets/vktabledelegates.h>
#include <widgets/vktableview.h>
#include <widgets/vktableviewitemmodel.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI::QDockEventViewStyledItemDelegate;
using UI::QProgressItem;
using UI::QVkTableViewStyledItemDelegate;

// Paints single cells into images and reads the pixels back, so the delegates are checked by what
// they draw. For text, CellPainting gives the view this colour as its text colour, paints on black
// and lets inkSpan find the columns that the text covers. For progress, ProgressCell draws a bar
// on white and the tests probe pixels at its borders. The editor test works without painting, on a
// real item behind a proxy model.
constexpr QRgb kInk = qRgb(255, 255, 255);

// The leftmost and rightmost columns holding the text colour; -1 when none.
std::pair<int, int> inkSpan(const QImage &image)
{
    // The scan goes column by column from the left and leaves a column at its first hit. The first
    // hit fixes left and each later one moves right, so ink in columns 17 to 20 gives {17, 20}.
    // The comparison is exact, so blended pixels at the edges of a glyph do not count.
    int left = -1, right = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) == kInk) {
                if (left < 0)
                    left = x;
                right = x;
                break;
            }
        }
    }
    return {left, right};
}

class CellPainting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<UI::QVkTableView>();
        QPalette pal = view->palette();
        // The text colour must be the one inkSpan looks for; paint hands this palette on to the
        // delegate in its option.
        pal.setColor(QPalette::Text, QColor(kInk));
        view->setPalette(pal);
        view->setModel(&model);
        model.setColumnCount(2);
        model.setRowCount(1);
        icon = QPixmap(20, 20);
        // Red differs from the text colour, so the icon is never taken for text.
        icon.fill(Qt::red);
    }
    // One cell of width pixels painted with the delegate.
    template <class Delegate>
    QImage paint(Delegate &delegate, int column, int width)
    {
        // The option is filled in by hand, as no view lays the cell out: the cell starts at 0, 0,
        // so image columns are cell columns, and its height is 33 pixels whatever sizeHint says.
        QImage image(width, 33, QImage::Format_RGB32);
        image.fill(Qt::black);
        QStyleOptionViewItem option;
        option.initFrom(view.get());
        option.rect = QRect(0, 0, width, 33);
        option.palette = view->palette();
        option.decorationSize = QSize(20, 20);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, column));
        return image;
    }
    // The model stands before the view and so outlives it on destruction.
    QStandardItemModel model;
    std::unique_ptr<UI::QVkTableView> view;
    QPixmap icon;
};

// The same long text is painted twice in 120 pixels, first without and then with 16 under role
// 260. Column 103 (120 - 16 - 1) is the limit: the first text must run past it, which proves that
// the text is long enough to be cut, and the second must end at or before it.
TEST_F(CellPainting, RoleTwoSixtyKeepsItsPixelsFreeAtTheRight)
{
    QVkTableViewStyledItemDelegate delegate(view.get(), 0);
    const QString longText = QStringLiteral("2026/12/17 10:11:12 and a long tail of text");
    model.setData(model.index(0, 0), longText);
    const int free = inkSpan(paint(delegate, 0, 120)).second;
    model.setData(model.index(0, 0), 16, 260);
    const int kept = inkSpan(paint(delegate, 0, 120)).second;
    ASSERT_GT(free, 0);
    EXPECT_LE(kept, 120 - 16 - 1);
    EXPECT_GT(free, 120 - 16 - 1);
}

TEST_F(CellPainting, TextStartsAfterTheIndentAndAfterTheIconsGap)
{
    view->setTextIndent(16);
    QVkTableViewStyledItemDelegate table(view.get(), 0);
    QDockEventViewStyledItemDelegate dock(view.get());
    for (int column : {0, 1})
        model.setData(model.index(0, column), QStringLiteral("I"));
    const int plain = inkSpan(paint(table, 0, 200)).first;
    EXPECT_GE(plain, 16);
    // The four pixels of play allow for the empty space that a font leaves before the glyph.
    EXPECT_LE(plain, 16 + 4);

    for (int column : {0, 1})
        model.setData(model.index(0, column), QIcon(icon), Qt::DecorationRole);
    // Icon from 16 to 35; text one pixel after it, nine in column 1 of the
    // kit's tables, one in every column of the dock.
    const struct { const char *name; int column; bool dock; int gap; } cases[] = {
        {"table column 0", 0, false, 1},
        {"table column 1", 1, false, 9},
        {"dock column 1", 1, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int start = inkSpan(c.dock ? paint(dock, c.column, 200) : paint(table, c.column, 200)).first;
        EXPECT_GE(start, 16 + 20 - 1 + c.gap);
        EXPECT_LE(start, 16 + 20 - 1 + c.gap + 4);
    }
}

TEST_F(CellPainting, EveryRowIsTwentyThreePixelsHighAndTheDockEditsNothing)
{
    QVkTableViewStyledItemDelegate table(view.get(), 0);
    QDockEventViewStyledItemDelegate dock(view.get());
    QStyleOptionViewItem option;
    EXPECT_EQ(table.sizeHint(option, model.index(0, 0)).height(), 23);
    EXPECT_EQ(dock.sizeHint(option, model.index(0, 0)).height(), 23);
    // A null editor is how a delegate tells the view that the cell cannot be edited.
    EXPECT_EQ(dock.createEditor(view.get(), option, model.index(0, 0)), nullptr);
}

TEST(TableEditor, ACellOfTheKitsModelOpensADarkGreyEditorOnce)
{
    UI::QVkTableView view;
    UI::QVkTableViewItemModel source;
    UI::QVkTableViewItemProxyModel proxy;
    proxy.setSourceModel(&source);
    view.setModel(&proxy);
    auto *item = new QStandardItem(QStringLiteral("Layout 1"));
    item->setEditable(true);
    // The model takes ownership of the item, and the row reaches the proxy although it is added
    // after the proxy was connected.
    source.appendRow(item);
    QVkTableViewStyledItemDelegate delegate(&view, 0);
    view.setItemDelegate(&delegate);

    // The index belongs to the proxy, so the delegate has to find its way through it to the item
    // of the source model.
    const QModelIndex index = proxy.index(0, 0);
    std::unique_ptr<QWidget> editor(delegate.createEditor(view.viewport(), QStyleOptionViewItem(), index));
    auto *line = qobject_cast<QLineEdit *>(editor.get());
    ASSERT_NE(line, nullptr);
    // The colour is read through the editor's own background role, so the check holds whichever
    // role the line edit paints its background with.
    EXPECT_EQ(line->palette().color(QPalette::Active, line->backgroundRole()), QColor(Qt::darkGray));
    delegate.setEditorData(editor.get(), index);
    EXPECT_EQ(line->text(), QStringLiteral("Layout 1"));
    // The item was made editable above and is no longer so once the editor has been created and
    // filled. Qt's views ask for this flag before they open an editor, so a second edit is refused
    // until someone sets it again.
    EXPECT_FALSE(item->isEditable());
}

class ProgressCell : public RealSkinTest
{
protected:
    QImage draw(int percent, int state, int width = 300)
    {
        // Each call makes a new progress item, so no percent or state carries over from one
        // picture to the next.
        QProgressItem progress(realskin::skin());
        progress.setProgress(percent, state);
        QImage image(width, 40, QImage::Format_RGB32);
        // White shows where the bar ends, as neither the bar's background nor its fill is white.
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, 40);
        QPainter painter(&image);
        progress.drawProgressCell(&painter, option);
        return image;
    }
};

// At 50 percent the inner width of 238 pixels gives 119 filled ones: columns 31 to 149 have the
// fill and 150 is the first with the background. The probes sit on both sides of each border, so a
// shift by one pixel fails.
TEST_F(ProgressCell, HalfwayFillsHalfOfTheBarsInnerWidth)
{
    const QColor background(6, 15, 22), fill(24, 113, 188);
    const QImage half = draw(50, 1);
    const int y = 20;
    // The bar runs from 30 to 269 (240 pixels); its inside from 31 to 268.
    EXPECT_EQ(half.pixelColor(30, y), background);
    EXPECT_EQ(half.pixelColor(269, y), background);
    EXPECT_EQ(half.pixelColor(29, y), QColor(Qt::white));
    EXPECT_EQ(half.pixelColor(270, y), QColor(Qt::white));
    EXPECT_EQ(half.pixelColor(31, y), fill);
    EXPECT_EQ(half.pixelColor(149, y), fill);
    EXPECT_EQ(half.pixelColor(150, y), background);

    const QImage none = draw(0, 1);
    EXPECT_EQ(none.pixelColor(31, y), background);
    // Percents outside the range are clamped: 150 paints like 100 and -5 like 0.
    EXPECT_EQ(draw(150, 1), draw(100, 1));
    EXPECT_EQ(draw(-5, 1), none);
}

TEST_F(ProgressCell, AtTheEndStateTwoIsCompletedAndAnyOtherFailed)
{
    QPixmap *completed = realskin::pixmap(20);
    QPixmap *failed = realskin::pixmap(21);
    ASSERT_TRUE(completed && failed);
    // The pictures are centred in the 40 pixel height. The offset comes from the failed picture
    // and is used for both.
    const int offset = (40 - failed->height()) / 2;
    // The skin's picture may have transparent parts, so it is first drawn on white, as draw does
    // with the cell, and only then compared with the part of the image that starts at column 30.
    auto pictureAt = [&](const QImage &image, const QPixmap *picture) {
        const QImage expected = picture->toImage().convertToFormat(QImage::Format_RGB32);
        QImage white(expected.size(), QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter p(&white);
        p.drawImage(0, 0, picture->toImage());
        p.end();
        return image.copy(30, offset, picture->width(), picture->height()) == white;
    };
    const QImage done = draw(100, 2);
    const QImage broken = draw(100, 3);
    EXPECT_TRUE(pictureAt(done, completed));
    EXPECT_TRUE(pictureAt(broken, failed));
    EXPECT_NE(done, broken);
    // State 0 at 100 percent paints the same as state 3, so the completed picture needs state 2
    // itself and not just a full bar.
    EXPECT_EQ(draw(100, 0), broken);
}

} // namespace
