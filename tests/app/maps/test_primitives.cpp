// The parts of map items in a real view: label and badge sizes, an icon
// dragged against the scene's edges, the range turned by the mouse and the
// background's border, probed in the rendered picture.
#include "mapscene.h"
#include "mousedrive.h"

#include <maps/mapgraphicsprimitives.h>

#include <QFontMetricsF>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>

namespace {

using PrimitiveTest = MapSceneTest;

// Text widths depend on the font, so the tests name one and fix its size in pixels; labels and
// expected values are then measured with the same metrics.
QFont labelFont()
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    return f;
}

// Cuts the advance down to whole pixels, so 105.9 counts as 105. The widths expected below are
// compared exactly and would be off by a fraction without the cut.
int textWidth(const QString &text) { return int(QFontMetricsF(labelFont()).horizontalAdvance(text)); }

TEST_F(PrimitiveTest, LabelsOfUpTo105PixelsAre14WiderAndLongerOnesExactly120AndElided)
{
    // The longest run of 'm' that still fits, and one more.
    QString fits;
    while (textWidth(fits + 'm') <= MapTextItem::kWidestText)
        fits += 'm';
    ASSERT_GT(fits.size(), 3);
    // The empty text still gets the margin: 0 + 14 = 14. The widest label shown whole is 105 + 14
    // = 119, so a width of 120 is reached only by elided text.
    const struct {
        QString text;
        qreal width;
        bool elided;
    } cases[] = {
        {"", 14, false},
        {"Cam 1", qreal(textWidth("Cam 1") + 14), false},
        {fits, qreal(textWidth(fits) + 14), false},
        {fits + 'm', 120, true},
        {"A camera with a name far longer than any label", 120, true},
    };
    for (const auto &c : cases) {
        MapTextItem label;
        label.setFont(labelFont());
        // Attached after setFont, so the first count covers the one setText call alone.
        QSignalSpy announced(&label, &BaseGraphicsObjcet::sigUpdateRect);
        label.setText(c.text);
        EXPECT_EQ(label.boundingRect().width(), c.width) << c.text.toStdString();
        EXPECT_EQ(label.boundingRect().height(), 27) << "the height stays";
        // Only a label of 120 draws the shorter form.
        if (c.elided)
            EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026))) << c.text.toStdString();
        EXPECT_EQ(announced.size(), 1) << c.text.toStdString();
        // A short label announces its width every time, a long one only once.
        label.setText(c.text);
        EXPECT_EQ(announced.size(), c.elided ? 1 : 2) << c.text.toStdString();
    }
}

// A second setText with an unchanged string may not be skipped just because the string is equal:
// after setFont the same name has to be measured again, here at 24 pixels instead of 12.
TEST_F(PrimitiveTest, ALabelSetAgainIsMeasuredInTheFontItHasNow)
{
    QFont big = labelFont();
    big.setPixelSize(24);
    const QString name = QStringLiteral("Cam 12");
    const QString longName = QStringLiteral("A camera with a name far longer than any label");
    MapTextItem label;
    label.setFont(labelFont());
    label.setText(name);
    label.setFont(big);
    label.setText(name);
    EXPECT_EQ(label.boundingRect().width(), int(QFontMetricsF(big).horizontalAdvance(name)) + 14);
    // Another text and back.
    label.setText(longName);
    EXPECT_EQ(label.boundingRect().width(), 120);
    // The width of 120 less the margin of 14 leaves 106 pixels for the shortened text.
    const QString elided = QFontMetricsF(big).elidedText(longName, Qt::ElideRight, 120 - 14);
    EXPECT_EQ(label.shownText(), elided);
    label.setText(name);
    // Set twice on purpose: the first call has to leave the elided state of the long name, the
    // second sets a text that is already there, and the measured width must survive both.
    label.setText(name);
    EXPECT_EQ(label.boundingRect().width(), int(QFontMetricsF(big).horizontalAdvance(name)) + 14);
    label.setFont(labelFont());
    label.setText(longName);
    EXPECT_EQ(label.shownText(), QFontMetricsF(labelFont()).elidedText(longName, Qt::ElideRight, 120 - 14));
    // Guards the check above: if both font sizes elided to the same string, a label that kept its
    // 24 pixel form would pass as well.
    EXPECT_NE(label.shownText(), elided);
}

