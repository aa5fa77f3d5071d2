#include "artcanvas.h"

#include <skin/skinpalette.h>

#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QtMath>

namespace artgen {

namespace {

// Glyph outlines at one pixel size with their points on whole pixels. The
// glyphs are drawn on a 24-unit grid, which meets pixel edges at 12, 24, 36
// and 48 px: strokes come out 1, 2, 3 and 4 pixels wide and solid. Points
// go to the design grid first (the font stores them in 1/512 em, a hair
// off the grid), then to pixels, so both edges of a stroke move alike.
constexpr qreal kDesignGrid = 24;

qreal snap(qreal v, int px)
{
    const qreal units = qRound(v * kDesignGrid / px * 2) / 2.0;
    return qFloor(units * px / kDesignGrid + 0.5);
}

QPainterPath snappedGlyph(Canvas &c, char32_t point, int px)
{
    // One font object per size; the generator runs on one thread.
    static QHash<int, QRawFont> sizes;
    auto it = sizes.find(px);
    if (it == sizes.end())
        it = sizes.insert(px, QRawFont(c.fonts.iconsFile, px, QFont::PreferNoHinting));
    const QRawFont &font = it.value();
    const QVector<quint32> index = font.glyphIndexesForString(QString::fromUcs4(&point, 1));
    if (index.isEmpty() || !index.first())
        return {};
    QPainterPath path = font.pathForGlyph(index.first());
    // The em square from the top, not the baseline.
    path.translate(0, font.ascent());
    auto snapped = [px](qreal x, qreal y) { return QPointF(snap(x, px), snap(y, px)); };
    QPointF shift;  // how far the last on-curve point moved
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            // Control points move with the end they belong to.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            const QPointF to = snapped(end.x, end.y);
            const QPointF endShift = to - QPointF(end.x, end.y);
            path.setElementPositionAt(i, e.x + shift.x(), e.y + shift.y());
            path.setElementPositionAt(i + 1, c2.x + endShift.x(), c2.y + endShift.y());
            path.setElementPositionAt(i + 2, to.x(), to.y());
            shift = endShift;
            i += 2;
            continue;
        }
        const QPointF to = snapped(e.x, e.y);
        shift = to - QPointF(e.x, e.y);
        path.setElementPositionAt(i, to.x(), to.y());
    }
    return path;
}

// Clears a margin around a badge so that it reads on any background.
void cutOut(QPainter &p, const QPainterPath &shape, qreal margin)
{
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    QPen pen(Qt::transparent, 2 * margin, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.strokePath(shape, pen);
    p.fillPath(shape, Qt::transparent);
    p.restore();
}

} // namespace

QColor D(int n)
{
    const GUI_SKIN::PaletteColor &c = GUI_SKIN::kDefineColors[n].theme0;
    QColor color = QColor::fromRgb(c.rgb);
    color.setAlpha(c.alpha);
    return color;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}


bool namedColor(const QString &name, QColor &color)
{
    static const QRegularExpression define(QStringLiteral("^D(\\d{1,2})$"));
    const QRegularExpressionMatch m = define.match(name);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n < 0 || n >= int(GUI_SKIN::kDefineColorCount))
            return false;
        color = D(n);
        return true;
    }
    if (name == QLatin1String("amber"))
        color = kAmber;
    else if (name == QLatin1String("white"))
        color = kWhite;
    else if (name.startsWith(QLatin1Char('#')))
        color = QColor(name);
    else
        return false;
    return color.isValid();
}

QColor stateInk(const QString &state)
{
    if (state == QLatin1String("over"))
        return kWhite;
    if (state == QLatin1String("press") || state == QLatin1String("sel"))
        return D(0);
    if (state == QLatin1String("dis"))
        return D(4);
    return D(8);
}

bool isPressed(const QString &state)
{
    return state == QLatin1String("press") || state == QLatin1String("sel");
}


PlateLook faceLook(const QString &state)
{
    if (state == QLatin1String("over"))
        return {D(9), D(7), kWhite};
    if (isPressed(state))
        return {D(2), D(0), D(0)};
    if (state == QLatin1String("dis"))
        return {D(11), D(3), D(4)};
    return {D(10), D(4), D(8)};
}

PlateLook overlayLook(const QString &state)
{
    if (state == QLatin1String("over"))
        return {withAlpha(D(11), 215), withAlpha(D(7), 230), kWhite};
    if (isPressed(state))
        return {withAlpha(D(2), 235), D(0), D(0)};
    if (state == QLatin1String("dis"))
        return {withAlpha(D(11), 130), withAlpha(D(3), 200), D(4)};
    return {withAlpha(D(11), 175), withAlpha(D(4), 220), D(8)};
}

