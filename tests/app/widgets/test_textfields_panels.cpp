// The list panel and the navigation bar: item places, shadow rings,
// selection by index, the background texture from the working folder,
// entry highlighting, the selection band and the deactivation signal.
#include "probes.h"

#include <widgets/clickablelabel.h>
#include <widgets/listpanel.h>
#include <widgets/navbar.h>

#include <QDir>
#include <QGraphicsScene>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace probes;

namespace {

// The loop index doubles as the state code given to colour(), so picture i has a colour tied to
// its place in the list.
QList<QPixmap> pictures(int count)
{
    QList<QPixmap> out;
    for (int i = 0; i < count; ++i)
        out.append(solid(QSize(30, 20), colour(Picture, i)));
    return out;
}

TEST(TListPanel, LaysThreeItemsOutSideBySideAndSelectsByIndex)
{
    // The panel receives the address of this list, so the list is declared first and is destroyed
    // after the panel.
    QList<QPixmap> source = pictures(3);
    UI::TListPanel panel;
    panel.resize(400, 100);
    panel.setPixmapList(&source);
    panel.buildItems();
    panel.relayout();
    const QList<UI::TFrameItem *> items = panel.frameItems();
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Each step of 96 is an item 90 wide and a gap of 6, so the items start at x = 0, 96 and
        // 192. The size 90 x 60 keeps the 3:2 proportion of the 30 x 20 pictures.
        EXPECT_EQ(items[i]->pos(), QPointF(96 * i, 10));
        EXPECT_EQ(items[i]->boundingRect(), QRectF(0, 0, 90, 60));
    }
    EXPECT_EQ(panel.scene()->sceneRect(), QRectF(0, 10, 282, 60));

    QSignalSpy changes(&panel, &UI::TListPanel::changeItem);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // A graphics view takes its mouse input through the viewport, so the point is mapped from the
    // scene to it. The offset (45, 30) is the middle of a 90 x 60 item. The lambda uses the list
    // taken before the removals further down, so it must not be called for a removed item.
    auto press = [&](int i) {
        QTest::mouseClick(panel.viewport(), Qt::LeftButton, Qt::NoModifier,
                          panel.mapFromScene(items[i]->pos() + QPointF(45, 30)));
    };
    press(1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toInt(), 1);
    EXPECT_TRUE(items[1]->isSelected());
    press(1);
    EXPECT_EQ(changes.count(), 0) << "a selected item signals nothing";
    press(2);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toInt(), 2);
    EXPECT_FALSE(items[1]->isSelected());
    EXPECT_EQ(panel.currentIndex(), 2);

    // An item the panel does not hold.
    QPixmap other = solid(QSize(30, 20), Qt::red);
    UI::TFrameItem stranger(&other, 60, nullptr);
    // The string form of connect matches signatures as text, so TFrameItem is written here without
    // its namespace.
    QObject::connect(&stranger, SIGNAL(onSelectItem(TFrameItem &)), &panel, SLOT(slotSelectItem(TFrameItem &)));
    // The panel finds no index for this item and reports -1, yet still takes the selection away
    // from item 2.
    stranger.select();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toInt(), -1);
    EXPECT_FALSE(items[2]->isSelected());
    press(0);
    EXPECT_EQ(changes.takeFirst().at(0).toInt(), 0);

    panel.removeItem(5);
    EXPECT_EQ(panel.frameItems().size(), 3);
    // The two remaining items close the gap: those from x = 96 and 192 move to 0 and 96. The list
    // is asked for again because the earlier copy still holds the removed item.
    panel.removeItem(0);
    ASSERT_EQ(panel.frameItems().size(), 2);
    EXPECT_EQ(panel.frameItems()[0]->pos(), QPointF(0, 10));
    EXPECT_EQ(panel.frameItems()[1]->pos(), QPointF(96, 10));
    EXPECT_EQ(panel.scene()->items().size(), 2);
    EXPECT_EQ(panel.currentIndex(), 0);
    // Objects given to deleteLater() are destroyed here, while the panel is still alive, without
    // waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TFrameItem, DrawsSixShadowRingsTheOuterOneFaintest)
{
    QPixmap picture = solid(QSize(30, 20), colour(Picture, Normal));
    UI::TFrameItem item(&picture, 60, nullptr);
    QImage image(90, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        item.paint(&painter, &option);
    }
    // Along the middle row: ring i starts at x = i, and every ring adds its
    // alpha 15 i + 10 over the ones outside it (the frame's edge at x = 5
    // blurs into x = 4).
    const QColor outer = QColor::fromRgba(image.pixel(0, 30));
    EXPECT_EQ(outer.alpha(), 10) << "the outermost ring alone at the bounding rectangle's edge";
    EXPECT_NEAR(outer.red(), 50, 2);
    EXPECT_EQ(outer.red(), outer.blue());
    // clear is the share of light that passes through rings 0 to x. For x = 1 it is (1 - 10/255) *
    // (1 - 25/255) = 0.867, which gives alpha 34; x = 2 gives about 69 and x = 3 about 109. The
    // loop stops before x = 4, where the frame's edge mixes in.
    for (int x = 0; x < 4; ++x) {
        double clear = 1.0;
        for (int i = 0; i <= x; ++i)
            clear *= 1.0 - (15 * i + 10) / 255.0;
        EXPECT_NEAR(qAlpha(image.pixel(x, 30)), 255 * (1.0 - clear), 1.5) << x;
    }
    // Column 89 is the last of 90 and row 0 the first, so the faintest ring is checked on the
    // right and top sides too.
    EXPECT_EQ(qAlpha(image.pixel(89, 30)), 10);
    EXPECT_EQ(qAlpha(image.pixel(45, 0)), 10);
    EXPECT_EQ(probe(image, 20, 20), name(Picture, Normal)) << "the picture at (7, 7), 76 wide";
    // x = 6 lies between the frame's edge at 5 and the picture's start at 7, so the fill shows
    // there.
    const QRgb fill = image.pixel(6, 30);
    EXPECT_GT(qRed(fill), 240) << "the frame's near-white fill";
    EXPECT_GE(qAlpha(fill), 254);
}