// The badge has a lower bound on both sides: one digit at 6 pixels is lifted to kSmallest, while
// five digits at 12 pixels take their own advance, neither cut to whole pixels nor given the
// labels' margin.
TEST_F(PrimitiveTest, TheBadgeIsAtLeast16Point8Square)
{
    MapBadgeItem badge;
    QFont tiny = labelFont();
    tiny.setPixelSize(6);
    badge.setFont(tiny);
    badge.setText("1");
    EXPECT_GE(badge.boundingRect().width(), MapBadgeItem::kSmallest);
    EXPECT_GE(badge.boundingRect().height(), MapBadgeItem::kSmallest);
    EXPECT_EQ(badge.boundingRect().width(), MapBadgeItem::kSmallest);
    badge.setFont(labelFont());
    badge.setText("12345");
    EXPECT_EQ(badge.boundingRect().width(), QFontMetricsF(labelFont()).horizontalAdvance("12345"));
}

// The icon is held at its centre, so its position is the pointer less 12 each way: (200, 150)
// leaves it at (188, 138). Each coordinate is clamped on its own, between 0 and the scene's side
// less the icon's 24, so a drag off the left edge still follows the pointer's y.
TEST_F(PrimitiveTest, AnIconDraggedPastTheEdgesStopsInsideTheScene)
{
    // The scene owns the icon once addItem has run, so nothing here deletes it.
    auto *icon = new MapImageItem;
    icon->setImagePath(kDevicePicture);
    icon->setFlag(QGraphicsItem::ItemIsMovable, true);
    scene->addItem(icon);
    const struct {
        QPointF to;
        QPointF stop;
    } cases[] = {
        {{-50, 100}, {0, 88}},
        {{100, -60}, {88, 0}},
        {{390, 100}, {400 - 24, 88}},
        {{200, 299}, {188, 300 - 24}},
        {{200, 150}, {188, 138}},
    };
    for (const auto &c : cases) {
        // Every row starts from the same place, since the row before may have left the icon at an
        // edge.
        icon->setPos(100, 100);
        // Grabbed at its centre, dragged in steps to the target.
        const QPointF grab(112, 112);
        mousedrive::press(view.get(), global(grab));
        // The last step is 4 / 4.0, so the moves end on the target and the release adds no
        // distance. In the first row they pass x = 71.5, 31 and -9.5 before reaching -50.
        for (int step = 1; step <= 4; ++step)
            mousedrive::move(view.get(), global(grab + (c.to - grab) * step / 4.0));
        mousedrive::release(view.get(), global(c.to));
        EXPECT_EQ(icon->pos(), c.stop) << c.to.x() << "," << c.to.y();
    }
}

// The direction is the counterclockwise angle from the centre to the press, with 0 to the right:
// (230, 80) is 50 right of and 50 above (180, 130), which gives 45. The order of the rows matters,
// since each starts with the direction the one before left.
TEST_F(PrimitiveTest, APressTurnsAnEditableRangeTowardThePointerButNotOnItsCentre)
{
    auto *range = new MapDeviceRangeItem;
    scene->addItem(range);
    range->setPos(100, 50);  // centre at (180, 130)
    range->setShown(true);
    range->setEditable(true);
    QSignalSpy turned(range, &MapDeviceRangeItem::signalDirectionChange);
    const struct {
        QPointF at;
        double direction;
        bool announced;
    } cases[] = {
        {{180, 80}, 90, true},    // above
        {{180, 200}, 270, true},  // below
        {{120, 130}, 180, true},  // left
        {{180, 130}, 180, false}, // the centre has no direction: nothing changes
        {{230, 130}, 0, true},    // right
        {{230, 80}, 45, true},
        {{230, 130}, 0, true},
        {{230, 130}, 0, false},   // the same direction again
    };
    for (const auto &c : cases) {
        // Drops the signals of earlier rows, so a repeated direction shows as a count of 0.
        turned.clear();
        mousedrive::press(view.get(), global(c.at));
        mousedrive::release(view.get(), global(c.at));
        EXPECT_NEAR(range->getDirection(), c.direction, 1e-9) << c.at.x() << "," << c.at.y();
        EXPECT_TRUE(std::isfinite(range->getDirection()));
        EXPECT_EQ(turned.size(), c.announced ? 1 : 0) << c.at.x() << "," << c.at.y();
    }
    // Not editable: the press goes to the normal handling, which selects.
    range->setEditable(false);
    // A turn toward (180, 80) would set 90, so finding 10 afterwards shows that the press was not
    // used for turning.
    range->setDirection(10);
    mousedrive::press(view.get(), global({180, 80}));
    mousedrive::release(view.get(), global({180, 80}));
    EXPECT_EQ(range->getDirection(), 10);
    EXPECT_TRUE(range->isSelected());
}