int minSide(const QSize &s) { return qMin(s.width(), s.height()); }

int strokeFor(int side)
{
    if (side <= 16)
        return 1;
    if (side <= 44)
        return 2;
    return 3;
}

// Glyph sizes per size class: the sizes at which the design grid meets
// whole pixels. Material glyphs keep a 1/12 margin inside their em square,
// so a 24 px glyph fits pictures of 20 to 22 px; 18 px pictures, too small
// for it, take 18 px glyphs whose strokes round to one or two pixels.
int glyphSizeFor(int side)
{
    if (side <= 17)
        return 12;
    if (side <= 19)
        return 18;
    if (side <= 35)
        return 24;
    if (side <= 47)
        return 36;
    return 48;
}


bool drawGlyph(Canvas &c, const QString &name, int px, const QRect &box, const QColor &ink)
{
    const char32_t point = c.glyphs.find(name);
    if (!point)
        return c.fail(QStringLiteral("no glyph \"%1\" in the icon font").arg(name));
    const QPainterPath path = snappedGlyph(c, point, px);
    if (path.isEmpty())
        return c.fail(QStringLiteral("the icon font draws nothing for \"%1\"").arg(name));
    const int x = box.x() + (box.width() - px) / 2;
    const int y = box.y() + (box.height() - px) / 2;
    c.p.fillPath(path.translated(x, y), ink);
    return true;
}

bool drawHaloGlyph(Canvas &c, const QString &name, int px, const QColor &ink)
{
    const QRect box = c.rect();
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if ((dx || dy) && !drawGlyph(c, name, px, box.translated(dx, dy), D(11)))
                return false;
    return drawGlyph(c, name, px, box, ink);
}

// Badges of the list and map pictures: "rec" a red dot at the top right,
// "war" an amber badge and "event" a blue one at the bottom right, "reg"
// a green check mark at the bottom left.
void drawBadges(Canvas &c, QStringList badges)
{
    if (c.state() == QLatin1String("rec") || c.state() == QLatin1String("war"))
        badges << c.state();
    const int side = c.side();
    const bool tiny = side <= 12;
    const int d = tiny ? 3 : qMax(5, qRound(side * 0.36));
    const qreal margin = tiny ? 0.5 : 1.0;
    for (const QString &badge : badges) {
        QPainterPath shape;
        if (badge == QLatin1String("reg")) {
            const QRectF box(0, c.h() - d, d, d);
            shape.moveTo(box.left() + d * 0.12, box.top() + d * 0.55);
            shape.lineTo(box.left() + d * 0.40, box.top() + d * 0.82);
            shape.lineTo(box.left() + d * 0.92, box.top() + d * 0.20);
            const qreal width = tiny || d < 8 ? 1.2 : 2.0;
            QPainterPathStroker stroker;
            stroker.setWidth(width);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            const QPainterPath outline = stroker.createStroke(shape);
            cutOut(c.p, outline, margin);
            c.p.fillPath(outline, D(14));
            continue;
        }
        const bool top = badge == QLatin1String("rec");
        const QRectF box(c.w() - d, top ? 0 : c.h() - d, d, d);
        shape.addEllipse(box);
        cutOut(c.p, shape, margin);
        const QColor fill = badge == QLatin1String("rec")   ? D(13)
                            : badge == QLatin1String("war") ? kAmber
                                                            : D(0);
        c.p.fillPath(shape, fill);
        if (badge == QLatin1String("war") && d >= 8) {
            // An exclamation mark in the amber disc.
            const int cx = int(box.left()) + d / 2 - (d % 2 ? 0 : 1);
            const int top = int(box.top()) + d / 5;
            const int bar = d - 2 * (d / 5) - 3;
            c.p.fillRect(QRect(cx, top, d % 2 ? 1 : 2, bar), D(11));
            c.p.fillRect(QRect(cx, top + bar + 1, d % 2 ? 1 : 2, d % 2 ? 1 : 2), D(11));
        }
    }
}

void fillRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &fill,
                 const QColor &border)
{
    p.save();
    p.setPen(border.isValid() ? QPen(border, 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    // Half-pixel inset: a one-pixel border on whole pixels.
    p.drawRoundedRect(border.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r, radius, radius);
    p.restore();
}

} // namespace artgen
