// The motifs: pictograms, primitives, timeline marks, animation frames, the
// product mark and wordmark, and the larger pictures.
#include "motifs.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtMath>

namespace artgen {

namespace {

// ---- pictograms --------------------------------------------------------------------

bool glyphMotif(Canvas &c)
{
    QColor ink;
    if (!c.ink(ink))
        return false;
    // A size given with "@" wins over the size class; parseMotif refuses sizes below 4, so 0 can
    // only mean that none was given.
    const int px = c.motif().glyphPx ? c.motif().glyphPx : glyphSizeFor(c.side());
    if (!drawGlyph(c, c.motif().arg(0), px, c.rect(), ink))
        return false;
    // Badges come last so that they lie on top of the glyph.
    drawBadges(c, c.motif().badges);
    return true;
}

// Draws a bare plate when no glyph is named. The ink comes from faceLook together with the plate
// colours, so a "=" colour or a badge in the motif has no effect on a face.
bool faceMotif(Canvas &c)
{
    const PlateLook look = faceLook(c.state());
    fillRounded(c.p, c.rect(), 3, look.fill, look.border);
    if (c.motif().args.isEmpty())
        return true;
    const int px = c.motif().glyphPx ? c.motif().glyphPx : glyphSizeFor(c.side());
    return drawGlyph(c, c.motif().arg(0), px, c.rect(), look.ink);
}

// A square picture gets a disc; any other shape gets a plate whose radius is half the shorter
// side, so its ends are fully round.
bool overlayMotif(Canvas &c)
{
    const PlateLook look = overlayLook(c.state());
    const int side = c.side();
    if (c.w() == c.h()) {
        c.p.setPen(QPen(look.border, 1));
        c.p.setBrush(look.fill);
        // The half-pixel inset puts the centre line of the one-pixel outline on pixel centres, so
        // the outline stays inside the picture and is not smeared over two rows.
        c.p.drawEllipse(QRectF(c.rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        fillRounded(c.p, c.rect(), side / 2.0, look.fill, look.border);
    }
    const int px = c.motif().glyphPx ? c.motif().glyphPx : glyphSizeFor(side);
    if (!drawGlyph(c, c.motif().arg(0), px, c.rect(), look.ink))
        return false;
    drawBadges(c, c.motif().badges);
    return true;
}

bool cursorMotif(Canvas &c)
{
    // White hand with a dark outline, visible on bright and dark video.
    const int px = c.motif().glyphPx ? c.motif().glyphPx : glyphSizeFor(c.side());
    // Only "press" turns the hand to D0. A selected cursor stays white, which is why the state is
    // compared directly.
    const QColor ink = c.state() == QLatin1String("press") ? D(0) : kWhite;
    return drawHaloGlyph(c, c.motif().arg(0), px, ink);
}

// The look is the same in every state: neither the row's state nor a "=" colour or "@" size is
// read here.
bool tagMotif(Canvas &c)
{
    fillRounded(c.p, c.rect(), 3, D(13), QColor());
    return drawGlyph(c, c.motif().arg(0), glyphSizeFor(c.side()), c.rect(), kWhite);
}

// Takes its ink through Canvas::ink, so a "=" colour overrides the state, unlike mapItemMotif,
// which follows the state alone. Both take the glyph size from the picture's size class and ignore
// "@".
bool statusMotif(Canvas &c)
{
    QColor ink;
    if (!c.ink(ink))
        return false;
    return drawHaloGlyph(c, c.motif().arg(0), glyphSizeFor(c.side()), ink);
}

bool mapItemMotif(Canvas &c)
{
    if (!drawHaloGlyph(c, c.motif().arg(0), glyphSizeFor(c.side()), stateInk(c.state())))
        return false;
    drawBadges(c, c.motif().badges);
    return true;
}

// ---- primitives --------------------------------------------------------------------

enum class Dir { Up, Down, Left, Right };

// Leaves dir untouched when the word is unknown, so callers must test the result before they use
// it.
bool parseDir(const QString &text, Dir &dir)
{
    if (text == QLatin1String("up"))
        dir = Dir::Up;
    else if (text == QLatin1String("down"))
        dir = Dir::Down;
    else if (text == QLatin1String("left"))
        dir = Dir::Left;
    else if (text == QLatin1String("right"))
        dir = Dir::Right;
    else
        return false;
    return true;
}

// A solid 45-degree triangle, its base on whole pixels and centred.
QPolygonF triangle(const QSize &box, Dir dir)
{
    // The shape is worked out in axes of its own: a runs along the base and b from base to tip.
    // The pt helper swaps the two for left and right, so one calculation serves four directions.
    const bool vertical = dir == Dir::Up || dir == Dir::Down;
    const int across = vertical ? box.width() : box.height();
    const int along = vertical ? box.height() : box.width();
    // Boxes of 8 pixels or more keep a fifth free on each side, with the base capped at 10;
    // smaller ones use the full extent. The base must share the parity of the box to be centred on
    // whole pixels: 17 across gives 10, which drops to 9 and starts at 4.
    int base = across >= 8 ? qMin(across - 2 * (across / 5), 10) : across;
    if ((base - across) % 2)
        --base;
    // Half the base gives the 45-degree slope, and the extra half pixel sharpens the tip. In a 16
    // by 16 box the base is 10, the depth 5.5, a0 is 3 and b0 is 5, so a down triangle runs from
    // (3, 5) and (13, 5) to (8, 10.5).
    const qreal depth = qMin<qreal>(base / 2.0 + 0.5, along);
    const qreal a0 = (across - base) / 2.0;
    const qreal b0 = qFloor((along - depth) / 2.0);
    QPolygonF t;
    auto pt = [&](qreal a, qreal b) {
        return vertical ? QPointF(a, b) : QPointF(b, a);
    };
    // Down and Right have the tip at the larger coordinate; Up and Left swap the two ends.
    const bool forward = dir == Dir::Down || dir == Dir::Right;
    const qreal baseAt = forward ? b0 : b0 + depth;
    const qreal apexAt = forward ? b0 + depth : b0;
    t << pt(a0, baseAt) << pt(a0 + base, baseAt) << pt(a0 + base / 2.0, apexAt);
    return t;
}

bool triMotif(Canvas &c)
{
    Dir dir;
    QString arg = c.motif().arg(0);
    // "updown" lets one motif serve both pictures of a pair: the direction is read from the row's
    // state, which must then be "up" or "down", as any other state is reported as a bad direction.
    if (arg == QLatin1String("updown"))
        arg = c.state();
    if (!parseDir(arg, dir))
        return c.fail(QStringLiteral("bad direction \"%1\"").arg(arg));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(stateInk(c.state()));
    c.p.drawPolygon(triangle(c.row.size, dir));
    drawBadges(c, c.motif().badges);
    return true;
}

bool chevronMotif(Canvas &c)
{
    Dir dir;
    if (!parseDir(c.motif().arg(0), dir))
        return c.fail(QStringLiteral("bad direction \"%1\"").arg(c.motif().arg(0)));
    // A staircase of whole pixels with a two-pixel apex: a smoothed
    // one-pixel diagonal has no solid pixel at all.
    const int s = c.side();
    // With a side of 16, arm is 6, cx is 7 and apex is 10: the tip fills columns 7 and 8 of row
    // 10, and the arms climb one row per column until they end at columns 2 and 13 in row 5.
    const int stroke = strokeFor(s);
    const int arm = s / 2 - 2;
    const int cx = s / 2 - 1;           // left column of the apex
    const int apex = (s + arm) / 2 - 1;  // apex row when pointing down
    const QColor ink = stateInk(c.state());
    for (int k = 0; k < arm; ++k)
        for (int t = 0; t < stroke; ++t)
            for (int x : {cx - k, cx + 1 + k}) {
                // The stroke grows away from the tip, so a heavier one does not move the tip
                // itself.
                const int y = apex - k - t;
                // Up mirrors down; right and left are down and up transposed.
                QPoint at(x, y);
                // Mirroring has to come before the transposition, because it acts on the axis the
                // chevron points along, which is still y at this stage.
                if (dir == Dir::Up || dir == Dir::Left)
                    at.setY(s - 1 - y);
                if (dir == Dir::Right || dir == Dir::Left)
                    at = QPoint(at.y(), at.x());
                c.p.fillRect(QRect(at, QSize(1, 1)), ink);
            }
    return true;
}

bool signMotif(Canvas &c)
{
    // Bars two pixels thick centre exactly on an even grid.
    const QColor ink = stateInk(c.state());
    const int w = c.w(), h = c.h();
    // The same margin comes off both ends, so len keeps the parity of w and the bar is centred
    // exactly. A width of 12 leaves 2 on each side and a bar of 8.
    const int len = w - 2 * qMax(1, w / 5);
    // Both signs share the horizontal bar, so it is drawn before the argument is checked; an
    // unknown sign still fails the row.
    c.p.fillRect(QRect((w - len) / 2, h / 2 - 1, len, 2), ink);
    if (c.motif().arg(0) == QLatin1String("plus"))
        c.p.fillRect(QRect(w / 2 - 1, (h - len) / 2, 2, len), ink);
    else if (c.motif().arg(0) != QLatin1String("minus"))
        return c.fail(QStringLiteral("bad sign \"%1\"").arg(c.motif().arg(0)));
    return true;
}

bool crossMotif(Canvas &c)
{
    // Both diagonals as whole pixels.
    const int s = c.side();
    const QColor ink = stateInk(c.state());
    // The outermost pixel on each side stays free. On an even side the two diagonals meet in a
    // block of two by two pixels, on an odd one in a single shared pixel.
    for (int k = 1; k < s - 1; ++k) {
        c.p.fillRect(QRect(k, k, 1, 1), ink);
        c.p.fillRect(QRect(s - 1 - k, k, 1, 1), ink);
    }
    return true;
}

bool dotsMotif(Canvas &c)
{
    // The space left over is split into four, two parts between the dots and the rest outside. A
    // 24 pixel square has dots of 3 and a gap of 15 / 4 = 3, with the first dot at (24 - 9 - 6) /
    // 2 = 4 and the others at 10 and 16.
    const int dot = c.side() <= 14 ? 2 : 3;
    const int gap = (c.w() - 3 * dot) / 4;
    const int x0 = (c.w() - 3 * dot - 2 * gap) / 2;
    const int y = (c.h() - dot) / 2;
    for (int i = 0; i < 3; ++i)
        c.p.fillRect(QRect(x0 + i * (dot + gap), y, dot, dot), stateInk(c.state()));
    return true;
}

bool knobMotif(Canvas &c)
{
    // The slider thumb; pictures wider than 20 px keep a 20 px disc.
    const int d = qMin(c.side(), 20);
    // The disc is centred in both directions, so a picture larger than the thumb has a transparent
    // surround.
    const QRectF disc((c.w() - d) / 2.0, (c.h() - d) / 2.0, d, d);
    QColor ring = D(11);
    if (isPressed(c.state()))
        ring = D(2);
    c.p.setPen(QPen(ring, 1));
    c.p.setBrush(stateInk(c.state()));
    c.p.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    // The centre dot is left out on discs under 16 pixels; at 20 its radius is 2.5.
    if (d >= 16) {
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(ring);
        c.p.drawEllipse(disc.center(), d / 8.0, d / 8.0);
    }
    return true;
}

// The corners are fractions of the box, so the tick scales with it. A 12 pixel box at the origin
// gives (2.16, 6.24), (5.04, 9.12) and (10.08, 3.12). The path stays open and is meant to be
// stroked, not filled.
QPainterPath tick(const QRectF &box)
{
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
    path.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.26);
    return path;
}

bool checkMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    // Anything but "off" counts as ticked, a missing argument included.
    const bool on = kind != QLatin1String("off");
    const bool disabled = c.state() == QLatin1String("dis");
    const int inset = c.side() >= 16 ? 2 : 1;
    const QRectF box = QRectF(c.rect()).adjusted(inset, inset, -inset, -inset);
    // A ticked box shows hover by its border alone, since its fill stays D0; an empty box has a
    // fixed D11 fill and lets the state rule colour the border.
    const QColor border = on ? (c.state() == QLatin1String("over") ? kWhite : disabled ? D(4) : D(0))
                             : stateInk(c.state());
    const QColor fill = on ? (disabled ? D(4) : D(0)) : D(11);
    fillRounded(c.p, box, 2, fill, border);
    if (on) {
        // Disabled, the tick takes D11, the fill of an empty box, to stand out from the D4 around
        // it.
        c.p.setPen(QPen(disabled ? D(11) : kWhite, c.side() >= 16 ? 2 : 1.5, Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawPath(tick(box));
    }
    return true;
}

bool radioMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    // Without an argument the state decides, so a pressed row comes out as chosen. With "off" the
    // button stays empty even when pressed, because the argument is not blank.
    const bool on = kind == QLatin1String("on") || (kind.isEmpty() && isPressed(c.state()));
    const bool disabled = c.state() == QLatin1String("dis");
    // Two pixels stay free on each side. A side of 16 gives a ring of 12 and, when on, a dot of
    // radius 3.
    const int d = c.side() - 4;
    const QRectF ring((c.w() - d) / 2.0, (c.h() - d) / 2.0, d, d);
    const QColor ink = on ? (disabled ? D(4) : D(0)) : stateInk(c.state());
    c.p.setPen(QPen(ink, 1));
    c.p.setBrush(D(11));
    c.p.drawEllipse(ring.adjusted(0.5, 0.5, -0.5, -0.5));
    if (on) {
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(ink);
        c.p.drawEllipse(ring.center(), d / 4.0, d / 4.0);
    }
    return true;
}

bool switchMotif(Canvas &c)
{
    // Only the word "on" switches it on, and the row's state plays no part in this motif.
    const bool on = c.motif().arg(0) == QLatin1String("on");
    const QRectF track(0, 0, c.w(), c.h());
    fillRounded(c.p, track, c.h() / 2.0, on ? D(0) : D(4), QColor());
    // The knob keeps 3 pixels of track around it. In a 36 by 20 picture it is 14 wide and sits at
    // x = 3 when off and at 36 - 3 - 14 = 19 when on.
    const qreal d = c.h() - 6;
    const QRectF knob(on ? c.w() - 3 - d : 3, 3, d, d);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(on ? kWhite : D(8));
    c.p.drawEllipse(knob);
    return true;
}

bool layoutMotif(Canvas &c)
{
    const QColor ink = stateInk(c.state());
    const QString kind = c.motif().arg(0);
    auto cells = [&](int n) {
        // Cells on whole pixels, two-pixel gaps, centred.
        const int gap = 2;
        // Three pixels on each side are set aside before the division, and what the division drops
        // goes to the margins. At 24 pixels, n = 2 gives cells of 8 starting at 3, while n = 3
        // gives 14 / 3 = 4, a span of 16 and a start at 4.
        const int cell = (qMin(c.w(), c.h()) - 6 - (n - 1) * gap) / n;
        const int span = n * cell + (n - 1) * gap;
        const int x0 = (c.w() - span) / 2, y0 = (c.h() - span) / 2;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                c.p.fillRect(QRect(x0 + i * (cell + gap), y0 + j * (cell + gap), cell, cell), ink);
    };
    if (kind == QLatin1String("4")) {
        cells(2);
    } else if (kind == QLatin1String("9")) {
        cells(3);
    } else if (kind == QLatin1String("custom")) {
        // One large cell covers two by two places of a three by three grid and small cells fill
        // the right column and the foot. The sizes are fixed at a span of 16, whatever the
        // picture's size.
        const int cell = 4, gap = 2, span = 3 * cell + 2 * gap;
        const int x0 = (c.w() - span) / 2, y0 = (c.h() - span) / 2;
        c.p.fillRect(QRect(x0, y0, 2 * cell + gap, 2 * cell + gap), ink);
        for (int k = 0; k < 3; ++k) {
            c.p.fillRect(QRect(x0 + 2 * (cell + gap), y0 + k * (cell + gap), cell, cell), ink);
            // The bottom right corner already belongs to the right column, so the foot row stops
            // after two cells.
            if (k < 2)
                c.p.fillRect(QRect(x0 + k * (cell + gap), y0 + 2 * (cell + gap), cell, cell), ink);
        }
    } else if (kind.startsWith(QLatin1String("custom"))) {
        // The bare word "custom" must be tested before this prefix, or it would arrive here with
        // no digit and fail. "custom3" draws a frame with a 3, while "custom12" is refused.
        const QString digit = kind.mid(6);
        if (digit.size() != 1 || !digit.at(0).isDigit())
            return c.fail(QStringLiteral("bad layout \"%1\"").arg(kind));
        const QRect frame(3, 3, c.w() - 6, c.h() - 6);
        c.p.setPen(QPen(ink, 1));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        QFont font(c.fonts.label);
        font.setPixelSize(11);
        font.setBold(true);
        font.setHintingPreference(QFont::PreferFullHinting);
        c.p.setFont(font);
        c.p.drawText(frame, Qt::AlignCenter, digit);
    } else {
        return c.fail(QStringLiteral("bad layout \"%1\"").arg(kind));
    }
    return true;
}

bool shapeMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    const qreal s = c.side();
    const int stroke = strokeFor(c.side());
    c.p.setPen(QPen(stateInk(c.state()), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    c.p.setBrush(Qt::NoBrush);
    // Half the stroke is added to each margin because a pen paints on both sides of its line. With
    // a stroke of 2, m is 5 and the round cap reaches back to 4.
    const qreal m = 4 + stroke / 2.0;
    if (kind == QLatin1String("line")) {
        c.p.drawLine(QPointF(m, s - m), QPointF(s - m, m));
    } else if (kind == QLatin1String("ellipse")) {
        // The painted outline keeps 3 pixels free at the sides and 5 above and below, so the
        // ellipse is wider than it is tall.
        c.p.drawEllipse(QRectF(3 + stroke / 2.0, 5 + stroke / 2.0, s - 6 - stroke, s - 10 - stroke));
    } else if (kind == QLatin1String("rect")) {
        c.p.drawRect(QRectF(4 + stroke / 2.0, 5 + stroke / 2.0, s - 8 - stroke, s - 10 - stroke));
    } else if (kind == QLatin1String("polygon")) {
        QPolygonF pentagon;
        // A pentagon standing on its flat side reaches only about 0.81 of the radius below its
        // centre, so the centre is lowered by half a pixel. With a side of 24 the radius is 8.5
        // and the top corner lies at (12, 4).
        const QPointF centre(s / 2.0, s / 2.0 + 0.5);
        const qreal r = s / 2.0 - 3.5;
        for (int k = 0; k < 5; ++k) {
            // The first corner points straight up, and since y grows downwards the others follow
            // clockwise.
            const qreal a = qDegreesToRadians(-90.0 + 72.0 * k);
            pentagon << centre + QPointF(r * qCos(a), r * qSin(a));
        }
        c.p.drawPolygon(pentagon);
    } else {
        return c.fail(QStringLiteral("bad shape \"%1\"").arg(kind));
    }
    return true;
}

bool plateMotif(Canvas &c)
{
    // The plates look the same in every state; the argument alone picks one. The bar and info
    // plates are translucent, so what lies behind them shows through.
    const QString kind = c.motif().arg(0);
    if (kind == QLatin1String("title")) {
        c.p.fillRect(c.rect(), D(2));
        c.p.fillRect(QRect(0, c.h() - 2, c.w(), 2), D(0));
    } else if (kind == QLatin1String("bar")) {
        fillRounded(c.p, c.rect(), 4, withAlpha(D(11), 210), D(3));
    } else if (kind == QLatin1String("pill")) {
        fillRounded(c.p, c.rect(), c.h() / 2.0, D(13), QColor());
    } else if (kind == QLatin1String("info")) {
        fillRounded(c.p, c.rect(), 3, withAlpha(D(11), 200), D(4));
    } else {
        return c.fail(QStringLiteral("bad plate \"%1\"").arg(kind));
    }
    return true;
}

bool fillMotif(Canvas &c)
{
    QColor color;
    if (!namedColor(c.motif().arg(0), color))
        return c.fail(QStringLiteral("unknown colour \"%1\"").arg(c.motif().arg(0)));
    // Written past the painter, so the colour replaces the pixels instead of being blended over
    // them.
    c.image.fill(color);
    return true;
}

bool scrollMotif(Canvas &c)
{
    // The scroll handle: dim at rest, lighter under the pointer, blue when held.
    QColor color = D(4);
    if (c.state() == QLatin1String("over"))
        color = D(7);
    else if (isPressed(c.state()))
        color = D(0);
    c.image.fill(color);
    return true;
}

// One-pixel strips that the timeline stretches sideways: a bar of colour
// across the middle rows; an open list's strip is lighter.
bool stripMotif(Canvas &c)
{
    QColor color;
    if (!namedColor(c.motif().arg(0), color))
        return c.fail(QStringLiteral("unknown colour \"%1\"").arg(c.motif().arg(0)));
    const QString variant = c.motif().arg(1);
    // Without a variant the bar fills the middle half: rows 5 to 14 of a picture 20 high. Naming
    // "open" or "close" fixes the margin at 3, giving rows 3 to 16, and only "open" lowers the
    // opacity.
    int margin = c.h() / 4;
    if (!variant.isEmpty()) {
        margin = 3;
        if (variant == QLatin1String("open"))
            color = withAlpha(color, 140);
        else if (variant != QLatin1String("close"))
            return c.fail(QStringLiteral("bad strip \"%1\"").arg(variant));
    }
    c.p.fillRect(QRect(0, margin, c.w(), c.h() - 2 * margin), color);
    return true;
}

bool markMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    // These two words are checkbox-like squares and must be tested before the argument is tried as
    // a colour name; anything else has to be a colour and becomes a disc.
    if (kind == QLatin1String("on") || kind == QLatin1String("off")) {
        const bool on = kind == QLatin1String("on");
        fillRounded(c.p, QRectF(1, 1, c.w() - 2, c.h() - 2), 1, on ? D(0) : D(11),
                    on ? D(2) : D(4));
        return true;
    }
    QColor color;
    if (!namedColor(kind, color))
        return c.fail(QStringLiteral("unknown colour \"%1\"").arg(kind));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(color);
    // No half-pixel inset is needed here: with no pen, the fill ends at the edge of the picture.
    c.p.drawEllipse(QRectF(c.rect()));
    return true;
}

bool ruleMotif(Canvas &c)
{
    // An engraved separator: a dark line beside a lighter one.
    if (c.motif().arg(0) == QLatin1String("v")) {
        // Any odd pixel goes to the lighter part, so a width of 3 gives one dark column and two
        // light ones. An argument other than "v" draws the horizontal rule.
        c.p.fillRect(QRect(0, 0, c.w() / 2, c.h()), D(11));
        c.p.fillRect(QRect(c.w() / 2, 0, c.w() - c.w() / 2, c.h()), D(3));
    } else {
        c.p.fillRect(QRect(0, 0, c.w(), c.h() / 2), D(11));
        c.p.fillRect(QRect(0, c.h() / 2, c.w(), c.h() - c.h() / 2), D(3));
    }
    return true;
}

bool bandMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    if (kind == QLatin1String("menu")) {
        QLinearGradient g(0, 0, 0, c.h());
        g.setColorAt(0, D(10));
        g.setColorAt(1, D(11));
        c.p.fillRect(c.rect(), g);
    } else if (kind == QLatin1String("over")) {
        c.p.fillRect(c.rect(), withAlpha(D(3), 170));
    } else if (kind == QLatin1String("selected")) {
        // These are the same pixels as the title plate of plateMotif, so a change to one look has
        // to be repeated in the other if they are to match.
        c.p.fillRect(c.rect(), D(2));
        c.p.fillRect(QRect(0, c.h() - 2, c.w(), 2), D(0));
    } else if (kind == QLatin1String("list")) {
        QLinearGradient g(0, 0, 0, c.h());
        // The opacity falls from 150 to 70 towards the foot, where the thin line drawn next closes
        // the row off.
        g.setColorAt(0, withAlpha(D(2), 150));
        g.setColorAt(1, withAlpha(D(2), 70));
        c.p.fillRect(c.rect(), g);
        c.p.fillRect(QRect(0, c.h() - 1, c.w(), 1), withAlpha(D(3), 200));
    } else {
        return c.fail(QStringLiteral("bad band \"%1\"").arg(kind));
    }
    return true;
}

bool transparentMotif(Canvas &)
{
    // Nothing to draw: render has already cleared the picture to transparent, so reporting success
    // is enough.
    return true;
}

// ---- timeline ---------------------------------------------------------------------

bool timelineMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    const qreal w = c.w(), h = c.h();
    // With no pen the polygons below keep to their own corners and gain no outline.
    c.p.setPen(Qt::NoPen);
    if (kind == QLatin1String("play") || kind == QLatin1String("speed")) {
        // A play head pointing down at the time.
        const qreal shoulder = qRound(h * 0.58);
        // The sides run straight down to the shoulder and then taper to the tip at the bottom
        // centre. A height of 20 puts the shoulder at row 12. The rounding keeps that corner, and
        // the foot of the white line below, on a whole row.
        QPolygonF head;
        head << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, shoulder) << QPointF(w / 2, h)
             << QPointF(0, shoulder);
        c.p.setBrush(kind == QLatin1String("play") ? D(0) : D(8));
        c.p.drawPolygon(head);
        // The hairline falls on a single column when the width is odd: 11 gives x = 5.
        if (kind == QLatin1String("play"))
            c.p.fillRect(QRectF(w / 2 - 0.5, 2, 1, shoulder - 2), kWhite);
    } else if (kind == QLatin1String("crop")) {
        // A bracket marking one end of the export range.
        c.p.fillRect(QRect(0, 0, 3, int(h)), D(0));
        c.p.fillRect(QRect(0, 0, int(w), 2), D(0));
        c.p.fillRect(QRect(0, int(h) - 2, int(w), 2), D(0));
    } else if (kind == QLatin1String("pin") || kind == QLatin1String("pinadd")) {
        const bool add = kind == QLatin1String("pinadd");
        QPolygonF ribbon;
        // The notch at the foot is as deep as half the width, which makes its edges 45 degrees. A
        // ribbon of 12 by 20 has its inner corner at (6, 14).
        ribbon << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(w / 2, h - w / 2)
               << QPointF(0, h);
        c.p.setBrush(add ? D(14) : D(0));
        c.p.drawPolygon(ribbon);
        if (add) {
            // The two bars form a plus centred on y = 5; the upright has a fixed height of 6,
            // while the crossbar follows the ribbon's width.
            c.p.fillRect(QRect(2, 4, int(w) - 4, 2), kWhite);
            c.p.fillRect(QRect(int(w) / 2 - 1, 2, 2, 6), kWhite);
        }
    } else {
        return c.fail(QStringLiteral("bad timeline mark \"%1\"").arg(kind));
    }
    return true;
}