TEST_F(PrimitiveTest, ARangeDrawsItsFanOnlyWhileShown)
{
    auto *range = new MapDeviceRangeItem;
    scene->addItem(range);
    range->setShown(true);
    // The item stays at the origin with its centre at (80, 80). At direction 0 the first probe is
    // 70 to the right and 8 below the centre, the second 60 to the left.
    range->setDirection(0);
    // In the fan (to the right) and outside it (to the left) on the disc.
    const QPoint inFan(150, 88), onDisc(20, 80);
    QImage shown = picture();
    EXPECT_NE(shown.pixelColor(inFan), shown.pixelColor(onDisc));
    // Without this, the comparison above would also hold if only the fan were drawn and the disc
    // were missing.
    EXPECT_NE(shown.pixelColor(onDisc), QColor(Qt::white));
    range->setShown(false);
    EXPECT_FALSE(range->isVisible());
    EXPECT_FALSE(range->flags() & QGraphicsItem::ItemIsSelectable);
    QImage hidden = picture();
    EXPECT_EQ(hidden.pixelColor(inFan), QColor(Qt::white));
}

// The edge pixel takes the border's colour only with a visible border wider than 0; otherwise the
// fill reaches the edge. Width 0 needs its own row because a QPen of width 0 is no empty pen: Qt
// draws it as a line one pixel wide.
TEST_F(PrimitiveTest, ABorderOfWidthZeroDrawsNothing)
{
    const struct {
        bool visible;
        int width;
        QColor edge;
    } cases[] = {
        {true, 2, QColor(16, 168, 42)},
        {true, 0, QColor(0, 72, 184)},
        {false, 2, QColor(0, 72, 184)},
        {true, -1, QColor(0, 72, 184)},
    };
    for (const auto &c : cases) {
        auto *bg = new MapBgItem;
        scene->addItem(bg);
        bg->setPos(50, 50);
        bg->setBorderVisible(c.visible);
        bg->setBorderWidth(c.width);
        const QImage image = picture();
        EXPECT_EQ(image.pixelColor(50, 68), c.edge) << c.visible << " " << c.width;
        EXPECT_EQ(image.pixelColor(68, 68), QColor(0, 72, 184)) << "the middle is filled";
        // Deleting an item also takes it out of its scene, so the next row's picture holds one
        // background alone.
        delete bg;
    }
}

// When a file cannot be loaded, the old path and the old picture stay together. An empty path is
// the exception: it is stored, while the picture stays.
TEST_F(PrimitiveTest, AnImagePathThatDoesNotLoadChangesNothing)
{
    MapImageItem icon;
    EXPECT_EQ(icon.getImagePath(), kDevicePicture);
    EXPECT_TRUE(icon.picture().isNull()) << "the default is not loaded until set";
    icon.setImagePath(kDevicePicture);
    // A cache key identifies the pixmap's content, so an equal key later shows that the picture
    // was not replaced, not even by one that looks the same.
    const qint64 loaded = icon.picture().cacheKey();
    ASSERT_FALSE(icon.picture().isNull());
    // The rows fail in different ways. Reading /dev/zero to its end would never return, so the
    // load has to give up before that.
    for (const char *path : {":/OrvaliteV2/images/no-such.png", "/dev/zero", "/etc/hostname", "/"}) {
        icon.setImagePath(path);
        EXPECT_EQ(icon.getImagePath(), kDevicePicture) << path;
        EXPECT_EQ(icon.picture().cacheKey(), loaded) << path;
    }
    icon.setImagePath("");
    EXPECT_TRUE(icon.getImagePath().isEmpty());
    EXPECT_EQ(icon.picture().cacheKey(), loaded);
}

// An equal path is no reason to skip the load: the file is written over between the two calls, and
// the size going from 16 to 24 shows that it was read afresh. A picture that has not changed keeps
// its cache key.
TEST_F(PrimitiveTest, AFileSetAgainIsReadAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("icon.png");
    MapImageItem icon;
    for (const int side : {16, 24}) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path, "PNG"));
        // The file's time may not move within a second; its size does.
        icon.setImagePath(path);
        EXPECT_EQ(icon.picture().size(), QSize(side, side));
    }
    icon.setImagePath(kDevicePicture);
    const qint64 loaded = icon.picture().cacheKey();
    icon.setImagePath(kDevicePicture);
    EXPECT_EQ(icon.picture().cacheKey(), loaded);
    EXPECT_EQ(icon.getImagePath(), kDevicePicture);
}

} // namespace