TEST(TListPanel, TakesItsTextureFromTheWorkingFolder)
{
    {
        UI::TListPanel panel;
        EXPECT_TRUE(panel.backgroundBrush().texture().isNull());
        panel.resize(100, 80);
        EXPECT_FALSE(panel.grab().isNull());
    }
    QTemporaryDir folder;
    // Saving a pixmap creates no folders, so the subfolder must exist first.
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("TListPanel")));
    ASSERT_TRUE(solid(QSize(4, 4), Qt::green).save(folder.filePath(QStringLiteral("TListPanel/brush.png")), "PNG"));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    UI::TListPanel panel;
    // The current folder belongs to the whole process, so it is put back at once. The panel has
    // its texture by then, which means the file is read during construction.
    QDir::setCurrent(before);
    EXPECT_EQ(panel.backgroundBrush().texture().size(), QSize(4, 4));
}

TEST(TListPanel, SignalsWhenItsWindowIsDeactivated)
{
    UI::TListPanel panel;
    QWidget other;
    QSignalSpy deactivations(&panel, &UI::TListPanel::onDeActiveWindow);
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    EXPECT_EQ(deactivations.count(), 0);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(deactivations.count(), 1);
}

TEST(TFrameStruct, KeepsNamesAndLoadsTheirPictures)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(solid(QSize(5, 3), Qt::blue).save(file, "PNG"));
    UI::TFrameStruct frames;
    frames.append(file);
    // A name is stored without a look at its file: the missing picture counts as an entry and just
    // gives a null pixmap.
    frames.append(folder.filePath(QStringLiteral("missing.png")));
    frames.removeAt(7);
    EXPECT_EQ(frames.count(), 2);
    EXPECT_EQ(frames.pixmap(0).size(), QSize(5, 3));
    EXPECT_TRUE(frames.pixmap(1).isNull());
    EXPECT_TRUE(frames.pixmap(9).isNull());
    frames.removeAt(0);
    EXPECT_TRUE(frames.pixmap(0).isNull());
}

// A bar with one group of three entries, shown.
class NavBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar.resize(160, 200);
        group = bar.addGroup(QStringLiteral("Views"));
        QPixmap icon = solid(QSize(16, 16), colour(Icon, Normal));
        a = bar.addItem(group, icon, QStringLiteral("Live"), 11);
        b = bar.addItem(group, QStringLiteral("Playback"), 12);
        c = bar.addItem(group, solid(QSize(40, 32), colour(Icon, Hover)), QStringLiteral("Maps"), 13);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    // Takes the second label found below the entry, so it depends on the order in which the
    // entry's labels were added.
    static QColor textColour(NavBarItem *item)
    {
        return item->findChildren<QLabel *>().at(1)->palette().color(QPalette::WindowText);
    }

    NavBar bar;
    NavBarGroup *group = nullptr;
    NavBarItem *a = nullptr;
    NavBarItem *b = nullptr;
    NavBarItem *c = nullptr;
};