// ---- animation frames --------------------------------------------------------------

// Frame n of 8 of a spinner: the head at position n - 1, a fading tail.
bool spinnerMotif(Canvas &c)
{
    static const QRegularExpression re(QStringLiteral("^(dots|arc)([1-8])$"));
    const QRegularExpressionMatch m = re.match(c.motif().arg(0));
    if (!m.hasMatch())
        return c.fail(QStringLiteral("bad spinner \"%1\"").arg(c.motif().arg(0)));
    const int head = m.captured(2).toInt() - 1;
    const QPointF centre(c.w() / 2.0, c.h() / 2.0);
    for (int k = 0; k < 8; ++k) {
        // Counts how many steps position k trails the head. Adding 8 first keeps the remainder
        // from going negative: with the head at 0, position 7 gives 1 and is the brightest of the
        // tail.
        const int behind = (head - k + 8) % 8;
        // Position 0 is at the top, and the others follow clockwise in eighths of a turn.
        const qreal angle = qDegreesToRadians(-90.0 + 45.0 * k);
        if (m.captured(1) == QLatin1String("dots")) {
            static const QColor kTail[] = {kWhite, D(8), D(7), D(4)};
            const QColor color = behind < 4 ? kTail[behind] : D(3);
            const qreal r = c.side() / 2.0 - 1.5;
            const QPointF at = centre + QPointF(r * qCos(angle), r * qSin(angle));
            // Rounded to whole pixels, so the dots stay crisp two by two squares at the diagonal
            // positions too.
            c.p.fillRect(QRect(qRound(at.x() - 1), qRound(at.y() - 1), 2, 2), color);
        } else {
            static const int kAlpha[] = {255, 200, 150, 100};
            const QColor color = behind < 4 ? withAlpha(D(0), kAlpha[behind]) : D(4);
            const qreal r = c.side() / 2.0 - 4;
            c.p.setPen(QPen(color, 3, Qt::SolidLine, Qt::FlatCap));
            c.p.setBrush(Qt::NoBrush);
            const QRectF arc(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // Each piece spans 30 degrees around its position, leaving gaps of 15: for k = 0 it
            // runs from 75 to 105, centred on the top.
            c.p.drawArc(arc, int((90 - 45 * k - 15) * 16), 30 * 16);
        }
    }
    return true;
}

// ---- the mark and the wordmark ------------------------------------------------------

// The product mark: a lens ring with a bright pupil. highlight >= 0 lights
// one sixteenth of the ring (the splash frames turn it).
void drawEmblem(QPainter &p, const QPointF &centre, qreal d, int highlight = -1)
{
    // The ring is a whole number of pixels and at least 2 wide. For d = 100 it is 11 and the
    // radius 44.5, so the outer edge of the stroke lands exactly on the diameter asked for. The
    // factor 1.0 gives qMax two doubles to compare.
    const qreal ring = qMax(2.0, qRound(d * 0.11) * 1.0);
    const qreal r = d / 2.0 - ring / 2.0;
    // Callers go on drawing with the same painter, so its pen, brush and hints are put back at the
    // end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(D(0), ring, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(centre, r, r);
    if (highlight >= 0) {
        p.setPen(QPen(kWhite, ring, Qt::SolidLine, Qt::FlatCap));
        const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        // The start moves clockwise from the top by 22.5 degrees a step, so sixteen steps close
        // the circle. The negative span makes the arc run clockwise as well; at 45 degrees, each
        // frame overlaps the one before by half.
        p.drawArc(box, int((90 - 22.5 * highlight) * 16), int(-45 * 16));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(centre, d * 0.14, d * 0.14);
    p.restore();
}

void navyGradient(QPainter &p, const QRectF &r, qreal radius)
{
    // The gradient runs from the top left corner to the bottom right one. A radius of 0 gives
    // square corners for pictures that fill their whole area.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, D(2));
    g.setColorAt(0.55, D(10));
    g.setColorAt(1, D(11));
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
    p.restore();
}

// "Orvalite" and a blue "2", centred on baseline y.
void drawWordmark(Canvas &c, qreal centreX, qreal baseline, int px, const QColor &ink,
                  const QColor &two)
{
    QFont font(c.fonts.wordmark);
    font.setPixelSize(px);
    font.setWeight(QFont::ExtraBold);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetricsF metrics(font);
    const QString name = QStringLiteral("Orvalite");
    const QString digit = QStringLiteral("2");
    // The two parts are measured together so that the pair is centred as one word, then drawn
    // separately because each has its own colour.
    const qreal width = metrics.horizontalAdvance(name) + metrics.horizontalAdvance(digit);
    // The start and the baseline are rounded so that the hinted letters begin on whole pixels.
    const qreal x = qRound(centreX - width / 2);
    c.p.setFont(font);
    c.p.setPen(ink);
    c.p.drawText(QPointF(x, qRound(baseline)), name);
    c.p.setPen(two);
    c.p.drawText(QPointF(x + metrics.horizontalAdvance(name), qRound(baseline)), digit);
}

bool wordmarkMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    const qreal w = c.w(), h = c.h();
    if (kind == QLatin1String("logo")) {
        navyGradient(c.p, c.rect(), 0);
        // Positions and emblem sizes are fractions of the height, but the type size is fixed in
        // pixels, so a row of quite another size needs its own check of how the two fit.
        drawEmblem(c.p, QPointF(w / 2, h * 0.36), h * 0.32);
        drawWordmark(c, w / 2, h * 0.80, 64, kWhite, D(0));
    } else if (kind == QLatin1String("popup")) {
        navyGradient(c.p, c.rect(), 8);
        drawEmblem(c.p, QPointF(w / 2, h * 0.38), h * 0.40);
        drawWordmark(c, w / 2, h * 0.86, 22, kWhite, D(0));
    } else if (kind == QLatin1String("menu")) {
        const QString state = c.state();
        // Pressed and disabled rows get a flat fill, the others the gradient.
        if (isPressed(state))
            c.p.fillRect(c.rect(), D(2));
        else if (state == QLatin1String("dis"))
            c.p.fillRect(c.rect(), D(11));
        else
            navyGradient(c.p, c.rect(), 0);
        const QColor ink = stateInk(state);
        const QColor two = state == QLatin1String("dis") ? D(4) : D(0);
        // By the state rule a pressed name is drawn in D0, the digit's usual colour, so the digit
        // turns white to stay distinct. The baseline lies 7 pixels below the middle, which centres
        // type of 20 pixels roughly by its capitals.
        drawWordmark(c, w / 2, h / 2 + 7, 20, ink, isPressed(state) ? kWhite : two);
    } else if (kind.startsWith(QLatin1String("splash"))) {
        bool ok = false;
        // "splash" with no number fails the conversion and is refused like a frame outside 1 to
        // 16.
        const int frame = kind.mid(6).toInt(&ok);
        if (!ok || frame < 1 || frame > 16)
            return c.fail(QStringLiteral("bad splash frame \"%1\"").arg(kind));
        navyGradient(c.p, c.rect(), 0);
        // Frames count from 1 but the highlight from 0, and a highlight of -1 would leave the ring
        // unlit.
        drawEmblem(c.p, QPointF(w / 2, h * 0.34), h * 0.26, frame - 1);
        drawWordmark(c, w / 2, h * 0.66, 56, kWhite, D(0));
        // Sixteen ticks along the foot, lit up to the frame.
        const int tick = 22, gap = 6, span = 16 * tick + 15 * gap;
        // The row of ticks is 16 * 22 + 15 * 6 = 442 pixels wide, so a picture 600 wide starts it
        // at 79. Frame 3 lights the first three.
        const int x0 = int(w - span) / 2, y = int(h) - 40;
        for (int k = 0; k < 16; ++k)
            c.p.fillRect(QRect(x0 + k * (tick + gap), y, tick, 3), k < frame ? D(0) : D(3));
    } else {
        return c.fail(QStringLiteral("bad wordmark \"%1\"").arg(kind));
    }
    return true;
}

// ---- larger pictures ----------------------------------------------------------------

bool thumbMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    const qreal w = c.w(), h = c.h();
    if (kind == QLatin1String("none") || kind == QLatin1String("connecting")) {
        fillRounded(c.p, c.rect(), 0, D(10), D(3));
        const bool none = kind == QLatin1String("none");
        // Both glyph names are fixed here, so the icon font in use must contain them or the row
        // fails.
        return drawGlyph(c, none ? QStringLiteral("image_not_supported") : QStringLiteral("sync"), 48,
                         c.rect(), none ? D(4) : D(0));
    }
    if (kind == QLatin1String("move")) {
        // The ghost of a main panel being dragged out.
        fillRounded(c.p, c.rect(), 0, withAlpha(D(11), 160), D(0));
        // The title strip and side panel start one pixel in, so they do not cover the border.
        c.p.fillRect(QRectF(1, 1, w - 2, 42), withAlpha(D(2), 190));
        c.p.fillRect(QRectF(1, 43, 240, h - 44), withAlpha(D(10), 170));
        // The four panes share what is left after a margin of 12 at the right and foot and a gap
        // of 6. In an 800 by 600 picture they are 265 by 264, and the right pair ends at 252 + 265
        // + 6 + 265 = 788.
        const qreal gx = 252, gy = 54, gw = (w - gx - 12 - 6) / 2, gh = (h - gy - 12 - 6) / 2;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                c.p.fillRect(QRectF(gx + i * (gw + 6), gy + j * (gh + 6), gw, gh),
                             withAlpha(D(9), 170));
        // The extra 3 is half the gap, which puts the emblem where the four panes meet.
        drawEmblem(c.p, QPointF(gx + gw + 3, gy + gh + 3), 120);
        return true;
    }
    if (kind == QLatin1String("tabin")) {
        QPainterPath tab;
        // The path is left open at the foot: the brush fills it as if closed, but the pen draws no
        // line there. Coordinates on half pixels let the one-pixel outline cover whole pixels
        // along the straight edges.
        tab.moveTo(0.5, h - 0.5);
        tab.lineTo(0.5, 6.5);
        tab.quadTo(0.5, 0.5, 6.5, 0.5);
        tab.lineTo(w - 6.5, 0.5);
        tab.quadTo(w - 0.5, 0.5, w - 0.5, 6.5);
        tab.lineTo(w - 0.5, h - 0.5);
        c.p.setPen(QPen(D(0), 1));
        c.p.setBrush(withAlpha(D(2), 200));
        c.p.drawPath(tab);
        return drawGlyph(c, QStringLiteral("add"), 24, c.rect(), kWhite);
    }
    return c.fail(QStringLiteral("bad thumbnail \"%1\"").arg(kind));
}

