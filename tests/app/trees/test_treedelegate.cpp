// The side-panel trees' row delegate, painting into pictures with the real
// skin: the channel badge's text and place, rows without branch pixmaps,
// animated rows shown in one label, the row height, and the editor that
// locks its item.
#include "treefixture.h"

#include <trees/vkdectreeview.h>
#include <trees/vkstandarditem.h>
#include <trees/vktreeviewstyleditemdelegate.h>
#include <widgets/animateimage.h>
#include <widgets/vktreeitemmodel.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

namespace {

using namespace UI;
using treetest::TreeHub;

// Draws rows of a real tree through its delegate and judges the result by pixels. A row is
// appended to the source model with addRow, viewIndex turns it into the proxy index that the view
// and delegate use, and paint renders it into a transparent image. The tree's text colour is red,
// so rightmostText can find by colour where the text ends. The animation and editor tests show the
// tree instead, because they look at child widgets.
class TreeDelegate : public TreeHub
{
protected:
    void SetUp() override
    {
        TreeHub::SetUp();
        tree = std::make_unique<VkDECTreeView>(nullptr, nullptr, QGlobalConfig::instance(), QGlobalConfig::instance(),
                                               QGlobalConfig::instance());
        tree->resize(300, 200);
        QPalette palette = tree->palette();
        palette.setColor(QPalette::All, QPalette::Text, Qt::red);
        tree->setPalette(palette);
    }
    QStandardItem *addRow(const QString &text, const QVariant &number = {}, const QVariant &last = {})
    {
        auto *item = new QVkStandardItem(*skin->get_icon_image(24)->icon, text);
        // An unset variant leaves the role missing, which differs from zero: channel 0 is valid
        // and shows "01".
        if (number.isValid())
            item->setData(number, TreeRole::ChannelNumber);
        if (last.isValid())
            item->setData(last, TreeRole::LastChannelNumber);
        tree->itemModel()->appendRow(item);
        return item;
    }
    QModelIndex viewIndex(QStandardItem *item) const { return tree->proxyModel()->mapFromSource(item->index()); }
    // The row painted alone into a picture.
    QImage paint(QStandardItem *item) const
    {
        QImage image(300, 22, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.initFrom(tree.get());
        option.rect = QRect(0, 0, 300, 22);
        option.widget = tree.get();
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
        option.decorationSize = QSize(16, 16);
        tree->delegate()->paint(&painter, option, viewIndex(item));
        return image;
    }
    // The rightmost column holding a red (text) pixel; -1 for none.
    static int rightmostText(const QImage &image)
    {
        for (int x = image.width() - 1; x >= 0; --x)
            for (int y = 0; y < image.height(); ++y) {
                const QColor c = image.pixelColor(x, y);
                // Pure red at full alpha passes; a smoothed glyph edge at alpha 100 does not, so
                // the result can sit slightly inside the true edge. Rows with equal text share
                // that offset, and it cancels out when they are compared.
                if (c.alpha() > 128 && c.red() > 160 && c.green() < 90 && c.blue() < 90)
                    return x;
            }
        return -1;
    }
    std::unique_ptr<VkDECTreeView> tree;
};

TEST_F(TreeDelegate, theBadgeShowsTheChannelNumberPlusOneOrSub)
{
    // The badge is the channel number plus one, padded to two digits but not cut: 9 gives "10" and
    // 99 gives "100". The channel number wins when both roles are set.
    const struct {
        const char *name;
        QVariant number, last;
        QString text;
    } cases[] = {
        {"channel 0", 0, {}, "01"},
        {"channel 9", 9, {}, "10"},
        {"channel 99", 99, {}, "100"},
        {"last channel", {}, 3, "SUB"},
        {"both roles", 4, 3, "05"},
        {"neither", {}, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QVkTreeViewStyledItemDelegate::badgeText(viewIndex(addRow("x", c.number, c.last))), c.text);
    }
}

TEST_F(TreeDelegate, aBadgeMovesTheTextRightByTheBadgesWidth)
{
    GUI_SKIN::PIXIMG *badge = skin->get_pixmap_image(72);
    ASSERT_TRUE(badge && badge->pixmap);
    const int plain = rightmostText(paint(addRow("Door")));
    const int numbered = rightmostText(paint(addRow("Door", 0)));
    const int sub = rightmostText(paint(addRow("Door", {}, 1)));
    // A plain row in which no text was found would give -1 and make the differences below
    // meaningless.
    ASSERT_GT(plain, 0);
    // With the plain text ending at column 40 and a badge 20 pixels wide, the numbered text has to
    // end at column 60.
    EXPECT_EQ(numbered - plain, badge->pixmap->width());
    EXPECT_EQ(sub - plain, badge->pixmap->width());
    // Both badges shift the text equally, so it takes the whole picture to tell them apart.
    EXPECT_NE(paint(addRow("Door", 0)), paint(addRow("Door", {}, 1))) << "\"01\" and \"SUB\" differ";

    // Without the badge picture there is no badge.
    tree->delegate()->setBadgePixmap(nullptr);
    EXPECT_EQ(rightmostText(paint(addRow("Door", 0))), plain);
}

TEST_F(TreeDelegate, withoutBranchPixmapsOnlyThePanelIsPaintedAndThePainterIsRestored)
{
    QStandardItem *row = addRow("Door");
    tree->delegate()->setBranchPixmaps(nullptr, nullptr, nullptr, nullptr);
    QImage image(300, 22, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // An unusual pen shows whether paint puts back what it found; a default pen could match by
    // chance.
    const QPen pen(Qt::green, 3);
    painter.setPen(pen);
    QStyleOptionViewItem option;
    option.initFrom(tree.get());
    option.rect = QRect(0, 0, 300, 22);
    tree->delegate()->paint(&painter, option, viewIndex(row));
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    painter.end();
    EXPECT_EQ(rightmostText(image), -1) << "no text without the row layout";
}

TEST_F(TreeDelegate, everyRowIsAsHighAsTheRowHeight)
{
    tree->delegate()->setRowHeight(22);
    // Text 40 pixels high needs more than 22, so a height taken from the font would fail. initFrom
    // copies the font metrics, so the font is set before it.
    QFont big = tree->font();
    big.setPixelSize(40);
    tree->setFont(big);
    QStyleOptionViewItem option;
    option.initFrom(tree.get());
    EXPECT_EQ(tree->delegate()->sizeHint(option, viewIndex(addRow("Door"))).height(), 22);
}

TEST_F(TreeDelegate, anAnimatedRowGetsOneLabelThatTheViewOwns)
{
    QAnimateImage animation;
    QStandardItem *row = addRow(QStringLiteral("Smart Discovery"));
    row->setData(QVariant::fromValue(static_cast<QObject *>(&animation)), TreeRole::Animation);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    // The label is made while the row is painted, which needs the event loop, so the test polls
    // for up to two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLabel *>(tree->indexWidget(viewIndex(row))), 2000);
    QLabel *label = qobject_cast<QLabel *>(tree->indexWidget(viewIndex(row)));
    tree->viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(tree->indexWidget(viewIndex(row)), label) << "a second paint makes no second label";
    // Widgets set for an index are children of the viewport, so an extra label would show in this
    // count.
    EXPECT_EQ(tree->viewport()->findChildren<QLabel *>().size(), 1);

    // A frame reaches the label.
    QPixmap frame(8, 8);
    frame.fill(Qt::blue);
    // Emitting the signal by hand makes the test independent of the animation's own timing.
    emit animation.frameChanged(frame);
    QCoreApplication::processEvents();
    ASSERT_TRUE(label->pixmap());
    EXPECT_EQ(label->pixmap()->size(), QSize(8, 8));
    animation.stop();
}

TEST_F(TreeDelegate, anOpenedEditorLocksItsItem)
{
    QStandardItem *row = addRow(QStringLiteral("New group"));
    row->setEditable(true);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    tree->edit(viewIndex(row));
    auto *editor = tree->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("New group"));
    EXPECT_EQ(editor->palette().color(editor->backgroundRole()), QColor(Qt::darkGray));
    // Opening the editor clears the item's editable flag; the next check reads the same lock
    // through the proxy model, as the view does.
    EXPECT_FALSE(row->isEditable());
    EXPECT_FALSE(tree->model()->flags(viewIndex(row)) & Qt::ItemIsEditable) << "no second editor opens";
}

} // namespace