TEST_F(NavBarTest, HoveringAnotherEntryRestoresTheFirst)
{
    const QFont plain = b->font();
    QTest::mouseClick(a, Qt::LeftButton);
    ASSERT_TRUE(a->isSelected());
    send(a, QEvent::Enter);
    EXPECT_EQ(a->font().pixelSize(), 9);
    EXPECT_EQ(a->font().weight(), 75);
    EXPECT_EQ(textColour(a), QColor(Qt::white));
    // No Leave event is sent to the first entry: entering the second is enough to reset the font,
    // the colour and the selection of the first.
    send(b, QEvent::Enter);
    EXPECT_EQ(a->font(), plain);
    EXPECT_EQ(textColour(a), QColor(Qt::black));
    EXPECT_FALSE(a->isSelected()) << "the previous entry is unselected";
    EXPECT_EQ(b->font().pixelSize(), 9);
}

TEST_F(NavBarTest, ChoosingAnEntryClicksItsIdAndBandsItInTheSelectionColours)
{
    QSignalSpy clicks(&bar, &NavBar::menu_click);
    QTest::mouseClick(c, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toUInt(), 13u) << "icon entries keep their id";
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(clicks.takeFirst().at(0).toUInt(), 12u);

    const QImage image = bar.grab().toImage();
    // The entry's y counts from its group and the group's from the bar, so the sum is a row of the
    // grabbed picture.
    const int y = b->y() + group->y();
    const int h = b->height();
    // True for a neutral grey near the wanted level: with 0xA6 and tolerance 2, red may be 164 to
    // 168, and green and blue must equal it.
    auto near = [](QRgb px, int grey, int tolerance) {
        return std::abs(qRed(px) - grey) <= tolerance && qRed(px) == qGreen(px) && qGreen(px) == qBlue(px);
    };
    EXPECT_EQ(QColor(image.pixel(150, y - 1)), QColor(0x80, 0x80, 0x80)) << "the line above the band";
    EXPECT_TRUE(near(image.pixel(150, y), 0xA6, 2)) << QColor(image.pixel(150, y)).name().toStdString();
    EXPECT_TRUE(near(image.pixel(150, y + h - 1), 0x6B, 3))
        << QColor(image.pixel(150, y + h - 1)).name().toStdString();
    EXPECT_EQ(QColor(image.pixel(150, y + h + 3)), QColor(0xDF, 0xE4, 0xEA)) << "background below";

    // A collapsed group hides its entries and draws no band.
    QSignalSpy expansions(group, &NavBarGroup::expanded);
    QTest::mouseClick(group->titleLabel(), Qt::LeftButton);
    EXPECT_FALSE(group->isExpanded());
    // Folding emits this signal too, despite its name.
    EXPECT_EQ(expansions.count(), 1);
    EXPECT_FALSE(b->isVisible());
    const QImage folded = bar.grab().toImage();
    for (int row = 0; row < folded.height(); ++row)
        ASSERT_NE(QColor(folded.pixel(150, row)), QColor(0x80, 0x80, 0x80)) << row;
    QTest::mouseClick(group->titleLabel(), Qt::LeftButton);
    EXPECT_TRUE(b->isVisible());
}

TEST_F(NavBarTest, IconsTallerThanTwentyPixelsAreScaledDown)
{
    EXPECT_EQ(a->icon().size(), QSize(16, 16));
    // Height 32 is reduced to 20 and the width follows: 40 * 20 / 32 = 25. The 16 x 16 icon is
    // under the limit and keeps its size.
    EXPECT_EQ(c->icon().size(), QSize(25, 20));
    EXPECT_EQ(group->titleLabel()->text(), QStringLiteral("Views"));
    EXPECT_EQ(group->titleLabel()->parentWidget(), group);
    EXPECT_LT(group->titleLabel()->y(), a->y()) << "the title sits at the top of its group";
    EXPECT_TRUE(bar.hasGroup(group));
    EXPECT_FALSE(bar.hasGroup(a));
}

TEST_F(NavBarTest, DeactivatingTheBarsWindowClicks999Once)
{
    QWidget other;
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    // The spy is made after the bar became active, so the count covers only the switch to the
    // other window. The id 999 is none of the entries' ids 11 to 13, and coming back to the bar
    // emits nothing.
    QSignalSpy clicks(&bar, &NavBar::menu_click);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.takeFirst().at(0).toUInt(), 999u);
    bar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
    EXPECT_EQ(clicks.count(), 0);
}

} // namespace
