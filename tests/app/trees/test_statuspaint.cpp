// What the device status tree paints with the real skin: the status icon
// of each index for cameras, recorders and channels (compared with the
// skin's own pictures in the mode each index uses), the selected fill from
// the left edge, a channel's number beside its icon, and the view's empty
// grid.
#include "statustreefixture.h"

#include <trees/devicetreedelegate.h>
#include <trees/devicetreeview.h>
#include <trees/treestatusimageitem.h>

#include <QIcon>
#include <QPainter>
#include <QTest>

namespace {

using statustree::channelOf;
using statustree::record;

// The result of the lookup is dereferenced directly, so the id has to be one the skin defines.
QColor defineColour(int id) { return *statustree::skin()->get_define_color(quint16(id)); }

// Alpha is left out, and each colour channel has to be within the tolerance by itself. With 0 the
// colours must be equal.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Where the picture, laid over ground, lies in the image's area, each
// channel within tolerance; (-1, -1) when nowhere.
QPoint find(const QImage &image, const QRect &area, const QPixmap &picture, const QColor &ground,
            int tolerance = 0)
{
    // The picture's transparent parts show the ground on screen, so it is laid over the same
    // ground before comparing. Its painter ends with the block, before the pixels are read.
    QImage tile(picture.size(), QImage::Format_ARGB32_Premultiplied);
    tile.fill(ground);
    {
        QPainter p(&tile);
        p.drawPixmap(0, 0, picture);
    }
    // Both images need this format, because the loops read their lines directly as 32-bit pixels.
    const QImage hay = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Clipping keeps the loops inside the image. QRect's bottom is the last row within it, hence
    // the + 1: a tile 33 high still fits an area whose rows are 0 to 32.
    const QRect inside = area.intersected(hay.rect());
    for (int y = inside.top(); y + tile.height() <= inside.bottom() + 1; ++y) {
        for (int x = inside.left(); x + tile.width() <= inside.right() + 1; ++x) {
            bool same = true;
            for (int ty = 0; same && ty < tile.height(); ++ty) {
                const QRgb *a = reinterpret_cast<const QRgb *>(hay.constScanLine(y + ty)) + x;
                const QRgb *b = reinterpret_cast<const QRgb *>(tile.constScanLine(ty));
                same = std::equal(b, b + tile.width(), a,
                                  [&](QRgb p, QRgb q) { return near(p, q, tolerance); });
            }
            if (same)
                return QPoint(x, y);
        }
    }
    return QPoint(-1, -1);
}

// The non-ground pixels of a text drawn as the status item draws it.
QImage textTile(const QString &text, const QFont &font, const QColor &pen, const QColor &ground,
                int height)
{
    QImage tile(QFontMetrics(font).horizontalAdvance(text) + 4, height,
                QImage::Format_ARGB32_Premultiplied);
    tile.fill(ground);
    QPainter p(&tile);
    p.setFont(font);
    p.setPen(pen);
    p.drawText(QRect(0, 0, tile.width(), height), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.end();
    // Grows to the smallest rectangle around every pixel that differs from the ground. Cropping to
    // it removes leading spaces and margins, so the search finds the glyphs wherever the text
    // starts.
    QRect ink;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            if (tile.pixel(x, y) != ground.rgba())
                ink |= QRect(x, y, 1, 1);
    return tile.copy(ink);
}

// Text drawn at another sub-pixel offset differs by a few levels at the
// glyph edges; another text differs by far more.
bool contains(const QImage &image, const QRect &area, const QImage &tile)
{
    // The tile is opaque, so the black ground never shows through.
    return find(image, area, QPixmap::fromImage(tile), Qt::black, 12) != QPoint(-1, -1);
}

class StatusPaint : public statustree::SkinnedTest
{
protected:
    // The view must be on screen before anything is grabbed, or its layout would not be settled.
    // The width of 1000 also matters to the selection test, which reads a pixel at x = 990.
    void SetUp() override
    {
        statustree::SkinnedTest::SetUp();
        view.resize(1000, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Pending events are handled first so that rows just added or expanded are laid out and
    // painted. The viewport is grabbed, not the whole view, because visualRect gives viewport
    // coordinates.
    QImage grab()
    {
        QCoreApplication::processEvents();
        return view.viewport()->grab().toImage();
    }
    QRect cellRect(const QModelIndex &index) const { return view.visualRect(index); }
    // The size is taken from one fixed icon for every id. A picture scaled to any other size than
    // the tree uses would not be found.
    QPixmap skinIcon(int id, QIcon::Mode mode) const
    {
        const GUI_SKIN::ICONIMG *link = statustree::skin()->get_icon_image(GUI_SKIN::kIconLink);
        return statustree::skin()->get_icon_image(quint16(id))->icon->pixmap(
            link->width, link->height, mode, QIcon::Off);
    }

    QDeviceTreeView view{nullptr, false, &holder, QGlobalConfig::instance()};
};

// Each case searches the cell for six icons in two modes, so it proves that the other icons are
// absent as well as that the right one is there.
TEST_F(StatusPaint, EachStatusIndexDrawsItsSkinIconInItsMode)
{
    struct Case {
        const char *name;
        int type;
        int connectStatus;
        int icon;
        QIcon::Mode mode;
    };
    const Case cases[] = {
        {"camera off", ZELKOR_CAMERA, 0, 6, QIcon::Disabled},
        {"camera on", ZELKOR_CAMERA, 1, 6, QIcon::Normal},
        {"camera recording", ZELKOR_CAMERA, 4, 47, QIcon::Normal},
        {"recorder off", ZELKOR_NVR, 0, 24, QIcon::Disabled},
        {"recorder on", ZELKOR_NVR, 1, 24, QIcon::Normal},
        {"recorder recording", ZELKOR_NVR, 5, 46, QIcon::Normal},
    };
    const int allIcons[] = {6, 12, 47, 24, 30, 46};
    const QColor ground = defineColour(GUI_SKIN::kColorGround);
    for (const Case &c : cases) {
        // The same identifier is used in every case, so the old row has to go before a record with
        // another type or status can be added.
        view.clearDevices();
        view.addDevice(record(QStringLiteral("{d}"), QStringLiteral("Dev"), c.type, c.connectStatus), 0);
        const QImage shot = grab();
        const QRect cell = cellRect(view.model()->index(0, 0));
        for (int id : allIcons) {
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                // Icons without a picture of their own for a mode look the same in both.
                const bool samePictures = skinIcon(id, QIcon::Normal).toImage() ==
                                          skinIcon(id, QIcon::Disabled).toImage();
                // For "camera off", icon 6 must be found disabled and not found normal, unless the
                // skin gives both modes the same picture; then either search finds it.
                const bool expected = id == c.icon && (mode == c.mode || samePictures);
                const QPoint at = find(shot, cell, skinIcon(id, mode), ground);
                EXPECT_EQ(at.x() >= 0, expected) << c.name << " icon " << id << " mode " << mode;
            }
        }
    }
}

TEST_F(StatusPaint, AChannelShowsItsHalfStatesItsNumberAndNotItsName)
{
    const TySpDeviceInfo nvr = record(QStringLiteral("{nvr}"), QStringLiteral("Lobby"));
    view.addDevice(nvr, 1);
    view.addChannel(nvr, channelOf(nvr, 2, QStringLiteral("Door"), 2));
    view.addChannel(nvr, channelOf(nvr, 3, QStringLiteral("Gate"), 3));
    // Collapsed children have no visible rectangle, so both channels must be expanded before the
    // grab.
    view.expandAll();
    const QImage shot = grab();
    const QColor ground = defineColour(GUI_SKIN::kColorGround);
    const QModelIndex door = view.model()->index(0, 0, view.model()->index(0, 0));
    const QModelIndex gate = view.model()->index(1, 0, view.model()->index(0, 0));
    // Statuses 2 and 3 use the same icon and differ in its mode: normal for the first, disabled
    // for the second.
    EXPECT_GE(find(shot, cellRect(door), skinIcon(12, QIcon::Normal), ground).x(), 0);
    EXPECT_GE(find(shot, cellRect(gate), skinIcon(12, QIcon::Disabled), ground).x(), 0);

    const QFont font = *statustree::skin()->get_font(GUI_SKIN::kFontSmall);
    const QColor pen = *statustree::skin()->get_skin_text_color(21);
    const int height = cellRect(door).height();
    EXPECT_TRUE(contains(shot, cellRect(door), textTile(" - CH #3", font, pen, ground, height)));
    EXPECT_TRUE(contains(shot, cellRect(gate), textTile(" - CH #4", font, pen, ground, height)));
    // Guards the tolerance: "#4" must not pass for "#3". The name is absent from this cell
    // although it is the item's text, and is painted in column 1 instead.
    EXPECT_FALSE(contains(shot, cellRect(door), textTile(" - CH #4", font, pen, ground, height)));
    EXPECT_FALSE(contains(shot, cellRect(door), textTile("Door", font, pen, ground, height)));
    EXPECT_TRUE(contains(shot, cellRect(door.sibling(0, 1)),
                         textTile("Door", font, pen, ground, height)));
}

// Row 0 stays unselected as the control, so each point is read once in the selection colour and
// once in the ground colour.
TEST_F(StatusPaint, ASelectedRowIsFilledFromTheLeftEdgeWithTheSelectionColour)
{
    view.addDevice(record(QStringLiteral("{a}"), QStringLiteral("A")), 1);
    view.addDevice(record(QStringLiteral("{b}"), QStringLiteral("B")), 1);
    view.selectionModel()->select(view.model()->index(1, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QImage shot = grab();
    const QColor selected = defineColour(GUI_SKIN::kColorSelection);
    const QColor ground = defineColour(GUI_SKIN::kColorGround);
    const int y0 = cellRect(view.model()->index(0, 0)).center().y();
    const int y1 = cellRect(view.model()->index(1, 0)).center().y();
    for (int x : {1, 5, 150, 350, 990}) {  // off the texts
        EXPECT_EQ(shot.pixelColor(x, y1), selected) << x;
        EXPECT_EQ(shot.pixelColor(x, y0), ground) << x;
    }

    // The delegate fills column 0 from x = 0 even when the cell starts later.
    QImage cell(200, 33, QImage::Format_ARGB32_Premultiplied);
    // Magenta marks the pixels that the delegate has not touched.
    cell.fill(Qt::magenta);
    QStyleOptionViewItem option;
    // This call sets the rectangle and the state itself, so both have to be assigned after it.
    option.initFrom(view.viewport());
    option.widget = &view;
    option.rect = QRect(40, 0, 160, 33);
    option.state |= QStyle::State_Selected | QStyle::State_Enabled;
    {
        QPainter painter(&cell);
        view.deviceDelegate()->paint(&painter, option, view.model()->index(1, 0));
    }
    // The cell starts at x = 40, so columns 0 and 39 of the image lie outside it and can only be
    // coloured by a fill that begins at the left edge.
    EXPECT_EQ(cell.pixelColor(0, 10), selected);
    EXPECT_EQ(cell.pixelColor(39, 10), selected);
    // The grid line along the cell's bottom, in the panel colour.
    EXPECT_EQ(cell.pixelColor(0, 32), defineColour(GUI_SKIN::kColorPanel));
    // Other columns stay inside their cells.
    cell.fill(Qt::magenta);
    {
        QPainter painter(&cell);
        view.deviceDelegate()->paint(&painter, option, view.model()->index(1, 4));
    }
    EXPECT_EQ(cell.pixelColor(0, 10), QColor(Qt::magenta));
    EXPECT_EQ(cell.pixelColor(41, 10), selected);
}

// Lines are expected on the last pixel of each 33-pixel row, at y = 32, 65 and so on, with ground
// nine pixels above. The bottom line of the view must be ground, so the viewport height must not
// be a multiple of 33.
TEST_F(StatusPaint, AnEmptyTreeShowsTheGridEveryRowHeight)
{
    const QImage shot = grab();
    const QColor grid = defineColour(GUI_SKIN::kColorPanel);
    const QColor ground = defineColour(GUI_SKIN::kColorGround);
    const int h = shot.height();
    for (int b = 1; b <= h / 33; ++b) {
        EXPECT_EQ(shot.pixelColor(300, b * 33 - 1), grid) << b;
        EXPECT_EQ(shot.pixelColor(300, b * 33 - 10), ground) << b;
    }
    // The left border and, without a horizontal bar, the bottom line.
    EXPECT_EQ(shot.pixelColor(0, 32), ground);
    EXPECT_EQ(shot.pixelColor(300, h - 1), ground);
}

// The holder has no skin, so a width of -1 stands for "no icons". Painting such an item must still
// complete without them.
TEST(StatusImageItem, AllTenIconsOrNone)
{
    // Nothing to read: no icons, no size, and painting draws only the text.
    UI::CSkinHolder none;
    const QTreeStatusImageItem bare(&none, QStringLiteral("x"), true);
    EXPECT_FALSE(bare.hasIcons());
    EXPECT_EQ(bare.iconWidth(), -1);
    const QTreeStatusImageItem empty;
    EXPECT_FALSE(empty.hasIcons());
    EXPECT_TRUE(empty.text().isEmpty());
    QImage image(100, 33, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    bare.paint(&painter, QStyleOptionViewItem(), image.rect(), QFont(), 1, Qt::AlignLeft);
    // A QVariant carries it by its registered name.
    EXPECT_NE(QMetaType::type("QTreeStatusImageItem"), int(QMetaType::UnknownType));
    const QVariant v = QVariant::fromValue(bare);
    EXPECT_EQ(v.value<QTreeStatusImageItem>().text(), "x");
}

} // namespace