bool backupMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    // Checked before anything is drawn, so the choice below can take everything but "export" as an
    // import.
    if (kind != QLatin1String("export") && kind != QLatin1String("import"))
        return c.fail(QStringLiteral("bad backup picture \"%1\"").arg(kind));
    fillRounded(c.p, c.rect(), 6, D(10), D(3));
    const QString glyph = kind == QLatin1String("export") ? QStringLiteral("file_upload")
                                                          : QStringLiteral("file_download");
    return drawGlyph(c, glyph, 96, c.rect(), D(0));
}

bool padMotif(Canvas &c)
{
    const QString kind = c.motif().arg(0);
    const qreal w = c.w(), h = c.h();
    if (kind == QLatin1String("bg")) {
        c.p.setPen(QPen(D(4), 2));
        c.p.setBrush(withAlpha(D(11), 200));
        c.p.drawEllipse(QRectF(c.rect()).adjusted(1, 1, -1, -1));
        c.p.setPen(QPen(D(3), 1));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawEllipse(QPointF(w / 2, h / 2), w * 0.22, h * 0.22);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(D(8));
        const Dir dirs[] = {Dir::Up, Dir::Right, Dir::Down, Dir::Left};
        for (Dir dir : dirs) {
            // The box is turned for the sideways arrows, so all four triangles have the same base
            // of 8 and depth of 4.5.
            QPolygonF t = triangle(QSize(12, 7), dir);
            const bool vertical = dir == Dir::Up || dir == Dir::Down;
            if (!vertical)
                t = triangle(QSize(7, 12), dir);
            // Each box lies 9 pixels in from its edge; 16 is that distance plus the box depth of
            // 7. The 6 is half the box length and centres it on the axis.
            const QPointF at = dir == Dir::Up      ? QPointF(w / 2 - 6, 9)
                               : dir == Dir::Down  ? QPointF(w / 2 - 6, h - 16)
                               : dir == Dir::Left  ? QPointF(9, h / 2 - 6)
                                                   : QPointF(w - 16, h / 2 - 6);
            c.p.drawPolygon(t.translated(at));
        }
        return true;
    }
    if (kind == QLatin1String("center")) {
        const bool pressed = isPressed(c.state());
        c.p.setPen(QPen(pressed ? D(0) : D(4), 2));
        c.p.setBrush(pressed ? D(2) : D(10));
        c.p.drawEllipse(QRectF(c.rect()).adjusted(1, 1, -1, -1));
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(pressed ? D(0) : D(8));
        c.p.drawEllipse(QPointF(w / 2, h / 2), 4, 4);
        return true;
    }
    if (kind == QLatin1String("arrow")) {
        QPainterPath arrow;
        arrow.moveTo(w / 2, 1);
        // The head is as deep as half the width, which gives it 45-degree edges, so a taller
        // picture lengthens only the shaft. The row's state is not read for the arrow.
        arrow.lineTo(w - 1, w / 2);
        arrow.lineTo(w * 0.66, w / 2);
        arrow.lineTo(w * 0.66, h - 1);
        arrow.lineTo(w * 0.34, h - 1);
        arrow.lineTo(w * 0.34, w / 2);
        arrow.lineTo(1, w / 2);
        arrow.closeSubpath();
        c.p.setPen(QPen(kWhite, 1.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        c.p.setBrush(D(0));
        c.p.drawPath(arrow);
        return true;
    }
    // A segment of the pad: a plate with its lens glyph.
    const PlateLook look = overlayLook(c.state());
    // Whatever is not one of the words above is taken as a glyph name, so a misspelt pad part is
    // reported by drawGlyph as a missing glyph.
    fillRounded(c.p, c.rect(), 6, look.fill, look.border);
    return drawGlyph(c, kind, 24, c.rect(), look.ink);
}

// Every kind a manifest row may name.
const MotifKind kMotifKinds[] = {
    {"glyph", glyphMotif, true},          {"face", faceMotif, false},
    {"overlay", overlayMotif, false},     {"cursor", cursorMotif, false},
    {"tag", tagMotif, false},             {"status", statusMotif, false},
    {"mapitem", mapItemMotif, false},     {"tri", triMotif, true},
    {"chevron", chevronMotif, true},      {"sign", signMotif, true},
    {"cross", crossMotif, true},          {"dots", dotsMotif, true},
    {"knob", knobMotif, false},           {"check", checkMotif, false},
    {"radio", radioMotif, false},         {"switch", switchMotif, false},
    {"layout", layoutMotif, true},        {"shape", shapeMotif, true},
    {"plate", plateMotif, false},         {"fill", fillMotif, false},
    {"scroll", scrollMotif, false},       {"strip", stripMotif, false},
    {"mark", markMotif, false},           {"rule", ruleMotif, false},
    {"band", bandMotif, false},           {"transparent", transparentMotif, false},
    {"timeline", timelineMotif, false},   {"spinner", spinnerMotif, false},
    {"wordmark", wordmarkMotif, false},   {"thumb", thumbMotif, false},
    {"backup", backupMotif, false},       {"pad", padMotif, false},
};

} // namespace

// The match is exact, and null means an unknown kind. The pointer leads into the constant table,
// so it stays valid for the whole run and must not be freed. The table's true entries are the
// pictograms, which render puts on a plate when they are selected.
const MotifKind *findMotif(const QString &kind)
{
    for (const MotifKind &k : kMotifKinds)
        if (kind == QLatin1String(k.name))
            return &k;
    return nullptr;
}

// Draws the icon afresh at each size instead of scaling one picture. A side of 16 uses a corner
// radius of 3 and an emblem of 12 with a ring of 2; a side of 256 has an emblem of 174 with a ring
// of 19.
QImage appIconPicture(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = side <= 16 ? 3 : side * 0.18;
    navyGradient(p, QRectF(0, 0, side, side), radius);
    // Small sizes keep whole-pixel rings.
    const qreal d = side <= 16 ? 12 : qRound(side * 0.68);
    drawEmblem(p, QPointF(side / 2.0, side / 2.0), d);
    // The painter is ended before the image is handed back, so nothing is still drawing on it.
    p.end();
    return image;
}

} // namespace artgen
