// What every motif draws with: the canvas of one row, the define colours
// and the state rule, glyphs snapped to whole pixels, badges and plates.
#pragma once

#include "artpainter.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

namespace artgen {

inline const QColor kWhite(0xFF, 0xFF, 0xFF);
inline const QColor kAmber(0xF2, 0xA9, 0x00);

// Define colour n of colour theme 0.
QColor D(int n);
QColor withAlpha(QColor c, int alpha);
// "D14", "amber", "white" or "#RRGGBB".
bool namedColor(const QString &name, QColor &color);
// The state rule: normal D8, hover white, pressed and selected D0, disabled D4.
QColor stateInk(const QString &state);
bool isPressed(const QString &state);

// A button plate in one state: fill, border and the ink drawn on it.
struct PlateLook {
    QColor fill;
    QColor border;
    QColor ink;
};

PlateLook faceLook(const QString &state);
// Overlay buttons sit on live video: a translucent dark disc keeps them
// legible on any picture.
PlateLook overlayLook(const QString &state);

int minSide(const QSize &s);
// One stroke weight per size class.
int strokeFor(int side);
// The glyph size of a picture's size class.
int glyphSizeFor(int side);

struct Canvas {
    const ArtRow &row;
    const Glyphs &glyphs;
    const ArtFonts &fonts;
    QImage &image;
    QPainter &p;
    QString &error;

    int w() const { return row.size.width(); }
    int h() const { return row.size.height(); }
    int side() const { return minSide(row.size); }
    QRect rect() const { return QRect(QPoint(0, 0), row.size); }
    const QString &state() const { return row.state; }
    const Motif &motif() const { return row.motif; }

    bool fail(const QString &why)
    {
        error = why;
        return false;
    }

    // The ink of the row: its fixed colour, else the state rule's.
    bool ink(QColor &color)
    {
        if (motif().color.isEmpty()) {
            color = stateInk(state());
            return true;
        }
        if (!namedColor(motif().color, color))
            return fail(QStringLiteral("unknown colour \"%1\"").arg(motif().color));
        return true;
    }
};

// A glyph with its em square centred in box, its outline on whole pixels;
// false (with the canvas's error) for a name the font lacks.
bool drawGlyph(Canvas &c, const QString &name, int px, const QRect &box, const QColor &ink);
// The same with a one-pixel dark halo, legible on video and on maps.
bool drawHaloGlyph(Canvas &c, const QString &name, int px, const QColor &ink);
// The row's badges, and the badge of a "rec" or "war" state.
void drawBadges(Canvas &c, QStringList badges);
// A plate with a one-pixel border on whole pixels; an invalid border draws none.
void fillRounded(QPainter &p, const QRectF &r, qreal radius, const QColor &fill,
                 const QColor &border);

} // namespace artgen
